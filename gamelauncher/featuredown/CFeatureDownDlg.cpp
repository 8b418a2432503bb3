/*
 * The reservation dialog's behaviour. InitWindow finds the controls, fills them from the
 * CGameCilentRuntime singleton and maps each button to its handler, and OnClick dispatches through
 * that map. OK copies the boxes and the path back into the runtime, saves the section, applies
 * start with the system and reports the choices; Cancel only reports. Both store m_result before
 * closing, so the caller can read it after the modal loop.
 */
#include "CFeatureDownDlg.h"

#include "dialogs/AutoDownloadPath.h"
#include "LauncherConstants.h"
#include "LauncherNotifyMaps.h"
#include "Logger.h"
#include "PathText.h"
#include "StringUtil.h"
#include "dialogs/CSettingWnd.h"
#include "events/CCountData.h"
#include "resource/CResourceRegistry.h"
#include "runtime/CGameCilentRuntime.h"

using namespace DuiLib;

namespace {

const wchar_t kSettingPage[] = L"launcher_settingNew";

using resourcetext::Text;

void PostSettingEvent(const wchar_t* eventId)
{
    // Each event is sent with the settings page as its page.
    CCountData::GetInstance()->PostLogData_New(true, eventId, kSettingPage, "");
}

} // namespace

LAUNCHER_CLICK_MESSAGE_MAP(CFeatureDownDlg)

LPCTSTR CFeatureDownDlg::GetWindowClassName() const
{
    return L"CFeatureDownDlg";
}

CDuiString CFeatureDownDlg::GetSkinFile()
{
    return L"XML_FEATURE_DOWN";
}

LRESULT CFeatureDownDlg::HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    // Returning before the base handler keeps a caption double click from reaching the default
    // window handling.
    if (uMsg == WM_NCLBUTTONDBLCLK) return 0;
    return WindowImplBase::HandleMessage(uMsg, wParam, lParam);
}

void CFeatureDownDlg::InitWindow()
{
    LOG_INFO("初始化下载器更新界面");
    // dynamic_cast gives null for a missing control or one of another type, and every later use
    // checks for null.
    m_btnCancel = dynamic_cast<CButtonUI*>(m_pm.FindControl(L"btnCancel"));
    m_btnOk = dynamic_cast<CButtonUI*>(m_pm.FindControl(L"btnOk"));
    m_btnChoosePath = dynamic_cast<CButtonUI*>(m_pm.FindControl(L"btnChoosePath"));
    m_cbEnabelAutoDown = dynamic_cast<CCheckBoxUI*>(m_pm.FindControl(L"cbEnabelAutoDown"));
    m_cbEnabelAutoStart = dynamic_cast<CCheckBoxUI*>(m_pm.FindControl(L"cbEnabelAutoStart"));
    m_edtAutoDownPath = dynamic_cast<CEditUI*>(m_pm.FindControl(L"edtAutoDownPath"));
    m_labAutoDownTip = dynamic_cast<CLabelUI*>(m_pm.FindControl(L"labAutoDownTip"));

    CGameCilentRuntime* runtime = CGameCilentRuntime::GetInstance();
    // The table's text is filled, never read as a format.
    if (m_labAutoDownTip != nullptr)
        m_labAutoDownTip->SetText(FillLanguageText(Text(L"ENABLE_AUTO_DOWN_TEXT"), {kGameTitle}).c_str());
    // Any nonzero m_enableAutoDown shows as checked; OK writes back only 0 or 1.
    if (m_cbEnabelAutoDown != nullptr) m_cbEnabelAutoDown->SetCheck(runtime->m_enableAutoDown != 0, false);
    // The first showing proposes start with the system.
    if (m_cbEnabelAutoStart != nullptr)
        m_cbEnabelAutoStart->SetCheck(runtime->m_firstPopFeatureDonwDlg == 1 || CSettingWnd::IsAutoRun(), false);
    SetPathText(m_edtAutoDownPath, Utf8ToWString(runtime->m_autoDownPath));
    InitControlFuncBind();
    CenterWindow();
    // In memory only: the next save of the section writes it.
    runtime->m_firstPopFeatureDonwDlg = 0;
}

void CFeatureDownDlg::InitControlFuncBind()
{
    // The map is cleared first so that a repeated call leaves no entry for a button that is now
    // missing.
    m_handlers.clear();
    if (m_btnCancel != nullptr) m_handlers[m_btnCancel] = [this] { OnCancleBtn(); };
    if (m_btnOk != nullptr) m_handlers[m_btnOk] = [this] { OnOkBtn(); };
    if (m_btnChoosePath != nullptr) m_handlers[m_btnChoosePath] = [this] { OnChoosePathBtnClick(); };
}

void CFeatureDownDlg::OnClick(TNotifyUI& msg)
{
    auto handler = m_handlers.find(msg.pSender);
    if (handler != m_handlers.end()) handler->second();
}

void CFeatureDownDlg::OnChoosePathBtnClick()
{
    ChooseAutoDownloadPath(m_hWnd, m_edtAutoDownPath);
}

void CFeatureDownDlg::OnCancleBtn()
{
    LOG_INFO("退出预约弹窗");
    CCountData::GetInstance()->PostLogData_New(true, L"launcher_mainInterface.game_featuredown_dlg.cancel",
                                               L"launcher_mainInterface", "");
    m_result = 2;
    Close(2);
}

void CFeatureDownDlg::OnOkBtn()
{
    LOG_INFO("接受预约弹窗");
    CGameCilentRuntime* runtime = CGameCilentRuntime::GetInstance();
    runtime->m_enableAutoDown = m_cbEnabelAutoDown != nullptr && m_cbEnabelAutoDown->GetCheck() ? 1 : 0;
    LOG_INFO(FormatString("预约下载开关：%d", runtime->m_enableAutoDown));
    // GetPathText turns the shown form back into the Windows form before it is stored as UTF-8.
    runtime->m_autoDownPath = WStringToUtf8(GetPathText(m_edtAutoDownPath));
    LOG_INFO("预约下载路径：" + runtime->m_autoDownPath);
    runtime->m_firstPopFeatureDonwDlg = 0;
    // The settings are saved before start with the system is changed, with the first-showing flag
    // already cleared.
    runtime->SaveFeatureDownConfig(nullptr);
    CSettingWnd::SetAutoRun(m_cbEnabelAutoStart != nullptr && m_cbEnabelAutoStart->GetCheck());
    ReportFeatureDownEvents();
    m_result = 1;
    Close(1);
}

void CFeatureDownDlg::ReportFeatureDownEvents()
{
    const bool autoDown = m_cbEnabelAutoDown != nullptr && m_cbEnabelAutoDown->GetCheck();
    const bool autoStart = m_cbEnabelAutoStart != nullptr && m_cbEnabelAutoStart->GetCheck();
    if (autoDown) PostSettingEvent(L"launcher_settingNew.auto_download_enable.api");
    if (autoStart) PostSettingEvent(L"launcher_settingNew.auto_start_enable.api");
    // Both boxes checked gives three events; only one checked gives just its own event.
    if (autoDown && autoStart) PostSettingEvent(L"launcher_settingNew.reserved_success.api");
}
