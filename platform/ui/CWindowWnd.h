#pragma once
#include "UIDefine.h"

#include <vector>

namespace DuiLib {

// A window object bound to one window of the window manager: the window's messages go to
// HandleMessage, and OnFinalMessage follows the window's end.
class CWindowWnd {
public:
    CWindowWnd();
    // Destroys the window when it still exists, without calling back into this object.
    virtual ~CWindowWnd();

    HWND GetHWND() const;
    operator HWND() const;

    bool RegisterWindowClass();
    // A parent that is not WS_CHILD's parent becomes the owner of the new window.
    HWND Create(HWND hwndParent, LPCTSTR pstrName, DWORD dwStyle, DWORD dwExStyle, const RECT rc,
                HMENU hMenu = nullptr);
    HWND Create(HWND hwndParent, LPCTSTR pstrName, DWORD dwStyle, DWORD dwExStyle, int x = CW_USEDEFAULT,
                int y = CW_USEDEFAULT, int cx = CW_USEDEFAULT, int cy = CW_USEDEFAULT, HMENU hMenu = nullptr);

    void ShowWindow(bool bShow = true, bool bTakeFocus = true);
    // Shows the window and runs a message loop for every window of the thread until this
    // window is gone; the owner is disabled meanwhile. Returns the wParam of the last WM_CLOSE
    // it received (the value given to Close), 0 when it went without one.
    UINT ShowModal();
    // Asks the window to close by posting WM_CLOSE with nRet.
    void Close(UINT nRet = IDOK);
    // Centres the window over its owner, or on the work area without a visible owner,
    // keeping it inside the work area.
    void CenterWindow();
    void SetIcon(UINT nRes);
    void ResizeClient(int cx = -1, int cy = -1);

    LRESULT SendMessage(UINT uMsg, WPARAM wParam = 0, LPARAM lParam = 0);
    LRESULT PostMessage(UINT uMsg, WPARAM wParam = 0, LPARAM lParam = 0);

    // The windows whose modal loops run on the calling thread, innermost last.
    static const std::vector<HWND>& GetModalWindows();

protected:
    virtual LPCTSTR GetWindowClassName() const = 0;
    virtual UINT GetClassStyle() const;
    virtual LRESULT HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam);
    virtual void OnFinalMessage(HWND hWnd);

    static LRESULT WindowProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam);

    HWND m_hWnd = nullptr;
};

} // namespace DuiLib
