#include "CGameLauncherWnd.h"
#include "events/EventParams.h"

#include "CFeatureDownDlg.h"
#include "LauncherEvents.h"
#include "StringUtil.h"
#include "dialogs/CErrorMsgWnd.h"
#include "dialogs/CGameUpdatePopDlg.h"
#include "dialogs/CLauncherUpdateWnd.h"
#include "resource/CResourceRegistry.h"

#include <json/json.h>

#include <memory>

using namespace DuiLib;

namespace {

std::string PopupParams(const std::wstring& title, const std::wstring& message, bool retry, int64_t startTimeMs)
{
    CEventParams params;
    params["title"] = WStringToUtf8(title);
    params["value"] = WStringToUtf8(message);
    params["bretry"] = retry;
    params["cost"] = Json::Int64(CurrentTimeMs() - startTimeMs);
    return CompactJson(params);
}

} // namespace

void CGameLauncherWnd::BringUp()
{
    if (::IsIconic(m_hWnd))
        ::SendMessageW(m_hWnd, WM_SYSCOMMAND, SC_RESTORE, 0);
    else
        ::ShowWindow(m_hWnd, SW_SHOW);
    ::SetForegroundWindow(m_hWnd);
}

void CGameLauncherWnd::ShowErrorMsg(std::wstring title, std::wstring message, bool closeAfterwards, bool retry,
                                    bool retryRepairs)
{
    PostMainEvent(true, L"launcher_mainInterface.download_error.show",
                  PopupParams(title, message, retry, m_startTimeMs));
    if (m_settingWndHandle != nullptr && ::IsWindow(m_settingWndHandle)) {
        m_canCloseNow = false;
        ::PostMessageW(m_settingWndHandle, WM_CLOSE, 0, 0);
    }
    BringUp();
    if (m_pluginWnd != nullptr) m_pluginWnd->SetVisible(true);

    bool retryChosen = false;
    bool closing = false;
    {
        CErrorMsgWnd box;
        box.SetMsgInfo(title, message, retry, false);
        const std::wstring caption = CResourceRegistry::GetInstance()->GetText(L"DLG_ERROR_POP");
        if (box.Create(m_hWnd, caption.c_str(), WS_VISIBLE | WS_OVERLAPPEDWINDOW, WS_EX_WINDOWEDGE) != nullptr) {
            RunModalChild(box, &m_errorWndHandle, &closing);
            retryChosen = box.m_retryChosen;
        }
    }
    m_canCloseNow = true;
    m_errorWndHandle = nullptr;
    if (m_pluginWnd != nullptr) m_pluginWnd->SetVisible(false);

    // A close of the main window while the box was open wins over its answer; the end of
    // the modal loop has already brought that close back.
    if (closing) return;
    if (closeAfterwards) {
        ::PostMessageW(m_hWnd, WM_CLOSE, 0, 0);
        return;
    }
    if (!retryChosen) return;
    ::PostMessageW(m_hWnd, retryRepairs ? WM_REPAIR_GAME : WM_INIT_GAME_CONFIG, 0, 0);
    PostMainEvent(true, L"launcher_mainInterface.try_again.click", PopupParams(title, message, retry, m_startTimeMs));
}

// The reservation dialog over the dimmed window. A close of the main window while it is
// open closes it first (RunModalChild), which leaves its result -1.
int CGameLauncherWnd::ShowFeatureDownDlg()
{
    CFeatureDownDlg dialog;
    const std::wstring title = CResourceRegistry::GetInstance()->GetText(L"AUTO_DOWN_TIP_TITLE");
    if (dialog.Create(m_hWnd, title.c_str(), WS_VISIBLE | WS_OVERLAPPEDWINDOW, WS_EX_WINDOWEDGE) == nullptr) return -1;
    if (m_pluginWnd != nullptr) m_pluginWnd->SetVisible(true);
    RunModalChild(dialog, nullptr, nullptr);
    if (m_pluginWnd != nullptr) m_pluginWnd->SetVisible(false);
    return dialog.m_result;
}

// The update prompt over the dimmed window. A close of the main window while it is open
// closes it first (RunModalChild).
bool CGameLauncherWnd::ShowGameUpdatePopDlg()
{
    std::unique_ptr<CGameUpdatePopDlg> dialog = CGameUpdatePopDlg::Show(this);
    if (!dialog) return false;
    if (m_pluginWnd != nullptr) m_pluginWnd->SetVisible(true);
    RunModalChild(*dialog, nullptr, nullptr);
    if (m_pluginWnd != nullptr) m_pluginWnd->SetVisible(false);
    return true;
}

void CGameLauncherWnd::ShowLauncherUpdateWnd()
{
    if (m_settingWndHandle != nullptr && ::IsWindow(m_settingWndHandle)) {
        m_canCloseNow = false;
        ::PostMessageW(m_settingWndHandle, WM_CLOSE, 0, 0);
    }
    BringUp();

    CResourceRegistry* texts = CResourceRegistry::GetInstance();
    const std::wstring offered = Utf8ToWString(m_gameInfo.launcher_version);
    const std::wstring versionText =
        FillLanguageText(texts->GetText(L"LUANCHER_UPDATE_VERSION"), {m_launcherVersion, offered});
    CEventParams params;
    params["launcher_version"] = WStringToUtf8(m_launcherVersion);
    params["update_version"] = m_gameInfo.launcher_version;
    params["cost"] = Json::Int64(CurrentTimeMs() - m_startTimeMs);
    PostLauncherEvent(true, LauncherEvent{L"launcher_update.update_pop.show", L"launcher_update", CompactJson(params)});
    if (m_pluginWnd != nullptr) m_pluginWnd->SetVisible(true);

    bool closeLauncher = false;
    bool closing = false;
    {
        // Its destructor stops and waits for the download worker before the object goes.
        auto dialog = std::make_unique<CLauncherUpdateWnd>();
        dialog->m_versionText = versionText;
        dialog->m_installerUrls = m_gameInfo.launcher_url;
        dialog->m_installerMd5 = m_gameInfo.launcher_md5;
        dialog->m_startTimeMs = m_startTimeMs;
        dialog->m_tempFolder = m_launcherTempFolder;
        dialog->m_autoUpdateAllowed = CanAutoExecuteStart();
        const std::wstring caption = texts->GetText(L"LAUNCHER_UPDATE");
        if (dialog->Create(m_hWnd, caption.c_str(), WS_VISIBLE | WS_OVERLAPPEDWINDOW, WS_EX_WINDOWEDGE) != nullptr) {
            RunModalChild(*dialog, &m_launcherUpdateWndHandle, &closing, 1);
            closeLauncher = dialog->m_closeLauncher;
        }
    }
    m_canCloseNow = true;
    m_launcherUpdateWndHandle = nullptr;
    if (m_pluginWnd != nullptr) m_pluginWnd->SetVisible(false);

    // A close of the main window during the dialog has been brought back by the end of
    // its modal loop already.
    if (closing) return;
    if (closeLauncher) ::PostMessageW(m_hWnd, WM_CLOSE, 1, 0);
}
