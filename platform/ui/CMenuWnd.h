#pragma once
#include "CListContainerElementUI.h"
#include "CListUI.h"
#include "CPaintManagerUI.h"
#include "CWindowWnd.h"

namespace DuiLib {

// Where a menu grows from its point.
enum MenuAlignment {
    eMenuAlignment_Left = 1 << 1,
    eMenuAlignment_Top = 1 << 2,
    eMenuAlignment_Right = 1 << 3,
    eMenuAlignment_Bottom = 1 << 4,
};

// Posted by a menu window to its owner window when the mouse leaves the menu.
#define UIMSG_MENU_MOUSELEAVE (WM_USER + 5)

// The element list of a menu window.
class CMenuUI : public CListUI {
public:
    LPCTSTR GetClass() const override;
    LPVOID GetInterface(LPCTSTR pstrName) override;
};

// One entry of a menu; its children are what it shows.
class CMenuElementUI : public CListContainerElementUI {
public:
    LPCTSTR GetClass() const override;
    LPVOID GetInterface(LPCTSTR pstrName) override;
};

// A pop-up menu window built from a layout holding a <Menu>. It hands its notifications to
// the paint manager of the window it was opened for and closes itself when it loses the
// focus.
class CMenuWnd : public CWindowWnd, public INotifyUI {
public:
    CMenuWnd();
    ~CMenuWnd() override;

    // Creates and shows the menu window at point (screen coordinates), owned by the window
    // of pMainPaintManager.
    void Init(CMenuElementUI* pOwner, LPCTSTR xml, POINT point, CPaintManagerUI* pMainPaintManager,
              DWORD dwAlignment = eMenuAlignment_Left | eMenuAlignment_Top);
    CMenuUI* GetMenuUI();
    CPaintManagerUI* GetPaintManager();
    // Sizes the window to its elements and places it at its point by its alignment.
    void ResizeMenu();
    // A new point and alignment for the next ResizeMenu.
    void SetBasedPoint(POINT point, DWORD dwAlignment);
    // Closing sets the closing flag first; a menu can be marked closing without a close.
    void Close(UINT nRet = IDOK);
    bool IsClosing() const;
    void SetClosing(bool bClosing = true);
    // Destroys every menu window of the calling thread.
    static void DestroyMenu();

    void Notify(TNotifyUI& msg) override;

protected:
    LPCTSTR GetWindowClassName() const override;
    LRESULT HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) override;

    CPaintManagerUI m_pm;
    CPaintManagerUI* m_pMainManager = nullptr;
    CMenuElementUI* m_pOwner = nullptr;
    CDuiString m_sXml;
    POINT m_BasedPoint{0, 0};
    DWORD m_dwAlignment = eMenuAlignment_Left | eMenuAlignment_Top;
    bool m_bClosing = false;
};

} // namespace DuiLib
