#include "GameData.h"
#include "LifecycleTestKit.h"
#include "MainWindowProbe.h"
#include "PackageTestKit.h"
#include "StringUtil.h"
#include "runtime/CGameCilentRuntime.h"
#include "runtime/FileMd5Item.h"

#include <functional>

using namespace DuiLib;

// Results of a check that a newer check replaced reach the window in a forced order: the
// hand-over timer, the local hashing's message and the unpack's success. None of them may
// change the install on the disk on the newer check's emptied answer.

namespace {

const wchar_t kStaleInstall[] = L"D:\\Games\\QARTEX Game\\";
const wchar_t kVersionFile[] = L"D:\\Games\\QARTEX Game\\QARTEX_config.ini";
const wchar_t kExe[] = L"D:\\Games\\QARTEX Game\\Korvath.exe";
const wchar_t kStalePackage[] = L"D:\\Games\\QARTEX Game\\QARTEX_2.0.0.7z";

class MainWindowStaleResultTest : public CMainWindowStateTest {
protected:
    void SetUp() override
    {
        CMainWindowStateTest::SetUp();
        CGameCilentRuntime* runtime = CGameCilentRuntime::GetInstance();
        runtime->m_gameSavePath = kStaleInstall;
        runtime->m_reserveGameSwitch = 0;
    }
    void TearDown() override
    {
        if (m_driver) EXPECT_TRUE(FinishWorkers(*m_driver));
        CMainWindowStateTest::TearDown();
    }

    // An installed, up-to-date game 2.0.0 with its records, and the window on its answer.
    HWND OpenInstalled()
    {
        m_box.WriteFile(kVersionFile, "[GAME]\r\ngameversion=2.0.0\r\n");
        m_box.WriteFile(kExe, "#!/bin/sh\nexit 0\n");
        WriteFileMd5List(GetFileMd5ListPath(L"2.0.0"), {FileMd5Item{"https://cdn/p.7z", "AB", "p"}});
        CGameCilentRuntime::GetInstance()->m_gameVersion = L"2.0.0";
        HWND main = Open();
        CGameLauncherWnd* w = Window();
        w->m_gameInfo.game_version = "2.0.0";
        w->m_gameInfo.game_exe = "Korvath.exe";
        w->m_gameInfo.package_url = lifecycletest::Https(lifecycletest::kFilesHost, "/packages/QARTEX_2.0.0.7z");
        w->m_gameInfo.package_md5 = "00";
        w->m_package = ChooseGamePackage(w->m_gameInfo, L"2.0.0");
        return main;
    }

    // A new check begins: it numbers itself and empties the road of the one before. Its
    // version check fails on the fixture's refused service, whose pop-up is answered.
    void BeginNewCheck(int failures = 1)
    {
        for (int i = 0; i < failures; ++i) m_driver->AnswerNextModalWithClick(L"btnCancel");
        Window()->InitGameConfig();
    }

    void ExpectInstallUntouched()
    {
        EXPECT_TRUE(m_box.Exists(kVersionFile));
        EXPECT_TRUE(m_box.Exists(GetFileMd5ListPath(L"2.0.0")));
        EXPECT_EQ(L"2.0.0", CGameCilentRuntime::GetInstance()->m_gameVersion);
        EXPECT_NE(std::vector<std::wstring>{L"btn_download"}, ShownMainButtons(*m_driver, Window()->GetHWND()));
    }
};

} // namespace

// The game data of the first check armed the hand-over; a second check begins before it
// fires.
TEST_F(MainWindowStaleResultTest, HandOverTimerOfAnOutdatedCheckDecidesNothing)
{
    OpenInstalled();
    CGameLauncherWnd* w = Window();
    w->ArmTimer(TIMER_GAME_INFO_READY, kGameInfoReadyPeriodMs);
    BeginNewCheck();
    CCustomMessageLog log(w->GetPaintManager());
    m_driver->Advance(USER_TIMER_MINIMUM);
    EXPECT_TRUE(FinishWorkers(*m_driver));
    EXPECT_EQ(0, log.Count(WM_LOCAL_MD5_READY));
    ExpectInstallUntouched();
}

// The local hashing of the first check has posted its message; a second check begins
// before the window handles it.
TEST_F(MainWindowStaleResultTest, LocalHashOfAnOutdatedCheckDecidesNothing)
{
    HWND main = OpenInstalled();
    ::PostMessageW(main, WM_LOCAL_MD5_READY, 0, 0); // of the check before the new one
    BeginNewCheck();
    EXPECT_TRUE(FinishWorkers(*m_driver));
    ExpectInstallUntouched();
}

// The unpack of the first check ends after a second check began (and emptied the answer):
// the game is recorded as the version it was unpacked for, and a new check decides.
TEST_F(MainWindowStaleResultTest, UnpackThatEndsAfterANewCheckKeepsItsVersion)
{
    const std::string source = m_box.Root() + "/source";
    packagetest::MakeGameTree(source, 64);
    packagetest::PackTree(source, m_box.LinuxPath(kStalePackage));
    CGameCilentRuntime::GetInstance()->m_gameVersion.clear();
    HWND main = Open();
    CGameLauncherWnd* w = Window();
    w->m_gameInfo.game_version = "2.0.0";
    w->m_gameInfo.game_exe = "Korvath.exe";
    w->m_gameInfo.package_url = lifecycletest::Https(lifecycletest::kFilesHost, "/packages/QARTEX_2.0.0.7z");
    w->m_package = ChooseGamePackage(w->m_gameInfo, L"");
    w->m_unpackQueue = {kStalePackage};
    w->m_packageCount = 1;
    CCustomMessageLog log(w->GetPaintManager());
    w->UncompressGame();
    BeginNewCheck(2); // and the one the unpack's end asks for
    EXPECT_TRUE(FinishWorkers(*m_driver));
    EXPECT_TRUE(FinishWorkers(*m_driver));

    EXPECT_EQ(L"2.0.0", CGameCilentRuntime::GetInstance()->m_gameVersion);
    const std::string config = m_box.ReadFile(kVersionFile);
    EXPECT_NE(std::string::npos, config.find("gameversion=2.0.0")) << config;
    EXPECT_TRUE(m_box.Exists(GetFileMd5ListPath(L"2.0.0")));
    EXPECT_FALSE(m_box.Exists(kStalePackage));
    EXPECT_EQ(1, log.Count(WM_INIT_GAME_CONFIG));
    EXPECT_TRUE(IsWindow(main));
}
