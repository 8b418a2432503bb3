/*
 * Handles the announcement window's input. Notify sorts link, click and "bannerselect" messages.
 * OnClick dispatches by control name to banner paging, caption scrolling and the opening of news
 * and view-more addresses, and each path reports its event. Every report reads the link JSON
 * stored in the control's user data, so list positions come from there and not from the control's
 * index. m_curBanner and m_curNewsTab are where the arrow buttons step from, wrapping at either
 * end. A banner show is reported once per id held in m_shownBannerIds.
 */
#include "CAnnWnd.h"

#include "AnnEvents.h"
#include "CAnnInfoMgr.h"
#include "CBannerLayoutUI.h"
#include "Logger.h"
#include "system/ShellUtil.h"
#include "StringUtil.h"
#include "models/ItemLinkJson.h"

#include <algorithm>

using namespace DuiLib;

namespace {

// The slide of the caption strip keeps the selected caption between these window
// x positions.
const int kCaptionRightLimit = 276;
const int kCaptionLeftLimit = 37;

struct ItemLink {
    std::string url;
    std::string id;
    int index = 0;
    int titleIndex = 0;
};

bool ReadLink(CControlUI* control, ItemLink* link)
{
    if (control == nullptr) return false;
    // Returns false for a null control or user data that does not parse, and the caller then
    // reports nothing.
    return ParseItemLinkJson(link->url, link->id, link->index, link->titleIndex, WStringToUtf8(control->GetUserData()));
}

bool NameHas(CControlUI* control, const wchar_t* part)
{
    // Matches part anywhere in the name, so any control whose name contains it is taken.
    return control->GetName().find(part) != CDuiString::npos;
}

} // namespace

void CAnnWnd::ReportBannerShown(int page)
{
    if (m_bannerSwitch == nullptr || page < 0 || page >= m_bannerSwitch->GetCount()) return;
    // A banner without its picture has no page, so the page number is not the banner's
    // place in the list: the page's link data holds that.
    ItemLink link;
    if (!ReadLink(m_bannerSwitch->GetItemAt(page), &link)) return;
    const std::vector<BannerInfo>& banners = CAnnInfoMgr::GetInstance()->m_banners;
    // The stored index is checked against the current list, which may differ from the one the
    // pages were built from.
    if (link.index < 0 || link.index >= static_cast<int>(banners.size())) return;
    const BannerInfo& banner = banners[static_cast<size_t>(link.index)];
    // A banner whose id is already in m_shownBannerIds reports nothing when it is shown again by
    // arrow or dot.
    if (std::find(m_shownBannerIds.begin(), m_shownBannerIds.end(), banner.banner_id) != m_shownBannerIds.end()) return;
    ReportBannerShow(m_startTimeMs, link.index + 1, banner.href, banner.banner_id);
    m_shownBannerIds.push_back(banner.banner_id);
}

void CAnnWnd::ShowBannerForward(int index)
{
    if (m_bannerSwitch == nullptr) return;
    // The second argument picks the slide direction: false here, true in ShowBannerBackward.
    m_bannerSwitch->SelectItemWithDirection(index, false);
    ReportBannerShown(index);
}

void CAnnWnd::ShowBannerBackward(int index)
{
    if (m_bannerSwitch == nullptr) return;
    m_bannerSwitch->SelectItemWithDirection(index, true);
    ReportBannerShown(index);
}

bool CAnnWnd::SelectNewsTab(int index, bool selectCaption)
{
    if (m_annTextCaptionLayout == nullptr || m_annTextSwitch == nullptr) return false;
    // An out-of-range index or the tab already shown returns false, with nothing scrolled or
    // reported.
    if (index < 0 || index >= m_annTextCaptionLayout->GetCount() || index == m_curNewsTab) return false;
    CControlUI* caption = m_annTextCaptionLayout->GetItemAt(index);
    if (selectCaption) {
        if (COptionUI* option = static_cast<COptionUI*>(caption->GetInterface(L"Option"))) option->Selected(true);
    }
    const RECT pos = caption->GetPos();
    const int x = pos.left;
    const int w = pos.right - pos.left;
    SIZE scroll = m_annTextCaptionLayout->GetScrollPos();
    // A caption at x 250 and 60 wide ends at 310, 34 past the limit, so the strip scrolls 34
    // further right.
    if (x + w > kCaptionRightLimit) {
        scroll.cx = std::max(0, static_cast<int>(scroll.cx) + (x + w - kCaptionRightLimit));
        m_annTextCaptionLayout->SetScrollPos(scroll);
    } else if (x < kCaptionLeftLimit) {
        // Too far left: the scroll goes to the summed widths of the captions before this one,
        // putting it at the strip's left edge, clamped to the scroll range.
        int before = 0;
        for (int i = 0; i < index; ++i) before += m_annTextCaptionLayout->GetItemAt(i)->GetWidth();
        scroll.cx = std::min(before, static_cast<int>(m_annTextCaptionLayout->GetScrollRange().cx));
        m_annTextCaptionLayout->SetScrollPos(scroll);
    }
    m_curNewsTab = index;
    m_annTextSwitch->SelectItem(index);
    ItemLink link;
    // The rank sent is the 0-based tab index, and the title comes from the link's url slot.
    if (ReadLink(caption, &link)) ReportTabClick(m_startTimeMs, link.index, link.url, link.id);
    return true;
}

void CAnnWnd::OnMoreBtnClick(TNotifyUI& msg)
{
    if (m_moreBtn == nullptr) return;
    const std::string data = WStringToUtf8(m_moreBtn->GetUserData());
    if (data.empty()) return;
    ItemLink link;
    if (ReadLink(m_moreBtn, &link)) {
        OpenUrl(Utf8ToWString(link.url));
        ReportMoreClick(m_startTimeMs, link.id);
    }
    LOG_INFO("点击公告查看更多按钮: " + data);
}

void CAnnWnd::OnBannerSelect(int page)
{
    // Only records the page and selects its dot; an index outside the dots leaves the indicator as
    // it is.
    m_curBanner = page;
    if (m_pageIndicatorLayout != nullptr && page >= 0 && page < m_pageIndicatorLayout->GetCount()) {
        CControlUI* dot = m_pageIndicatorLayout->GetItemAt(page);
        if (COptionUI* option = static_cast<COptionUI*>(dot->GetInterface(L"Option"))) option->Selected(true, false);
    }
    ReportBannerShown(page);
}

void CAnnWnd::OnClick(TNotifyUI& msg)
{
    CControlUI* sender = msg.pSender;
    const CDuiString name = sender->GetName();
    // The count of built banner pages, which the arrows wrap around.
    const int pages = BannerPageCount();
    if (name == L"left_btn") {
        // Wraps at both ends: the left arrow from page 0 goes to the last page. With 3 pages, the
        // right arrow from page 2 goes to page 0.
        ShowBannerBackward(m_curBanner < 1 ? pages - 1 : m_curBanner - 1);
    } else if (name == L"right_btn") {
        ShowBannerForward(m_curBanner + 1 >= pages ? 0 : m_curBanner + 1);
    } else if (NameHas(sender, L"page_indicator")) {
        const int p = m_pageIndicatorLayout != nullptr ? m_pageIndicatorLayout->GetItemIndex(sender) : -1;
        // A click on the current page's dot does nothing. Otherwise the slide direction depends on
        // whether the dot lies after or before the current page.
        if (p < 0 || p == m_curBanner) return;
        if (m_curBanner < p)
            ShowBannerForward(p);
        else
            ShowBannerBackward(p);
    } else if (name == L"ann_text_left_btn" || name == L"ann_text_right_btn") {
        const int tabs = m_annTextCaptionLayout != nullptr ? m_annTextCaptionLayout->GetCount() : 0;
        if (name == L"ann_text_left_btn")
            SelectNewsTab(m_curNewsTab < 1 ? tabs - 1 : m_curNewsTab - 1, true);
        else
            SelectNewsTab(m_curNewsTab + 1 >= tabs ? 0 : m_curNewsTab + 1, true);
    } else if (NameHas(sender, L"ann_text_caption")) {
        const int p = m_annTextCaptionLayout != nullptr ? m_annTextCaptionLayout->GetItemIndex(sender) : -1;
        // A caption that changes the tab has been reported by the selection; the one of
        // the tab already shown is reported here: one report per click either way.
        const bool reported = SelectNewsTab(p, false);
        ItemLink link;
        if (!reported && ReadLink(sender, &link)) ReportTabClick(m_startTimeMs, link.index, link.url, link.id);
        LOG_INFO_W(L"点击公告标题: " + sender->GetUserData());
    } else if (NameHas(sender, L"ann_text_btn")) {
        const std::string data = WStringToUtf8(sender->GetUserData());
        if (data.empty()) return;
        ItemLink link;
        if (ReadLink(sender, &link)) {
            OpenUrl(Utf8ToWString(link.url));
            CDuiString typeName;
            if (m_annTextCaptionLayout != nullptr && link.index >= 0 && link.index < m_annTextCaptionLayout->GetCount())
                typeName = m_annTextCaptionLayout->GetItemAt(link.index)->GetText();
            ReportTitleClick(m_startTimeMs, link.index + 1, WStringToUtf8(sender->GetText()), link.url,
                             WStringToUtf8(typeName), link.titleIndex + 1, link.id);
        }
        LOG_INFO("点击公告: " + data);
        StartBannerTimer();
    }
}

void CAnnWnd::Notify(TNotifyUI& msg)
{
    // This check lets OnClick use the sender without checking it.
    if (msg.pSender == nullptr) return;
    if (msg.sType == DUI_MSGTYPE_LINK) {
        CTextUI* text = static_cast<CTextUI*>(msg.pSender->GetInterface(L"Text"));
        if (text == nullptr) return;
        // wParam picks the clicked link within the text, and that link's content is the key into
        // m_nameHandlers.
        const CDuiString* content = text->GetLinkContent(static_cast<int>(msg.wParam));
        if (content == nullptr) return;
        auto handler = m_nameHandlers.find(*content);
        if (handler != m_nameHandlers.end()) handler->second(msg);
    } else if (msg.sType == DUI_MSGTYPE_CLICK) {
        OnClick(msg);
    } else if (msg.sType == L"bannerselect") {
        OnBannerSelect(static_cast<int>(msg.wParam));
    }
}
