#include "MainWindowFixture.h"

#include "CWorkerRegistry.h"
#include "LauncherEvents.h"
#include "events/CCountData.h"
#include "LauncherResource.h"
#include "LauncherSettings.h"
#include "Logger.h"
#include "resource/CResourceRegistry.h"

#include <WinModule.h>

namespace {
constexpr DWORD kThreadWaitMs = 10000;
}

testsupport::CEventCollector& CMainWindowTest::SharedCollector()
{
    // Never destroyed: the reporter may still post to it while the process ends.
    static testsupport::CEventCollector* collector = [] {
        auto* started = new testsupport::CEventCollector();
        started->Start();
        return started;
    }();
    return *collector;
}

void CMainWindowTest::SetUp()
{
    m_collector.Reset();
    m_folder = std::make_unique<CLauncherFolder>(m_box.Root(), "launcher");
    m_folder->WriteSettings(&m_collector);
    Win32SetModulePath(m_folder->WindowsProgram());
    TakeLauncherFolderAfresh();
    InitLog();
    ApplyLauncherSettings();
    m_driver = std::make_unique<CUITestDriver>();
    InitResource();
    CResourceRegistry::GetInstance()->LoadLanguage(GetCurrLanguageValue());
}

void CMainWindowTest::TearDown()
{
    Reset();
}

HWND CMainWindowTest::Open()
{
    if (!m_driver) m_driver = std::make_unique<CUITestDriver>();
    CGameLauncherWnd* window = Window();
    window->m_startTimeMs = CurrentTimeMs();
    window->m_checkOnInit = m_checkOnInit;
    HWND hwnd = window->Create(nullptr, L"Korvath Reign", WS_VISIBLE | WS_OVERLAPPEDWINDOW, WS_EX_WINDOWEDGE);
    m_driver->PumpUntilIdle();
    return hwnd;
}

void CMainWindowTest::Reset()
{
    // As the launcher's shutdown does: the window's workers are told to stop and waited
    // for before the window object they use goes; its event posts end before the next
    // test (or the process) does.
    CGameLauncherWnd* window = Window();
    window->m_checkStop = true;
    window->m_downloadPaused = 1;
    window->m_md5.SetStop(true);
    window->m_hashStop = true;
    window->m_unpackCancel = 1;
    CWorkerRegistry::Instance().WaitForAll(kThreadWaitMs);
    CGameLauncherWnd::DeleteInstance();
    m_driver.reset();
    CCountData::GetInstance()->WaitForThreads(kThreadWaitMs);
}
