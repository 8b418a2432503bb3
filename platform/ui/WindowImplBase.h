#pragma once
#include "CNotifyPump.h"
#include "CPaintManagerUI.h"
#include "CWindowWnd.h"

namespace DuiLib {

// The base of the program's windows: on creation it builds the layout named by
// GetSkinFile into its paint manager, sizes the window from the layout and calls
// InitWindow; notifications go through the class's notification map ("click" reaches
// OnClick unless the map says otherwise); Escape closes the window unless
// ResponseDefaultKeyEvent says otherwise.
class WindowImplBase : public CWindowWnd,
                       public CNotifyPump,
                       public INotifyUI,
                       public IMessageFilterUI,
                       public IDialogBuilderCallback,
                       public IQueryControlText {
public:
    WindowImplBase();
    ~WindowImplBase() override;

    DUI_DECLARE_MESSAGE_MAP()

    virtual void InitWindow();
    void OnFinalMessage(HWND hWnd) override;
    void Notify(TNotifyUI& msg) override;
    virtual void OnClick(TNotifyUI& msg);
    CPaintManagerUI* GetPaintManager();

    CControlUI* CreateControl(LPCTSTR pstrClass) override;
    LPCTSTR QueryControlText(LPCTSTR lpstrId, LPCTSTR lpstrType) override;
    LRESULT MessageHandler(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& bHandled) override;

    LRESULT HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) override;
    // Sees every message that the handlers above leave; bHandled ends its processing.
    virtual LRESULT HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
    virtual LRESULT OnCreate(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
    virtual LRESULT OnClose(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
    virtual LRESULT OnDestroy(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
    virtual LRESULT OnSize(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
    virtual LRESULT OnMouseMove(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);

    // What the last layout build could not do ("" when it went well).
    CDuiString GetBuildErrors() const;

protected:
    virtual CDuiString GetSkinFile() = 0;
    virtual LPCTSTR GetManagerName();
    // Return and Escape: a non-zero answer means the key was used up. The default closes
    // the window with IDOK on Escape.
    virtual LRESULT ResponseDefaultKeyEvent(WPARAM wParam);

    CPaintManagerUI m_pm;
    CDuiString m_buildErrors;
};

} // namespace DuiLib
