#include "InProcessLauncher.h"

#include "main/CGameLauncherWnd.h"

#include "CWorkerRegistry.h"
#include "resource/CResourceRegistry.h"
#include "resource/CSkinSource.h"
#include "runtime/CGameCilentRuntime.h"

#include <WinModule.h>

void CInProcessLauncherTest::SetUp()
{
    m_collector.Start();
    m_folder = std::make_unique<CLauncherFolder>(m_box.Root(), "first");
    m_folder->WriteSettings(&m_collector);
    // Before anything asks for the program's folder: the run takes it as its own.
    Win32SetModulePath(m_folder->WindowsProgram());
    TakeLauncherFolderAfresh();
    // The run loads the runtime settings from this folder's profile, and its skin and texts.
    CGameCilentRuntime::ResetInstance();
    CSkinSource::Instance().ClearArchive();
    CResourceRegistry::GetInstance()->ResetResourceMap();
    m_driver = std::make_unique<CUITestDriver>();
    m_run = std::make_unique<CLauncherRun>(nullptr);
}

void CInProcessLauncherTest::TearDown()
{
    if (m_started && !m_shutDown) {
        Close();
        ShutDown();
    }
    // A shutdown that left the window object for a worker: the case has let the worker go,
    // and the next run gets a window object of its own.
    CWorkerRegistry::Instance().WaitForAll(10000);
    CGameLauncherWnd::DeleteInstance();
    m_driver.reset();
}

bool CInProcessLauncherTest::Start()
{
    m_started = m_run->Start();
    m_driver->PumpUntilIdle();
    return m_started;
}

HWND CInProcessLauncherTest::MainWindow() const
{
    return CGameLauncherWnd::GetInstance()->GetHWND();
}

void CInProcessLauncherTest::Close()
{
    HWND window = MainWindow();
    if (window != nullptr && IsWindow(window)) m_driver->PostAndPump(window, WM_CLOSE);
    EXPECT_TRUE(m_driver->QuitReceived());
}

void CInProcessLauncherTest::ShutDown()
{
    m_shutDown = true;
    m_run->Shutdown();
}
