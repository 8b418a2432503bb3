/*
 * Shows a combo's items in a pop-up list window and passes the choice back to the combo. Open
 * sizes the window from the items' line heights and the combo's drop box, and places it under the
 * combo. WM_CREATE then builds a copy of the items as a list with BuildList, selects the combo's
 * current line and starts listening for notifications. A selection made while the mouse button is
 * down is kept in m_chosen and taken on release; any other selection is taken at once. TakeChoice
 * closes the window before handing the index to the combo, and OnFinalMessage deletes the object.
 */
#include "CComboDropWnd.h"

#include "CListLabelElementUI.h"
#include "CListUI.h"

#include <algorithm>

namespace DuiLib {

namespace {

const int kLineHeight = 24; // for an item without a height of its own

// The height of the list's line for item: the item's own fixed height, when it has one.
int LineHeight(CControlUI* item)
{
    // A null item, or one without a positive fixed height, gets kLineHeight: a fixed height of 30
    // gives 30, and 0 gives 24.
    const int fixed = item != nullptr ? item->GetFixedHeight() : 0;
    return fixed > 0 ? fixed : kLineHeight;
}

// Passes a combo attribute on to the list under another name, when the combo has it.
void Pass(CControlUI* from, const wchar_t* name, CControlUI* to, const wchar_t* as)
{
    CDuiString value = from->GetAttribute(name);
    // An attribute the combo lacks is skipped, so the list keeps its own default, such as the
    // selected colour set just before.
    if (!value.empty()) to->SetAttribute(as, value.c_str());
}

} // namespace

CComboDropWnd::CComboDropWnd(CComboUI* pCombo) : m_pCombo(pCombo), m_hWndOwner(pCombo->GetManager()->GetPaintWindow())
{
}

void CComboDropWnd::Open(CComboUI* pCombo)
{
    // Without a manager there is no owner window, and without items there is nothing to show.
    if (pCombo == nullptr || pCombo->GetManager() == nullptr || pCombo->GetCount() == 0) return;
    auto* drop = new CComboDropWnd(pCombo);
    RECT rc = pCombo->GetPos();
    POINT below{rc.left, rc.bottom};
    ::ClientToScreen(drop->m_hWndOwner, &below);
    SIZE box = pCombo->GetDropBoxSize();
    int lines = 0;
    for (int i = 0; i < pCombo->GetCount(); ++i) lines += LineHeight(pCombo->GetItemAt(i));
    // Two pixels are added for the list's one-pixel inset above and below. The height is capped by
    // the drop box height, or by 150 when that is not positive: three lines of 24 give 74, and
    // twelve give 290, capped to 150. A drop box width of 0 follows the combo's width.
    int height = std::min<int>(lines + 2, box.cy > 0 ? box.cy : 150);
    int width = box.cx > 0 ? box.cx : rc.right - rc.left;
    if (drop->Create(drop->m_hWndOwner, L"", WS_POPUP, WS_EX_TOOLWINDOW | WS_EX_TOPMOST, below.x, below.y, width,
                     height) == nullptr) {
        // No window was made, so OnFinalMessage will not run to delete the object.
        delete drop;
        return;
    }
    ::ShowWindow(drop->GetHWND(), SW_SHOW);
    ::SetForegroundWindow(drop->GetHWND());
}

CControlUI* CComboDropWnd::BuildList()
{
    auto* list = new CListUI;
    list->SetAttribute(L"bkcolor", L"#FFFFFFFF");
    list->SetAttribute(L"bordercolor", L"#FF808080");
    list->SetAttribute(L"bordersize", L"1");
    list->SetAttribute(L"inset", L"1,1,1,1");
    list->SetAttribute(L"itemselectedbkcolor", L"#FFCCE0FF");
    Pass(m_pCombo, L"itembkcolor", list, L"itembkcolor");
    Pass(m_pCombo, L"itemselectedbkcolor", list, L"itemselectedbkcolor");
    Pass(m_pCombo, L"itemtextcolor", list, L"itemtextcolor");
    Pass(m_pCombo, L"itemselectedtextcolor", list, L"itemselectedtextcolor");
    Pass(m_pCombo, L"itemfont", list, L"itemfont");
    CDuiString padding = m_pCombo->GetAttribute(L"itemtextpadding");
    for (int i = 0; i < m_pCombo->GetCount(); ++i) {
        auto* line = new CListLabelElementUI;
        // GetText has already translated the item's text, so the copy must not be translated
        // again.
        line->SetResourceText(false);
        line->SetText(m_pCombo->GetItemAt(i)->GetText().c_str());
        line->SetFixedHeight(LineHeight(m_pCombo->GetItemAt(i)));
        line->SetAttribute(L"textpadding", padding.empty() ? L"6,0,6,0" : padding.c_str());
        list->Add(line);
    }
    return list;
}

void CComboDropWnd::Notify(TNotifyUI& msg)
{
    if (msg.sType != DUI_MSGTYPE_ITEMSELECT) return;
    int index = static_cast<int>(msg.wParam);
    // During a press the choice waits for the button's release; any other selection is taken at
    // once.
    if (m_pressed) {
        m_chosen = index;
        return;
    }
    TakeChoice(index);
}

void CComboDropWnd::TakeChoice(int index)
{
    HWND owner = m_hWndOwner;
    CComboUI* combo = m_pCombo;
    // The owner and combo are read into locals first, since closing may end in OnFinalMessage
    // deleting this object.
    Close();
    // The combo may have gone with its window while the list was open.
    if (::IsWindow(owner)) combo->SelectItem(index, true);
}

LPCTSTR CComboDropWnd::GetWindowClassName() const
{
    return L"DuiComboDropWnd";
}

LRESULT CComboDropWnd::HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    switch (uMsg) {
    case WM_CREATE: {
        m_pm.Init(m_hWnd);
        m_pm.AttachDialog(BuildList());
        auto* list = static_cast<CListUI*>(m_pm.GetRoot());
        // The line is selected before AddNotifier, so a notification from this first selection
        // never reaches Notify as a choice.
        list->SelectItem(m_pCombo->GetCurSel(), false, false);
        m_pm.AddNotifier(this);
        return 0;
    }
    case WM_KILLFOCUS:
        Close();
        break;
    case WM_KEYDOWN:
        if (wParam == VK_ESCAPE) Close();
        break;
    case WM_LBUTTONDOWN:
        m_pressed = true;
        break;
    case WM_LBUTTONUP: {
        m_pressed = false;
        if (m_chosen >= 0) {
            // Once the choice is taken and the window closes, the release is not passed on.
            TakeChoice(m_chosen);
            return 0;
        }
        // A click on the line already chosen selects nothing new, and still ends the choice.
        CControlUI* line = m_pm.FindControl(POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
        if (line != nullptr && line->GetInterface(L"ListItem") != nullptr) Close();
        break;
    }
    case WM_DESTROY:
        m_pm.RemoveNotifier(this);
        break;
    default:
        break;
    }
    LRESULT result = 0;
    // The paint manager sees every message, including those handled above; anything it leaves goes
    // to the default handling.
    if (m_pm.MessageHandler(uMsg, wParam, lParam, result)) return result;
    return CWindowWnd::HandleMessage(uMsg, wParam, lParam);
}

void CComboDropWnd::OnFinalMessage(HWND hWnd)
{
    // Only Open creates this object, with new, so the window ends its life.
    delete this;
}

} // namespace DuiLib
