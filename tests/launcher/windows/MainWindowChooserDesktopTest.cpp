#include <CListUI.h>
#include <UiDesktopFixture.h>
#include <UiPresenter.h>
#include <UiRecorders.h>

#include "MainWindowProbe.h"
#include "PathText.h"
#include "registry/CRegistry.h"
#include "runtime/CGameCilentRuntime.h"

#include <atomic>
#include <spawn.h>
#include <thread>

extern char** environ;

using namespace DuiLib;

// Choose Path on the real main window of a private X server opens the folder chooser,
// worked with the desktop's own mouse and keys (xdotool).
namespace {

class MainWindowChooserDesktopTest : public CMainWindowStateTest, protected CUiDesktopSession {
protected:
    void SetUp() override
    {
        std::string missing = MissingTool();
        if (!missing.empty()) GTEST_SKIP() << missing << " is not installed (scripts/deps installs it)";
        m_started = true;
        CMainWindowStateTest::SetUp();
        CGameCilentRuntime::GetInstance()->m_gameSavePath.clear();
        // After the driver, which keeps its windows headless while it lives: these are real.
        ASSERT_TRUE(StartDesktop(1600, 900));
    }
    void TearDown() override
    {
        if (!m_started) return;
        CMainWindowStateTest::TearDown();
        StopDesktop();
    }

    // The screen point of the middle of control in hwnd.
    static POINT Middle(HWND hwnd, CControlUI* control)
    {
        const RECT rc = control->GetPos();
        RECT wr;
        GetWindowRect(hwnd, &wr);
        return POINT{wr.left + (rc.left + rc.right) / 2, wr.top + (rc.top + rc.bottom) / 2};
    }
    POINT Middle(HWND hwnd, const wchar_t* name) { return Middle(hwnd, m_driver->Find(hwnd, name)); }
    bool ClickAt(POINT p) { return CUiDesktopSession::ClickAt(p.x, p.y); }
    CControlUI* Folder(HWND chooser, const std::wstring& name)
    {
        auto* list = static_cast<CListUI*>(m_driver->Find(chooser, L"lstFolders")->GetInterface(L"List"));
        for (int i = 0; i < list->GetCount(); ++i) {
            if (list->GetItemAt(i)->GetText() == name) return list->GetItemAt(i);
        }
        return nullptr;
    }
    // The shell words that move the mouse onto p (from beside it, so that the synchronous
    // move sees a motion) and then do what follows.
    static std::string MoveTo(POINT p)
    {
        return "xdotool mousemove " + std::to_string(p.x + 1) + " " + std::to_string(p.y) +
               " && xdotool mousemove --sync " + std::to_string(p.x) + " " + std::to_string(p.y);
    }
    // Runs command in a shell of its own: the chooser's modal loop must keep running.
    void Spawn(const std::string& command)
    {
        const char* argv[] = {"sh", "-c", command.c_str(), nullptr};
        m_script = -1;
        posix_spawnp(&m_script, "sh", nullptr, nullptr, const_cast<char**>(argv), environ);
    }
    // True once the last script has ended (with success, else the test fails).
    bool ScriptDone()
    {
        int code = -1;
        if (m_script > 0 && !Finished(m_script, &code)) return false;
        if (m_script > 0) EXPECT_EQ(0, code) << "a script of xdotool failed";
        m_script = -1;
        return true;
    }

    bool m_started = false;
    pid_t m_script = -1;
};

} // namespace

TEST_F(MainWindowChooserDesktopTest, ChoosePathOpensTheChooserAndItsFolderBecomesTheInstallFolder)
{
    for (const wchar_t* folder : {L"D:\\Games\\Alpha\\Deep", L"D:\\Games\\Beta", L"D:\\Typed Folder\\QARTEX Game"})
        m_box.MakeDir(folder);
    const std::wstring d = Win32FromUtf8(m_box.Root()) + L"/d";
    HWND main = Open();
    CGameLauncherWnd* w = Window();
    ASSERT_TRUE(PumpUntil([&] { return UiPresenterStats(main).paints > 0; }));
    w->m_gameInfo.game_version = "2.0.0";
    w->m_gameInfo.game_exe = "bin\\Korvath.exe";
    w->m_gameInfo.package_uncompress_size = "";
    SetPathText(w->m_gamePathEdit, L"D:\\Games\\QARTEX Game\\");
    w->m_choosePathHL->SetVisible(true);
    w->m_labStep->SetVisible(false);
    int paints = UiPresenterStats(main).paints;
    ASSERT_TRUE(PumpUntil([&] { return UiPresenterStats(main).paints > paints; }));
    EXPECT_EQ(d + L"/Games/QARTEX Game/", std::wstring(w->m_gamePathEdit->GetText()));

    // One answer for both choosers: each step runs a script and waits for it.
    int step = 0;
    HWND first = nullptr, second = nullptr;
    std::vector<std::wstring> shownPaths;
    bool ownerDisabled = false;
    m_driver->AnswerNextModal([&](HWND chooser) {
        if (UiPresenterStats(chooser).paints == 0 || !ScriptDone()) return false;
        const std::string id = std::to_string(UiPresentedNativeWindow(chooser));
        if (step == 0) {
            // Opened at the candidate's folder that exists; the Alpha folder is opened by a
            // double click.
            first = chooser;
            ownerDisabled = !IsWindowEnabled(main);
            shownPaths.push_back(m_driver->Find(chooser, L"edtPath")->GetText());
            CControlUI* alpha = Folder(chooser, L"Alpha");
            EXPECT_NE(nullptr, Folder(chooser, L"Beta"));
            if (alpha == nullptr) return false;
            Spawn(MoveTo(Middle(chooser, alpha)) + " && xdotool click --repeat 2 --delay 80 1");
            step = 1;
        } else if (step == 1) {
            // In Alpha: Deep is picked with a click, and OK takes it.
            CControlUI* deep = Folder(chooser, L"Deep");
            if (deep == nullptr) return false;
            shownPaths.push_back(m_driver->Find(chooser, L"edtPath")->GetText());
            Spawn(MoveTo(Middle(chooser, deep)) + " && xdotool click 1 && " + MoveTo(Middle(chooser, L"btnOk")) +
                  " && xdotool click 1");
            step = 2;
        } else if (step == 2 && chooser != first) {
            // The second chooser: a Linux path typed into the path, and Return.
            second = chooser;
            shownPaths.push_back(m_driver->Find(chooser, L"edtPath")->GetText());
            Spawn(MoveTo(Middle(chooser, L"edtPath")) + " && xdotool click 1 && xdotool windowfocus --sync " + id +
                  " && xdotool type --delay 20 '" + Win32ToUtf8(d) + "/Typed Folder' && xdotool key Return" +
                  " && sleep 0.3 && xdotool key Return");
            step = 3;
        }
        return false;
    });
    CLoopWaker waker(main);
    ASSERT_TRUE(ClickAt(Middle(main, L"btn_choosePath")));
    ASSERT_TRUE(PumpUntil([&] { return step == 2 && !IsWindow(first) && ScriptDone(); }, 20000));
    EXPECT_TRUE(ownerDisabled) << "the chooser is modal over the main window";
    EXPECT_TRUE(IsWindowEnabled(main));
    EXPECT_EQ(d + L"/Games/Alpha/Deep/QARTEX Game/", std::wstring(w->m_gamePathEdit->GetText()));

    ASSERT_TRUE(ClickAt(Middle(main, L"btn_choosePath")));
    ASSERT_TRUE(PumpUntil([&] { return step == 3 && !IsWindow(second) && ScriptDone(); }, 20000));
    waker.Stop();
    ASSERT_EQ(3u, shownPaths.size());
    EXPECT_EQ(d + L"/Games", shownPaths[0]);
    EXPECT_EQ(d + L"/Games/Alpha", shownPaths[1]);
    EXPECT_EQ(d + L"/Games/Alpha/Deep", shownPaths[2]);
    EXPECT_EQ(d + L"/Typed Folder/QARTEX Game/", std::wstring(w->m_gamePathEdit->GetText()));

    // Confirmed, the system keeps the Windows form: a game of another version is there,
    // so the update is offered and nothing downloads.
    CGameCilentRuntime* runtime = CGameCilentRuntime::GetInstance();
    runtime->WriteGameVersionFile(CGameCilentRuntime::GameVersionFilePath(L"D:\\Typed Folder\\QARTEX Game\\"),
                                  L"1.0.0");
    w->OnChoosePathOKBtnClick();
    EXPECT_EQ(L"D:\\Typed Folder\\QARTEX Game\\", runtime->m_gameSavePath);
    EXPECT_EQ(L"1.0.0", runtime->m_gameVersion);
    EXPECT_TRUE(m_folder->LogHas("选择游戏安装路径：D:\\Typed Folder\\QARTEX Game\\"));
    EXPECT_TRUE(m_driver->UnansweredModals().empty());
}
