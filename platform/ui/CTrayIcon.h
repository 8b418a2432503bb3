#pragma once
#include "UIDefine.h"

namespace DuiLib {

// The window's icon in the notification area; mouse actions on it come to the window as
// its callback message with the mouse message in lParam.
class CTrayIcon {
public:
    explicit CTrayIcon(UINT uMessage = 0);
    ~CTrayIcon();

    // Shows the icon; with it already shown nothing changes. uMessage 0 keeps the callback
    // message given to the constructor.
    void CreateTrayIcon(HWND hRecvWnd, UINT uIconIDResource, LPCTSTR lpszToolTipText = nullptr, UINT uMessage = 0);
    void DeleteTrayIcon();
    bool SetTooltipText(LPCTSTR lpszToolTipText);
    bool IsVisible() const;
    // True when something shows the icon: the desktop's tray (or, headless, the
    // recorder); false when it is not shown or no tray runs on the desktop.
    bool IsInTray() const;
    UINT GetCallbackMessage() const;

private:
    HWND m_hWnd = nullptr;
    UINT m_uMessage;
    UINT m_uIconId = 0;
    bool m_bVisible = false;
};

} // namespace DuiLib
