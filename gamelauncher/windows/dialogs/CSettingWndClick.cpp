/*
 * Dispatches the settings dialog's button clicks and runs the actions behind them. Close and
 * Cancel end the modal loop with no flag set, and OK goes to OnOkBtn. Upgrade and repair set their
 * request flag and close. The folder, page and diagnosis buttons act in place and report a
 * settings event with its cost. The diagnosis button first asks through CErrorMsgWnd, then runs
 * CNetTryWgt modally and records its window so that a close of the settings dialog closes it
 * first.
 */
#include "CSettingWnd.h"
#include "events/EventParams.h"

#include "CErrorMsgWnd.h"
#include "AutoDownloadPath.h"
#include "LauncherConstants.h"
#include "LauncherEvents.h"
#include "Logger.h"
#include "PathUtil.h"
#include "StringUtil.h"
#include "events/CCountData.h"
#include "resource/CResourceRegistry.h"
#include "runtime/CGameCilentRuntime.h"
#include "system/ShellUtil.h"
#include "window/CNetTryWgt.h"

#include <WinShellExecute.h>
#include <json/json.h>

#include <memory>

using namespace DuiLib;

namespace {

const UINT kResultClosed = 1;
const UINT kClickResultOk = 1;
const wchar_t kClickSettingPage[] = L"launcher_settingNew";
const wchar_t kNetTryPopPage[] = L"launcher_nettry_pop";

using resourcetext::Text;

// The file manager on a folder the launcher names itself.
void OpenInExplorer(const std::wstring& folder)
{
    ::ShellExecuteW(nullptr, L"open", L"explorer.exe", folder.c_str(), nullptr, SW_SHOWNORMAL);
}

} // namespace

void CSettingWnd::OnClick(TNotifyUI& msg)
{
    CControlUI* sender = msg.pSender;
    if (sender == nullptr) return;
    if (sender == m_btnClose || sender == m_btnCancel) {
        Close(kResultClosed);
    } else if (sender == m_btnOk) {
        OnOkBtn();
    } else if (sender == m_btnFindLocalGame) {
        OpenGameInstallPath();
        PostCostEvent(L"launcher_settingNew.open_install_dir.click");
    } else if (sender == m_btnUpgradeGame) {
        // The flag is set before Close, so it is already in place when the modal loop ends.
        m_checkVersionRequested = true;
        Close(kResultClosed);
        PostCostEvent(L"launcher_settingNew.game_update.click");
    } else if (sender == m_btnOpenLogDir) {
        OpenLauncherLogPath();
        PostCostEvent(L"launcher_settingNew.export_downloaderLog.click");
    } else if (sender == m_btnOpenGameLogDir) {
        OpenGameLogPath();
        PostCostEvent(L"launcher_settingNew.export_gameLog.click");
    } else if (sender == m_btnUserAgreement || sender == m_btnPrivacyTerms) {
        // Both page buttons share one path; agreement_type tells them apart in the event.
        const bool user = sender == m_btnUserAgreement;
        const std::wstring& url = user ? m_userAgreementUrl : m_privacyUrl;
        OpenUrl(url);
        LOG_INFO_W((user ? L"点击用户协议: " : L"点击隐私政策: ") + url);
        CEventParams params;
        params["agreement_type"] = user ? "user_terms" : "privacy";
        params["cost"] = Json::Int64(CostMs());
        CCountData::GetInstance()->PostLogData_New(true, L"launcher_settingNew.agreement.click", kClickSettingPage,
                                                   CompactJson(params));
    } else if (sender == m_btnRepairGame) {
        PostCostEvent(L"launcher_settingNew.gameResource_repair.click");
        m_repairRequested = true;
        Close(kResultClosed);
    } else if (sender == m_btnNetTry) {
        PostCostEvent(L"launcher_settingNew.NetTryBtn.click");
        OnNetTryBtn();
    } else if (sender == m_btnChoosePath) {
        OnChoosePathBtn();
    }
}

void CSettingWnd::OpenGameInstallPath()
{
    const std::wstring& path = CGameCilentRuntime::GetInstance()->m_gameSavePath;
    // With no save path, nothing is opened or logged.
    if (path.empty()) return;
    OpenInExplorer(path);
    LOG_INFO_W(L"打开游戏安装路径：" + path);
}

void CSettingWnd::OpenLauncherLogPath()
{
    // The launcher's logs are in LauncherLog under the module's folder.
    const std::wstring folder = GetModuleDir() + L"LauncherLog\\";
    OpenInExplorer(folder);
    LOG_INFO_W(L"打开下载器日志路径：" + folder);
}

void CSettingWnd::OpenGameLogPath()
{
    OpenInExplorer(m_gameLogDir);
    LOG_INFO_W(L"打开游戏日志路径：" + m_gameLogDir);
}

void CSettingWnd::OnNetTryBtn()
{
    std::unique_ptr<CErrorMsgWnd> box = CErrorMsgWnd::ShowMsgBox(this, Text(L"NET_TRY_TEXT"), Text(L"NET_TRY_TIP"),
                                                                 Text(L"NET_TRY_START"), Text(L"CANCEL"), 1);
    if (!box) return;
    // Confirmation needs both the modal return and the box's own m_result to be 1. The box is
    // freed before the diagnosis window opens.
    const bool confirmed = box->ShowModal() == kClickResultOk && box->m_result == static_cast<int>(kClickResultOk);
    box.reset();
    if (!confirmed) {
        // A cancel posts its event with no parameters.
        CCountData::GetInstance()->PostLogData_New(true, L"launcher_nettry_pop.cancel.click", kNetTryPopPage, "");
        return;
    }
    CCountData::GetInstance()->PostLogData_New(true, L"launcher_nettry_pop.nettry.click", kNetTryPopPage, "");
    auto netTry = std::make_unique<CNetTryWgt>();
    const std::wstring caption = Text(L"NET_TRY_TEXT");
    // If creation fails, the window is not run and m_netTryWnd stays null.
    if (netTry->Create(m_hWnd, caption.c_str(), WS_VISIBLE | WS_OVERLAPPEDWINDOW, WS_EX_WINDOWEDGE) == nullptr) return;
    // Recorded for HandleMessage, which closes this window first when the settings dialog gets
    // WM_CLOSE; it is cleared once this modal loop returns.
    m_netTryWnd = netTry->GetHWND();
    netTry->ShowModal();
    m_netTryWnd = nullptr;
}

void CSettingWnd::OnChoosePathBtn()
{
    // The chosen folder goes into the auto-download path edit; only OK saves it.
    ChooseAutoDownloadPath(m_hWnd, m_edtAutoDownPath);
}
