#pragma once
#include <CUITestDriver.h>
#include <Sandbox.h>
#include <gtest/gtest.h>

#include <memory>

#include "CLauncherRun.h"
#include "LauncherTestKit.h"

// The launcher's run in this test process, on the test's thread: its program folder
// is a launcher folder of the sandbox ("first"), its events go to a loopback collector,
// and the test driver pumps in place of the message loop. The run sets process-wide
// state (the log, the settings, the event reporter), which each case takes afresh from
// its own folder (TakeLauncherFolderAfresh, InitLog).
class CInProcessLauncherTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Start-up as the entry runs it; false when the run ended there.
    bool Start();
    // The main window's handle (null before Start).
    HWND MainWindow() const;
    // Asks the main window to close as the tray's exit does and pumps until the loop would end.
    void Close();
    // The shutdown after the loop.
    void ShutDown();

    CSandbox m_box;
    testsupport::CEventCollector m_collector;
    std::unique_ptr<CLauncherFolder> m_folder;
    std::unique_ptr<CUITestDriver> m_driver;
    std::unique_ptr<CLauncherRun> m_run;
    bool m_started = false;
    bool m_shutDown = false;
};
