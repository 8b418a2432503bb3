/*
 * Builds and places the toolbar's hover pop-up. Mouse moves over the main window reach
 * OnOwnerMouseMove, which finds the control under the cursor. It keeps the pop-up while the cursor
 * is on it or on the way to it, hides it otherwise, and opens one for a toolbar button whose entry
 * has menu entries. OpenMenu creates the CMenuWnd, fills it through AddMenuQrElement and
 * AddMenuLinkElement, moves it up when it would pass the main window's bottom, and posts a show
 * event. m_menu and m_hoverButton are shared with HideMenu and change together.
 */
#include "CToolbarWnd.h"
#include "events/EventParams.h"

#include "CToolbarMgr.h"
#include "LauncherEvents.h"
#include "Logger.h"
#include "StringUtil.h"
#include "models/ItemLinkJson.h"

#include <json/json.h>

#include <cwchar>

using namespace DuiLib;

namespace {

// The pop-up's width and the link text's font.
const int kMenuWidth = 152;
const int kMeasureFont = 16;

// Half-open test: a point on the right or bottom edge, such as x == rc.right, counts as outside.
bool Inside(const RECT& rc, POINT pt)
{
    return pt.x >= rc.left && pt.x < rc.right && pt.y >= rc.top && pt.y < rc.bottom;
}

// GET_X_LPARAM and GET_Y_LPARAM sign-extend, so client coordinates left of or above the window
// stay negative.
POINT PointOf(LPARAM lParam)
{
    return POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
}

} // namespace

void CToolbarWnd::OnOwnerMouseMove(UINT, WPARAM, LPARAM lParam, BOOL&)
{
    if (m_owner == nullptr) return;
    const POINT pt = PointOf(lParam);
    const HWND main = m_owner->GetHWND();
    // When the visible pop-up has a control under the cursor, nothing changes; the point goes from
    // the main window's client space through screen space into the pop-up's.
    if (m_menu && ::IsWindow(m_menu->GetHWND()) && ::IsWindowVisible(m_menu->GetHWND())) {
        POINT inMenu = pt;
        ::ClientToScreen(main, &inMenu);
        ::ScreenToClient(m_menu->GetHWND(), &inMenu);
        if (m_menu->GetPaintManager()->FindControl(inMenu) != nullptr) return;
    }
    // Over no control of the main window the pop-up is hidden.
    CControlUI* control = m_owner->GetPaintManager()->FindControl(pt);
    if (control == nullptr) {
        HideMenu();
        return;
    }
    if (m_hoverButton != nullptr && m_hoverButton != control) {
        // The pop-up lies to the left of its button: the way there keeps it.
        RECT kept = m_hoverButton->GetPos();
        // Example: a button whose left edge is 900 keeps the pop-up for x from 900 - Scaled(20) up
        // to its right edge, within its own top and bottom.
        kept.left -= Scaled(20);
        if (!Inside(kept, pt)) {
            HideMenu();
            return;
        }
    }
    const std::wstring name = control->GetName().c_str();
    const size_t prefix = name.find(kButtonPrefix);
    // A control that is not a toolbar button, such as the gap beside one, returns here and keeps
    // the pop-up open.
    if (prefix == std::wstring::npos) return;
    // Past the kept-zone check, a different button is being entered, so the previous button's
    // pop-up goes.
    if (m_hoverButton != nullptr && m_hoverButton != control) HideMenu();

    const std::wstring number = name.substr(prefix + std::wcslen(kButtonPrefix));
    // Only one to three digits are accepted, so std::stoul cannot throw or overflow:
    // "toolbarbtn_2" gives index 2, while "toolbarbtn_" and "toolbarbtn_2a" give nothing.
    if (number.empty() || number.find_first_not_of(L"0123456789") != std::wstring::npos || number.size() > 3) return;
    const size_t index = static_cast<size_t>(std::stoul(number));
    const std::vector<ToolbarItemInfo> items = CToolbarMgr::GetInstance()->m_items;
    // Only an entry with menu_flag 1 and at least one menu entry gets a pop-up; the index is
    // checked against the copied list first.
    if (index >= items.size() || items[index].menu_flag != 1 || items[index].menus.empty()) return;
    // A pop-up, shown or hidden, is left alone until it has closed itself (on focus loss).
    if (m_menu && ::IsWindow(m_menu->GetHWND())) return;
    OpenMenu(control, items[index], static_cast<int>(index));
}

void CToolbarWnd::OpenMenu(CControlUI* button, const ToolbarItemInfo& item, int index)
{
    // m_hoverButton is set first, so later mouse moves are measured against this button's kept
    // zone.
    m_hoverButton = button;
    m_menu = std::make_shared<CMenuWnd>();
    const HWND main = m_owner->GetHWND();
    const RECT at = button->GetPos();
    // The anchor sits Scaled(169) left of the button's left edge, at its top, in client
    // coordinates that are then made screen ones.
    POINT point{at.left - Scaled(169), at.top};
    ::ClientToScreen(main, &point);
    CPaintManagerUI* manager = m_owner->GetPaintManager();
    m_menu->Init(nullptr, L"XML_MENU_TOOLBAR", point, manager, eMenuAlignment_Left | eMenuAlignment_Top);

    for (size_t k = 0; k < item.menus.size(); ++k) {
        const ToolbarMenuInfo& entry = item.menus[k];
        // kOther entries become QR pictures; every other type becomes a text link, and its width
        // at font kMeasureFont decides whether it gets a tooltip.
        if (entry.type == ToolbarMenuInfo::kOther) {
            AddMenuQrElement(entry);
        } else {
            const SIZE text = CRenderEngine::GetTextSize(m_menu->GetPaintManager(), Utf8ToWString(entry.text).c_str(),
                                                         kMeasureFont, DT_SINGLELINE);
            AddMenuLinkElement(entry, static_cast<int>(k), text.cx);
        }
    }
    m_menu->ResizeMenu();
    RECT window = {}, menu = {};
    ::GetWindowRect(main, &window);
    ::GetWindowRect(m_menu->GetHWND(), &menu);
    // Example: point.y 700 and a pop-up 216 high give a bottom at 916; with the main window ending
    // at 800 that is outside, so the pop-up is anchored by its bottom at 800 - Scaled(75).
    const POINT bottom{point.x, point.y + (menu.bottom - menu.top)};
    if (!Inside(window, bottom)) {
        // It grows upwards from above the window's bottom instead.
        m_menu->SetBasedPoint(POINT{point.x, window.bottom - Scaled(75)}, eMenuAlignment_Left | eMenuAlignment_Bottom);
        m_menu->ResizeMenu();
    }

    CEventParams params;
    params["id"] = item.toolbar_id;
    // rank is one-based: the first button reports 1.
    params["rank"] = index + 1;
    params["tool_name"] = item.tips;
    params["jump_address"] = item.href;
    // cost is the milliseconds from m_startTimeMs to this show.
    params["cost"] = Json::Int64(CurrentTimeMs() - m_startTimeMs);
    PostResourceEvent(L"launcher_resourceNew.toolbar_menu.show", CompactJson(params));
}

void CToolbarWnd::AddMenuQrElement(const ToolbarMenuInfo& menu)
{
    // Without a pop-up or its menu list nothing is added.
    CMenuUI* list = m_menu ? m_menu->GetMenuUI() : nullptr;
    if (list == nullptr) return;
    auto* element = new CMenuElementUI;
    list->Add(element);
    element->SetFixedWidth(kMenuWidth);
    // A fixed 152 x 176 cell: the picture spans 12,12 to 140,140 and the caption band runs from
    // 145 to 175.
    element->SetFixedHeight(176);
    // Disabled, and unlike link elements it gets no user data.
    element->SetEnabled(false);
    element->SetAttribute(L"style", L"Menu_ToolBar_Menu_QR");
    auto* picture = new CLabelUI;
    element->Add(picture);
    picture->SetAttribute(L"float", L"true");
    picture->SetAttribute(L"pos", L"12,12,140,140");
    picture->SetAttribute(L"bordersize", L"1");
    picture->SetAttribute(L"style", L"Menu_ToolBar_Menu_Icon");
    // An empty result for a non-empty path leaves the picture blank and is logged; an empty path
    // leaves it blank without a log.
    const std::wstring image = MenuPictureAttribute(menu.local_path);
    if (!image.empty()) {
        picture->SetAttribute(L"bkimage", image.c_str());
    } else if (!menu.local_path.empty()) {
        LOG_ERROR("the toolbar picture's name holds a quote and is not shown: " + menu.local_path);
    }
    auto* caption = new CLabelUI;
    element->Add(caption);
    caption->SetAttribute(L"float", L"true");
    caption->SetAttribute(L"pos", L"0,145,152,175");
    caption->SetAttribute(L"style", L"Menu_ToolBar_Menu_Label");
    caption->SetAttribute(L"align", L"center");
    caption->SetAttribute(L"font", L"14");
    caption->SetText(Utf8ToWString(menu.text).c_str());
}

void CToolbarWnd::AddMenuLinkElement(const ToolbarMenuInfo& menu, int index, int textWidth)
{
    CMenuUI* list = m_menu ? m_menu->GetMenuUI() : nullptr;
    if (list == nullptr) return;
    auto* element = new CMenuElementUI;
    list->Add(element);
    element->SetFixedWidth(kMenuWidth);
    element->SetFixedHeight(40);
    auto* column = new CVerticalLayoutUI;
    element->Add(column);
    // The column centres the 40-high link vertically in its cell.
    column->SetAttribute(L"childvalign", L"vcenter");
    auto* link = new CButtonUI;
    column->Add(link);
    link->SetName(kMenuLinkName);
    const std::wstring text = Utf8ToWString(menu.text);
    link->SetText(text.c_str());
    link->SetAttribute(L"endellipsis", L"true");
    link->SetAttribute(L"align", L"left");
    // Text is left-aligned with 13 px before it and 26 after, and ends in an ellipsis when too
    // long.
    link->SetAttribute(L"textpadding", L"13,0,26,0");
    link->SetAttribute(L"style", L"Menu_ToolBar_Menu_Link");
    link->SetAttribute(L"font", L"14");
    link->SetAttribute(L"cursor", L"hand");
    link->SetFixedWidth(kMenuWidth);
    link->SetFixedHeight(40);
    // Example: text measured at 180 px is wider than 152, so the full text also shows as a
    // tooltip; text at 120 px gets none.
    if (textWidth > kMenuWidth) link->SetToolTip(text.c_str());
    std::string data;
    // The user data is the JSON built from the entry's position in item.menus, its url and
    // menu_id, converted to wide text for the click on a kMenuLinkName link.
    BuildItemLinkJson(data, index, 0, menu.url, menu.menu_id);
    link->SetUserData(Utf8ToWString(data).c_str());
}
