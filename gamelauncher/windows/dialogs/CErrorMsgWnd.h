#pragma once
#include <UIlib.h>

#include <memory>
#include <string>

// The launcher's message box: a title line, a message, an OK button and, for a retry or
// a restart question, a Cancel button. Built from "XML_MSG_BOX", or "XML_MSG_BOX_INSET"
// (the box over a transparent 800 x 600 frame). UI thread only; the owner runs its modal
// loop, whose result is 1 after OK and 2 after Cancel, and deletes the box afterwards.
class CErrorMsgWnd : public DuiLib::WindowImplBase {
public:
    CErrorMsgWnd() = default;
    ~CErrorMsgWnd() override = default;

    DUI_DECLARE_MESSAGE_MAP()

    // The texts and the two modes; call before the window is created. A retry box shows
    // Cancel and Retry, a restart box Cancel and Restart Now.
    void SetMsgInfo(std::wstring title, std::wstring message, bool retryMode, bool restartMode);

    // A created box owned by parent's window, not shown yet, with okText and cancelText on
    // its buttons; empty when parent is null. inset selects the inset layout.
    static std::unique_ptr<CErrorMsgWnd> ShowMsgBox(DuiLib::CWindowWnd* parent, const std::wstring& title,
                                                    const std::wstring& message, const std::wstring& okText,
                                                    const std::wstring& cancelText, int inset);

    LPCTSTR GetWindowClassName() const override;
    // A double click on the caption does nothing.
    LRESULT HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) override;
    void InitWindow() override;
    void OnClick(DuiLib::TNotifyUI& msg) override;
    DuiLib::CControlUI* CreateControl(LPCTSTR pstrClass) override;
    LRESULT HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;

    DuiLib::CButtonUI* m_btnCancel = nullptr;
    DuiLib::CButtonUI* m_btnOk = nullptr;
    DuiLib::CLabelUI* m_lbTitle = nullptr;
    DuiLib::CLabelUI* m_lbMsg = nullptr;
    std::wstring m_title;
    std::wstring m_message;
    bool m_retryMode = false;
    bool m_retryChosen = false; // OK was clicked in retry mode
    bool m_restartMode = false;
    bool m_restartChosen = false; // OK was clicked in restart mode
    int m_inset = 0;              // non-zero: the layout "XML_MSG_BOX_INSET"
    int m_result = -1;            // -1 until a button is clicked; 1 OK, 2 Cancel

protected:
    DuiLib::CDuiString GetSkinFile() override;
};
