#pragma once
#include <CRichEditUI.h>
#include <WindowImplBase.h>

#include <functional>
#include <map>
#include <string>

// Messages that a diagnosis run posts to its window.
#define WM_NETTRY_TEXT (WM_APP + 1) // lParam: a new std::wstring to append; the handler frees it
#define WM_NETTRY_DONE (WM_APP + 2) // the run has completed

// The network diagnosis dialog: runs a diagnosis as soon as it opens, shows the
// machine's header and each probe's block as it arrives, and offers a retest and a copy
// of the output. UI thread only; its runs reach it only through the two messages, so it
// may be deleted while a run goes on.
class CNetTryWgt : public DuiLib::WindowImplBase {
public:
    CNetTryWgt() = default;

    DUI_DECLARE_MESSAGE_MAP()

    LPCTSTR GetWindowClassName() const override;
    LRESULT HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) override;
    void InitWindow() override;
    // Every "click": logs the control's name and calls its handler.
    void OnClick(DuiLib::TNotifyUI& msg) override;

    // Starts a run on a thread of its own and shows the running look.
    void StartNetTry();
    void OnMainBtn(DuiLib::TNotifyUI& msg);
    void OnCopyBtn(DuiLib::TNotifyUI& msg);
    void OnCancleBtn(DuiLib::TNotifyUI& msg);

    // The output of the last completed run, as "BtnCopy" copies it.
    const std::wstring& GetOutputText() const { return m_outputText; }

protected:
    DuiLib::CDuiString GetSkinFile() override;

private:
    void AppendText(const std::wstring& text);

    std::map<DuiLib::CControlUI*, std::function<void(DuiLib::TNotifyUI&)>> m_clickHandlers;
    DuiLib::CControlUI* m_btnCancel = nullptr;
    DuiLib::CControlUI* m_btnCopy = nullptr;
    DuiLib::CControlUI* m_btnMain = nullptr;
    DuiLib::CRichEditUI* m_textOut = nullptr;
    std::wstring m_outputText;
};
