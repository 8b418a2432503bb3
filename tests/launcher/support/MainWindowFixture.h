#pragma once
#include <CUITestDriver.h>
#include <Sandbox.h>
#include <gtest/gtest.h>

#include <memory>

#include "LauncherTestKit.h"
#include "main/CGameLauncherWnd.h"

// The main window on the test's thread, built from the shipped skin, in a launcher
// folder of the sandbox whose events go to a loopback collector. Reopen gives a new
// window and driver in the same process.
class CMainWindowTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Creates and initialises the main window as the start-up does; its handle.
    HWND Open();
    // Drops the window object and the driver, for a further Open.
    void Reset();
    CGameLauncherWnd* Window() const { return CGameLauncherWnd::GetInstance(); }

    // Whether the window starts its version check in InitWindow, as the program does;
    // off for tests that drive the check (and its failure pop-up) themselves.
    bool m_checkOnInit = false;
    CSandbox m_box;
    // One collector for all the tests of the process: the event reporter, a process-wide
    // object, keeps the address of the collector that its first post went to.
    static testsupport::CEventCollector& SharedCollector();
    testsupport::CEventCollector& m_collector = SharedCollector();
    std::unique_ptr<CLauncherFolder> m_folder;
    std::unique_ptr<CUITestDriver> m_driver;
};
