#pragma once
#include <UIlib.h>

#include <functional>
#include <map>

// The reservation dialog: the player allows or refuses the automatic download of the
// game, chooses its folder and decides whether the launcher starts with the system. OK
// saves the FEATURE_DOWN settings and start with the system and reports the choices;
// Cancel saves nothing. Built from "XML_FEATURE_DOWN". UI thread only; the caller runs
// its modal loop, reads m_result and deletes it afterwards.
class CFeatureDownDlg : public DuiLib::WindowImplBase {
public:
    CFeatureDownDlg() = default;
    ~CFeatureDownDlg() override = default;

    DUI_DECLARE_MESSAGE_MAP()

    LPCTSTR GetWindowClassName() const override;
    // A double click on the caption does nothing.
    LRESULT HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) override;
    // Fills the controls from the settings; the first showing proposes start with the system.
    void InitWindow() override;
    // The sender's handler from the map; other senders are ignored.
    void OnClick(DuiLib::TNotifyUI& msg) override;

    void InitControlFuncBind();
    // Cancel: reports it and closes with 2; nothing is saved.
    void OnCancleBtn();
    // OK: saves the choices, sets start with the system, reports and closes with 1.
    void OnOkBtn();
    // The folder picker; a chosen folder (with "QARTEX Game" below it) goes into the edit.
    void OnChoosePathBtnClick();
    // One event per checked box, and the reservation's success when both are checked.
    void ReportFeatureDownEvents();

    // -1 while open (and after any other close), 1 confirmed, 2 cancelled.
    int m_result = -1;
    DuiLib::CButtonUI* m_btnCancel = nullptr;
    DuiLib::CButtonUI* m_btnOk = nullptr;
    DuiLib::CButtonUI* m_btnChoosePath = nullptr;
    DuiLib::CCheckBoxUI* m_cbEnabelAutoDown = nullptr;
    DuiLib::CCheckBoxUI* m_cbEnabelAutoStart = nullptr;
    DuiLib::CEditUI* m_edtAutoDownPath = nullptr;
    DuiLib::CLabelUI* m_labAutoDownTip = nullptr;

protected:
    DuiLib::CDuiString GetSkinFile() override;

private:
    std::map<DuiLib::CControlUI*, std::function<void()>> m_handlers;
};
