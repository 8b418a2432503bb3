/*
 * Builds the announcement window's two content areas from copies of CAnnInfoMgr's lists.
 * BuildBanners makes one picture page and one indicator dot per banner whose file exists.
 * BuildNewsTabs makes one caption option and one scrolling page of news lines per tab. Each page,
 * caption, line and the view-more link stores its list positions, address and id as link JSON in
 * its user data, which the notify code reads back to report and open clicks. Both builders clear
 * their containers first, add pages with dots and captions with tab pages in step so their indices
 * match, and return whether anything can be shown.
 */
#include "CAnnWnd.h"

#include "AnnEvents.h"
#include "CAnnInfoMgr.h"
#include "CBannerLayoutUI.h"
#include "Logger.h"
#include "PathUtil.h"
#include "StringUtil.h"
#include "models/ItemLinkJson.h"
#include "resource/CResourceRegistry.h"

#include <algorithm>

using namespace DuiLib;

namespace {

// At most this many banners get a page.
const size_t kMaxBannerPages = 20;
// The spacer under the banners: 8 pixels, or the banners' height and the 8 when there are
// none, so that the news sit at the top.
const int kMidSpacer = 8;
const int kMidSpacerWithoutBanners = 197;
// The font id used to measure captions, the same 14 set as each caption's font attribute.
const int kCaptionFontId = 14;
// Room around each caption's text in the strip.
const int kCaptionMargin = 36;
// The strip between its arrows when the captions do not fit.
const int kNarrowStripWidth = 276;
const int kArrowWidth = 30;

template <class T>
T* As(CControlUI* control, const wchar_t* interfaceName)
{
    // GetInterface answers null when the control is not of the named kind, so a wrong type comes
    // back as null instead of a bad cast.
    return control != nullptr ? static_cast<T*>(control->GetInterface(interfaceName)) : nullptr;
}

std::wstring LinkJson(int index, int titleIndex, const std::string& url, const std::string& id)
{
    std::string json;
    // BuildItemLinkJson sets the layout of the four fields; ParseItemLinkJson on the notify side
    // reads them back.
    BuildItemLinkJson(json, index, titleIndex, url, id);
    return Utf8ToWString(json);
}

// Fixed sizes come back scaled; they are set at 100 %.
int Unscaled(CPaintManagerUI* manager, int value)
{
    const int scale = manager->GetDPIScale();
    // A width of 600 at a 150 % scale gives 400. A non-positive scale leaves the value as it is
    // and avoids dividing by zero.
    return scale > 0 ? value * 100 / scale : value;
}

} // namespace

bool CAnnWnd::BuildBanners()
{
    // Taken by value, so later changes in the manager's list do not affect this build.
    const std::vector<BannerInfo> banners = CAnnInfoMgr::GetInstance()->m_banners;
    CPaintManagerUI* manager = m_owner->GetPaintManager();
    m_bannerLayout = As<CHorizontalLayoutUI>(Find(L"banner_layout"), L"HorizontalLayout");
    CControlUI* mid = Find(L"mid_layout");
    // With no banners the banner area is hidden and the spacer takes its height. false tells the
    // caller there is nothing to show.
    if (banners.empty()) {
        if (m_bannerLayout != nullptr) m_bannerLayout->SetVisible(false);
        if (mid != nullptr) mid->SetFixedHeight(kMidSpacerWithoutBanners);
        return false;
    }
    if (mid != nullptr) mid->SetFixedHeight(kMidSpacer);
    m_bannerSwitch = As<CBannerLayoutUI>(Find(L"banner_switch"), L"BannerLayout");
    m_leftBtn = As<CButtonUI>(Find(L"left_btn"), L"Button");
    m_rightBtn = As<CButtonUI>(Find(L"right_btn"), L"Button");
    m_pageIndicatorLayout = As<CHorizontalLayoutUI>(Find(L"page_indicator_layout"), L"HorizontalLayout");
    if (m_bannerLayout == nullptr || m_bannerSwitch == nullptr || m_leftBtn == nullptr || m_rightBtn == nullptr ||
        m_pageIndicatorLayout == nullptr)
        return false;
    // The timer stops while the pages are rebuilt. m_curBanner stays -1 until a first page is
    // added.
    StopBannerTimer();
    m_bannerSwitch->RemoveAll();
    m_pageIndicatorLayout->RemoveAll();
    m_curBanner = -1;
    const int pageWidth = Unscaled(manager, m_bannerSwitch->GetFixedWidth());
    const int pageHeight = Unscaled(manager, m_bannerSwitch->GetFixedHeight());
    // The cap counts list entries, not pages: banners past the twentieth are never shown, even
    // when earlier ones were skipped.
    for (size_t i = 0; i < banners.size() && i < kMaxBannerPages; ++i) {
        const BannerInfo& banner = banners[i];
        const std::wstring picture = Utf8ToWString(banner.local_path);
        // A banner without its picture gets no page; the later ones keep their list
        // positions in their link data.
        if (picture.empty() || !IsFileExist(picture.c_str())) continue;
        CLabelUI* page = new CLabelUI;
        page->SetManager(manager, nullptr, false);
        page->SetName(L"banner_item");
        page->SetUserData(LinkJson(static_cast<int>(i), 0, banner.href, banner.banner_id).c_str());
        page->SetFixedWidth(pageWidth);
        page->SetFixedHeight(pageHeight);
        page->SetBkImage(picture.c_str());
        page->SetAttribute(L"cursor", L"hand");
        page->SetVisible(true);
        m_bannerSwitch->Add(page);

        // The first dot added gets the wider left padding and the selection, and m_curBanner
        // becomes 0, whichever list entry that page belongs to.
        const bool first = m_pageIndicatorLayout->GetCount() == 0;
        COptionUI* dot = new COptionUI;
        // Styles are looked up in the window's manager, as the layout builder does.
        dot->SetManager(manager, nullptr, false);
        dot->SetName(L"page_indicator");
        dot->SetGroup(L"page_indicator_group");
        dot->SetKeyboardEnabled(false);
        dot->SetFixedWidth(12);
        dot->SetFixedHeight(12);
        dot->SetPadding(first ? RECT{12, 8, 0, 0} : RECT{4, 8, 0, 0});
        dot->SetAttribute(L"style", L"AnnList_Btn_Page_Indicator");
        dot->SetAttribute(L"cursor", L"hand");
        m_pageIndicatorLayout->Add(dot);
        if (first) {
            dot->Selected(true, false);
            m_curBanner = 0;
        }
    }
    // If no page was added, m_curBanner is still -1 here and both areas are hidden.
    m_bannerSwitch->SelectItem(m_curBanner);
    const bool hasPages = m_bannerSwitch->GetCount() > 0;
    m_bannerSwitch->SetVisible(hasPages);
    m_pageIndicatorLayout->SetVisible(hasPages);
    return hasPages;
}

bool CAnnWnd::BuildNewsTabs()
{
    const std::vector<NewsTabInfo> tabs = CAnnInfoMgr::GetInstance()->m_newsTabs;
    const AnnLinkInfo more = CAnnInfoMgr::GetInstance()->m_moreNews;
    CPaintManagerUI* manager = m_owner->GetPaintManager();
    m_annTextLayout = As<CVerticalLayoutUI>(Find(L"ann_text_layout"), L"VerticalLayout");
    m_annTextCaptionLayout = As<CHorizontalLayoutUI>(Find(L"ann_text_caption_layout"), L"HorizontalLayout");
    m_annTextLeftBtn = As<CButtonUI>(Find(L"ann_text_left_btn"), L"Button");
    m_annTextRightBtn = As<CButtonUI>(Find(L"ann_text_right_btn"), L"Button");
    m_moreBtn = As<CTextUI>(Find(L"more_btn"), L"Text");
    m_annTextSwitch = As<CTabLayoutUI>(Find(L"ann_text_switch"), L"TabLayout");
    if (m_annTextLayout == nullptr || m_annTextCaptionLayout == nullptr || m_annTextLeftBtn == nullptr ||
        m_annTextRightBtn == nullptr || m_annTextSwitch == nullptr)
        return false;

    // The strip scrolls, but its scroll bar takes no room.
    m_annTextCaptionLayout->SetAttribute(L"hscrollbarstyle", L"width=\"0\" height=\"0\"");
    m_annTextCaptionLayout->RemoveAll();
    m_annTextSwitch->RemoveAll();
    m_annTextLeftBtn->SetVisible(false);
    m_annTextRightBtn->SetVisible(false);
    m_curNewsTab = -1;
    // Each caption adds its text width at 100 % plus kCaptionMargin; the total decides below
    // whether the strip needs its arrows.
    int captionsWidth = 0;
    if (m_moreBtn != nullptr) m_moreBtn->SetUserData(LinkJson(0, 0, more.href, more.id).c_str());

    const LPCWSTR lineLayout = CResourceRegistry::GetInstance()->GetXmlPath(L"XML_ANN_LIST");
    for (size_t i = 0; i < tabs.size(); ++i) {
        const NewsTabInfo& tab = tabs[i];
        const int tabIndex = static_cast<int>(i);
        COptionUI* caption = new COptionUI;
        caption->SetManager(manager, nullptr, false);
        // Titles and lines come from the service: shown as they are, never as text ids.
        caption->SetResourceText(false);
        caption->SetText(Utf8ToWString(tab.title).c_str());
        caption->SetGroup(L"ann_text_caption_group");
        caption->SetPadding(RECT{0, 13, 0, 0});
        caption->SetName(L"ann_text_caption");
        caption->SetAttribute(L"style", L"ANN_Text_Caption_Name");
        // The title sits in the link's url slot, so the notify code reads the tab name back as
        // link.url.
        caption->SetUserData(LinkJson(tabIndex, 0, tab.title, tab.title_id).c_str());
        caption->SetFixedHeight(16);
        caption->SetFixedWidth(67);
        caption->SetBorderColor(0xFF48453A);
        caption->SetAttribute(L"rightbordersize", L"1");
        caption->SetAttribute(L"align", L"center");
        caption->SetAttribute(L"selectedfont", L"14");
        caption->SetAttribute(L"autocalcwidth", L"true");
        caption->SetAttribute(L"font", L"14");
        caption->SetAttribute(L"cursor", L"hand");
        caption->SetAttribute(L"noprefix", L"true");
        const SIZE text =
            CRenderEngine::GetTextSize(manager, caption->GetText().c_str(), kCaptionFontId, caption->GetTextStyle());
        // A text 40 px wide at 100 % adds 40 + 36 = 76 to captionsWidth; three such captions make
        // 228.
        const int minWidth = Unscaled(manager, text.cx);
        caption->SetMinWidth(minWidth);
        captionsWidth += minWidth + kCaptionMargin;
        m_annTextCaptionLayout->Add(caption);
        // Only the first tab is selected and reported during the build, with rank 0.
        if (tabIndex == 0) {
            m_curNewsTab = 0;
            caption->Selected(true, false);
            ReportTabClick(m_startTimeMs, 0, tab.title, tab.title_id);
        }

        CVerticalLayoutUI* page = new CVerticalLayoutUI;
        page->SetAttribute(L"vscrollbar", L"true");
        page->SetAttribute(L"vscrollbarstyle", L"ann_text_style");
        // Without a path for the line layout, every tab page stays empty.
        for (size_t j = 0; j < tab.details.size() && lineLayout != nullptr; ++j) {
            const NewsItemInfo& item = tab.details[j];
            CDialogBuilder builder;
            CControlUI* line = builder.Create(lineLayout, nullptr, m_owner, manager);
            // A line that fails to build is logged and skipped; the rest of the tab still loads.
            if (line == nullptr) {
                LOG_ERROR_W(L"XML_ANN_LIST: " + builder.GetErrors());
                continue;
            }
            const std::wstring text = Utf8ToWString(item.text);
            if (CControlUI* button = manager->FindSubControlByName(line, L"ann_text_btn")) {
                button->SetResourceText(false);
                button->SetText(text.c_str());
                button->SetToolTip(text.c_str());
                button->SetAttribute(L"noprefix", L"true");
                // Holds the tab index and the line's index within the tab, which a click reports,
                // each plus one, as rank and typeRank.
                button->SetUserData(LinkJson(tabIndex, static_cast<int>(j), item.href, item.new_id).c_str());
            }
            if (CControlUI* date = manager->FindSubControlByName(line, L"ann_time_label")) {
                date->SetResourceText(false);
                date->SetText(Utf8ToWString(item.date).c_str());
            }
            page->Add(line);
        }
        m_annTextSwitch->Add(page);
    }

    // The total is compared at screen scale. With a fixed strip width of 300, a total of 228 at
    // 150 % scales to 342, so the strip narrows to kNarrowStripWidth and the arrows appear.
    if (manager->ScaleValue(captionsWidth) > m_annTextCaptionLayout->GetFixedWidth()) {
        m_annTextCaptionLayout->SetFixedWidth(kNarrowStripWidth);
        m_annTextCaptionLayout->SetPadding(RECT{kArrowWidth, 0, kArrowWidth, 0});
        m_annTextLeftBtn->SetVisible(true);
        m_annTextRightBtn->SetVisible(true);
    }
    // With no tabs there are no pages: the text area's visibility is left as it is and false is
    // returned.
    if (m_annTextSwitch->GetCount() == 0) return false;
    m_annTextLayout->SetVisible(true);
    m_annTextSwitch->SelectItem(m_curNewsTab);
    NeedUpdate();
    return true;
}
