#pragma once
#include <UIlib.h>

// The tray icon's pop-up menu: "open" and "exit". It posts WM_TRAY_MENU_COMMAND (1 exit,
// 2 open) to the main window and closes; losing the focus or Escape closes it with no
// command. It deletes itself when its window is gone (OnFinalMessage): make it with new
// and keep no pointer to it. UI thread only.
class CTrayWnd : public DuiLib::WindowImplBase {
public:
    // The command goes to mainWindow.
    explicit CTrayWnd(HWND mainWindow);
    ~CTrayWnd() override = default;

    DUI_DECLARE_MESSAGE_MAP()

    LPCTSTR GetWindowClassName() const override;
    // Focus loss and Escape close the menu; a double click on the caption does nothing.
    LRESULT HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) override;
    // The base's clean-up, then the object deletes itself.
    void OnFinalMessage(HWND hWnd) override;
    void InitWindow() override;
    void OnClick(DuiLib::TNotifyUI& msg) override;

    // The command chosen: 0 none, 1 exit, 2 open.
    int m_command = 0;
    DuiLib::CButtonUI* m_menuOpen = nullptr;
    DuiLib::CButtonUI* m_menuExit = nullptr;
    HWND m_mainWindow = nullptr;

    // The menu's size in the layout "XML_TRAY_WND".
    static constexpr int kWidth = 200;
    static constexpr int kHeight = 60;

protected:
    DuiLib::CDuiString GetSkinFile() override;
};
