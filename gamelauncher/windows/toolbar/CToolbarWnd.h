#pragma once
#include <UIlib.h>

#include <cstdint>
#include <memory>
#include <string>

#include "models/LauncherInfo.h"

// The column of link icons at the right edge of the main window ("ToolbarLayout"): one
// button per entry of the toolbar data (CToolbarMgr) that opens the entry's link, and,
// while the mouse rests on an entry with menu entries, a pop-up menu of text links and
// QR pictures. Clicks and pop-ups are reported as events. Empty and hidden until the
// first WM_UPDATE_TOOLBAR; each later one rebuilds it. UI thread only; the main window
// hands it its messages, notifications and mouse moves.
class CToolbarWnd : public DuiLib::CContainerUI {
public:
    // Loads "XML_TOOLBAR" with owner's paint manager as the only child.
    explicit CToolbarWnd(DuiLib::WindowImplBase* owner);
    // Destroys the pop-up window, if one is left, and releases it.
    ~CToolbarWnd() override;

    // Rebuilds the buttons from CToolbarMgr; false only when the layout "toolbar" is missing.
    bool InitWindow();
    // WM_UPDATE_TOOLBAR rebuilds; the menu's mouse-leave message (UIMSG_MENU_MOUSELEAVE)
    // hides the pop-up unless the cursor is over the main window or one of its children.
    // Both set bHandled; other messages are ignored. Returns 0.
    LRESULT HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
    // A mouse move over the main window (lParam: client coordinates): opens, keeps or
    // hides the pop-up.
    virtual void OnOwnerMouseMove(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
    // Acts on "click" of a toolbar button or a menu link; other notifications are ignored.
    void Notify(DuiLib::TNotifyUI& msg);
    // Hides the pop-up window (it is kept) and forgets the button it belongs to.
    void HideMenu();

    // The pop-up's elements (the menu's paint manager must be set).
    void AddMenuQrElement(const ToolbarMenuInfo& menu);
    void AddMenuLinkElement(const ToolbarMenuInfo& menu, int index, int textWidth);

    DuiLib::CContainerUI* m_toolbar = nullptr;
    DuiLib::WindowImplBase* m_owner = nullptr;
    std::shared_ptr<DuiLib::CMenuWnd> m_menu;
    DuiLib::CControlUI* m_hoverButton = nullptr;
    int64_t m_startTimeMs = 0;

    // The names of the toolbar's buttons: the prefix and the entry's place in the list.
    static constexpr const wchar_t* kButtonPrefix = L"toolbarbtn_";
    static constexpr const wchar_t* kMenuLinkName = L"tool_bar_menu";

private:
    int Scaled(int value) const;
    void OpenMenu(DuiLib::CControlUI* button, const ToolbarItemInfo& item, int index);
    void OnButtonClick(DuiLib::CControlUI* button);
    void OnMenuLinkClick(DuiLib::CControlUI* link);
    void PostResourceEvent(const wchar_t* eventId, const std::string& params) const;
};
