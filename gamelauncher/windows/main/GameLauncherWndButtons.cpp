/*
 * Keeps timer and taskbar calls on the window's thread and chooses which main action button is
 * shown. A call made on another thread is posted as a WM_REQUEST_* message with the same
 * arguments. A call on the UI thread, or before a window exists, acts at once. ShowStateButton
 * hides the eight state buttons and then shows one, and ResetToStartState and ShowReadyToPlay
 * build on it.
 */
#include "CGameLauncherWnd.h"

#include "Logger.h"
#include "runtime/CGameCilentRuntime.h"

using namespace DuiLib;

bool CGameLauncherWnd::OnUiThread() const
{
    // A null m_hWnd counts as the UI thread, so calls made before the window exists run directly.
    return m_hWnd == nullptr || ::GetWindowThreadProcessId(m_hWnd, nullptr) == ::GetCurrentThreadId();
}

void CGameLauncherWnd::ArmTimer(UINT_PTR id, UINT periodMs)
{
    // SetTimer needs a window owned by the calling thread, so a worker posts the id in wParam and
    // the period in lParam instead.
    if (OnUiThread())
        ::SetTimer(m_hWnd, id, periodMs, nullptr);
    else
        ::PostMessageW(m_hWnd, WM_REQUEST_SET_TIMER, static_cast<WPARAM>(id), static_cast<LPARAM>(periodMs));
}

void CGameLauncherWnd::DisarmTimer(UINT_PTR id)
{
    if (OnUiThread())
        ::KillTimer(m_hWnd, id);
    else
        ::PostMessageW(m_hWnd, WM_REQUEST_KILL_TIMER, static_cast<WPARAM>(id), 0);
}

void CGameLauncherWnd::SetTaskbarProgressState(int state)
{
    if (m_taskbarList == nullptr) return;
    if (!OnUiThread()) {
        ::PostMessageW(m_hWnd, WM_REQUEST_TASKBAR_STATE, static_cast<WPARAM>(state), 0);
        return;
    }
    // The state travels as an int through WPARAM, so it must be a TBPF_ value.
    m_taskbarList->SetProgressState(m_hWnd, static_cast<TBPFLAG>(state));
}

void CGameLauncherWnd::SetTaskbarProgressValue(int value)
{
    if (m_taskbarList == nullptr) return;
    if (!OnUiThread()) {
        ::PostMessageW(m_hWnd, WM_REQUEST_TASKBAR_VALUE, static_cast<WPARAM>(value), 0);
        return;
    }
    // value is a percentage out of 100, so 42 fills 42 of 100.
    m_taskbarList->SetProgressValue(m_hWnd, static_cast<ULONGLONG>(value), 100);
}

void CGameLauncherWnd::ShowStateButton(CControlUI* button)
{
    // Every state button is listed; a new one must be added here, or it stays visible beside the
    // chosen one.
    CControlUI* const buttons[] = {m_btnDownload,   m_btnStopDownload, m_btnContinueDownload, m_btnUpdateGame,
                                   m_btnStopUpdate, m_btnStartGame,    m_btnCannotDown,       m_btnFeatureDown};
    for (CControlUI* each : buttons) {
        if (each != nullptr) each->SetVisible(false);
    }
    // A null button leaves every state button hidden.
    if (button == nullptr) return;
    button->SetVisible(true);
    const CGameCilentRuntime* runtime = CGameCilentRuntime::GetInstance();
    // Showing download while auto download and reservation are both on and nothing is installed
    // queues the automatic path setup.
    if (button == m_btnDownload && runtime->m_enableAutoDown == 1 && runtime->m_reserveGameSwitch == 1 &&
        runtime->m_gameVersion.empty())
        ::PostMessageW(m_hWnd, WM_WRITE_INSTALL_REGISTRY, 0, 0);
}

void CGameLauncherWnd::ResetToStartState()
{
    if (m_labelRemind != nullptr) m_labelRemind->SetVisible(false);
    if (m_labelSpeedText != nullptr) m_labelSpeedText->SetVisible(false);
    for (CLabelUI* label : {m_labelSpeed, m_labelTime, m_labelPercent}) {
        if (label != nullptr) label->SetText(L"");
    }
    if (m_downProgress != nullptr) m_downProgress->SetValue(0);
    for (CControlUI* control : std::initializer_list<CControlUI*>{
             m_uncompressProgress, m_downProgress, m_labelUncompress, m_labelRepairGame, m_repairDetail}) {
        if (control != nullptr) control->SetVisible(false);
    }
    if (m_btnStartGame != nullptr) m_btnStartGame->SetEnabled(false);
    // Start is shown disabled and the window flashes; ShowReadyToPlay enables it afterwards.
    ShowStateButton(m_btnStartGame);
    m_isIdle = 1;
    ::FlashWindow(m_hWnd, TRUE);
    SetTaskbarProgressState(TBPF_NOPROGRESS);
}

void CGameLauncherWnd::ShowReadyToPlay()
{
    ResetToStartState();
    if (m_btnStartGame != nullptr) m_btnStartGame->SetEnabled(true);
    LOG_INFO_W(L"显示开始游戏按钮");
}

void CGameLauncherWnd::SetReserveBtnText(const std::wstring& text)
{
    if (m_btnFeatureDown == nullptr) return;
    m_btnFeatureDown->SetText(text.c_str());
    m_btnFeatureDown->SetToolTip(text.c_str());
}

void CGameLauncherWnd::PostGameUpdatePop()
{
    // The pending flag is cleared before posting, so each time it is set the prompt is queued
    // once.
    if (!m_updatePopPending) return;
    m_updatePopPending = false;
    ::PostMessageW(m_hWnd, WM_SHOW_UPDATE_POP, 0, 0);
}

void CGameLauncherWnd::StartUpdateGame()
{
    // 1 selects an update; the download button passes 0.
    StartDownloadGame(1);
}
