/*
 * Dispatches the window's timers to their handlers and holds several of them. The dot timers
 * animate the checking label, the background timer fires once and applies the new picture, the
 * game-info timer fires once and starts the version compare for a current check, and the report
 * timer posts download details. Every timer message is passed on to the other handlers as well.
 */
#include "CGameLauncherWnd.h"
#include "events/EventParams.h"

#include "LauncherEvents.h"
#include "Logger.h"
#include "ProgressTexts.h"
#include "StringUtil.h"
#include "resource/CResourceRegistry.h"
#include "runtime/CGameCilentRuntime.h"

#include <json/json.h>

using namespace DuiLib;

LRESULT CGameLauncherWnd::OnTimer(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled)
{
    switch (wParam) {
    case TIMER_BANNER:
        if (m_annWnd != nullptr) {
            bHandled = TRUE;
            AdvanceBanner();
        }
        break;
    case TIMER_CHECKING_DOTS:
        ShowCheckingDots(m_checkingDots);
        break;
    case TIMER_COMPARE_MD5_DOTS:
        ShowCheckingDots(m_compareDots);
        break;
    case TIMER_APPLY_BG_IMAGE:
        ::KillTimer(m_hWnd, TIMER_APPLY_BG_IMAGE);
        StoreNewBackground();
        ApplyBackgroundNow();
        break;
    case TIMER_GAME_INFO_READY:
        OnGameInfoReady();
        break;
    case TIMER_DOWNLOAD_REPORT:
        PostDownloadReport();
        break;
    default:
        break;
    }
    // Every timer also reaches the panel and the toolbar.
    bHandled = FALSE;
    return 0;
}

void CGameLauncherWnd::ShowCheckingDots(unsigned& counter)
{
    // The counter picks the dots in turn: 0 gives "text...", 1 gives "text.", 2 gives "text..",
    // and 3 starts over. Both dot timers write to the same label.
    static const wchar_t* const kDots[] = {L"%s...", L"%s.", L"%s.."};
    if (m_labelCompareMd5 != nullptr)
        m_labelCompareMd5->SetText(FormatWString(kDots[counter % 3], m_checkingText.c_str()).c_str());
    ++counter;
}

void CGameLauncherWnd::ApplyBackgroundNow()
{
    const std::wstring path = CGameCilentRuntime::GetInstance()->m_bgImagePath;
    // The picture is set as the root's bkimage and painted at once, not at the next repaint.
    if (m_root != nullptr) m_root->SetAttribute(L"bkimage", FormatWString(L"file='%s'", path.c_str()).c_str());
    ::InvalidateRect(m_hWnd, nullptr, TRUE);
    ::UpdateWindow(m_hWnd);
    LOG_INFO_W(L"设置背景图");
}

void CGameLauncherWnd::OnGameInfoReady()
{
    ::KillTimer(m_hWnd, TIMER_GAME_INFO_READY);
    // The game data of a check that a newer one replaced: its package is not the answer's.
    if (!m_checkGeneration.IsCurrent(m_gameInfoReadyGeneration)) {
        LOG_INFO(FormatString("the game data of an outdated check (%d) is dropped", m_gameInfoReadyGeneration));
        return;
    }
    ::KillTimer(m_hWnd, TIMER_CHECKING_DOTS);
    ::SetTimer(m_hWnd, TIMER_COMPARE_MD5_DOTS, kCompareMd5DotsPeriodMs, nullptr);
    m_checkingText = CResourceRegistry::GetInstance()->GetText(L"COMPARE_MD5");
    CompareGameVersion();
}

void CGameLauncherWnd::PostDownloadReport()
{
    const double speed = m_downloader.GetSpeed();
    // A speed within about one millionth of zero counts as no transfer, and no event is posted.
    if (speed > -0.0000001 && speed < 0.000001) return; // no transfer runs
    CEventParams params;
    params["game_version"] = WStringToUtf8(CGameCilentRuntime::GetInstance()->m_gameVersion);
    // The speed goes in as KB: 2097152 becomes "2048.00Kb/s".
    params["install_speed"] = WStringToUtf8(FormatWString(L"%.2lfKb/s", speed / 1024));
    params["install_rate"] =
        m_labelPercent != nullptr ? WStringToUtf8(std::wstring(m_labelPercent->GetText().c_str())) : std::string();
    // The remaining seconds are rounded to whole numbers: 12.6 becomes "13".
    params["time_remain"] = WStringToUtf8(FormatWString(L"%.0lf", m_downloader.GetRemainSeconds()));
    params["cost"] = Json::Int64(CurrentTimeMs() - m_startTimeMs);
    PostMainEvent(true, L"launcher_mainInterface.gameDownload_detail.api", CompactJson(params));
}
