/*
 * Shows an error box modally over the main window and acts on the answer. PopupParams builds the
 * event JSON from the title, message, retry flag and elapsed milliseconds. ShowErrorMsg reports
 * the box, closes any settings window, brings the window up and dims it, then runs the box through
 * RunModalChild. Afterwards it either defers to a pending close, closes, retries, or does nothing.
 */
#include "CGameLauncherWnd.h"
#include "events/EventParams.h"

#include "LauncherEvents.h"
#include "StringUtil.h"
#include "dialogs/CErrorMsgWnd.h"
#include "resource/CResourceRegistry.h"

#include <json/json.h>

using namespace DuiLib;

namespace {

std::string PopupParams(const std::wstring& title, const std::wstring& message, bool retry, int64_t startTimeMs)
{
    CEventParams params;
    params["title"] = WStringToUtf8(title);
    params["value"] = WStringToUtf8(message);
    params["bretry"] = retry;
    // Elapsed time since startTimeMs; for example, a start at 1000 and now at 4500 give 3500.
    params["cost"] = Json::Int64(CurrentTimeMs() - startTimeMs);
    return CompactJson(params);
}

} // namespace

void CGameLauncherWnd::BringUp()
{
    // A minimised window is restored through the system command rather than just shown.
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
        // Closing is held back while the settings window is closing.
        m_canCloseNow = false;
        ::PostMessageW(m_settingWndHandle, WM_CLOSE, 0, 0);
    }
    BringUp();
    if (m_pluginWnd != nullptr) m_pluginWnd->SetVisible(true);

    bool retryChosen = false;
    bool closing = false;
    {
        // Scoped so that the box is destroyed before the flags below are reset.
        CErrorMsgWnd box;
        box.SetMsgInfo(title, message, retry, false);
        const std::wstring caption = CResourceRegistry::GetInstance()->GetText(L"DLG_ERROR_POP");
        if (box.Create(m_hWnd, caption.c_str(), WS_VISIBLE | WS_OVERLAPPEDWINDOW, WS_EX_WINDOWEDGE) != nullptr) {
            // Records the handle in m_errorWndHandle so that a close request finds the box, and
            // reports in closing whether one came.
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
