/*
 * Checks ShellExecuteW and ShellExecuteExW. Web addresses go to a browser hook, programs on the
 * sandbox's C: drive run with split parameters in a given folder, and explorer.exe opens a single
 * existing folder only. The fixture installs a hook that records URLs instead of opening them. It
 * also plants kRecorder, a shell script that writes its arguments and working folder to ran.txt
 * beside itself, so tests wait for that file and compare it. Following the Win32 convention, a
 * result above 32 means success, and SE_ERR_* codes report failure.
 */
#include <Sandbox.h>
#include <Win32.h>
#include <WinShellExecute.h>
#include <WinUtf8.h>
#include <gtest/gtest.h>
#include <chrono>
#include <cstdlib>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace {

// The script writes to a .part file and then renames it, so WaitFor never reads a half-written
// ran.txt; it writes each argument on its own line in brackets, then the cwd= line.
const char kRecorder[] =
    "#!/bin/sh\nout=\"$(dirname \"$0\")/ran.txt\"\n"
    "for a in \"$@\"; do echo \"[$a]\"; done > \"$out.part\"\necho \"cwd=$(pwd)\" >> \"$out.part\"\n"
    "mv \"$out.part\" \"$out\"\n";

std::string WaitFor(const CSandbox& box, const std::wstring& path)
{
    // Polls up to 1000 times at 10 ms, about ten seconds, then reads whatever is there.
    for (int i = 0; i < 1000 && !box.Exists(path); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return box.ReadFile(path);
}

intptr_t Code(HINSTANCE result)
{
    // The HINSTANCE result carries a status code, so it is compared as an integer.
    return reinterpret_cast<intptr_t>(result);
}

class WinShellExecuteTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The hook returns true so the call reports the URL as opened.
        Win32SetBrowserHook([this](const std::wstring& url) {
            m_opened.push_back(url);
            return true;
        });
        m_box.WriteFile(L"C:\\Tools\\recorder", kRecorder);
        // The executable bit lets the layer run the script; C:\Tools maps to Root()/c/Tools.
        chmod((m_box.Root() + "/c/Tools/recorder").c_str(), 0755);
        m_box.MakeDir(L"C:\\Work");
    }
    void TearDown() override { Win32SetBrowserHook(nullptr); }
    CSandbox m_box;
    std::vector<std::wstring> m_opened;
};

} // namespace

TEST_F(WinShellExecuteTest, WebAddressesGoToTheBrowserOtherSchemesNowhere)
{
    EXPECT_GT(Code(ShellExecuteW(nullptr, L"open", L"https://a.test/x", nullptr, nullptr, SW_SHOWNORMAL)), 32);
    // The scheme matches without regard to case, and a null verb acts as open.
    EXPECT_GT(Code(ShellExecuteW(nullptr, nullptr, L"Http://b.test", nullptr, nullptr, SW_SHOWNORMAL)), 32);
    // Other schemes fail with no association and never reach the hook.
    for (const wchar_t* other : {L"file:///etc/passwd", L"javascript:x", L"mailto:a@b.test", L"ms-settings:x"})
        EXPECT_EQ(SE_ERR_NOASSOC, Code(ShellExecuteW(nullptr, L"open", other, nullptr, nullptr, SW_SHOWNORMAL)));
    // The runas verb is refused even for a web address.
    EXPECT_EQ(SE_ERR_NOASSOC, Code(ShellExecuteW(nullptr, L"runas", L"https://c.test", nullptr, nullptr, 1)));
    EXPECT_EQ((std::vector<std::wstring>{L"https://a.test/x", L"Http://b.test"}), m_opened);
}

TEST_F(WinShellExecuteTest, ProgramRunsWithItsParametersInItsFolder)
{
    // The call names recorder.exe and the file planted is recorder, so the name is resolved
    // without the extension. The quoted "a b" stays one argument.
    EXPECT_GT(Code(ShellExecuteW(nullptr, L"open", L"C:\\Tools\\recorder.exe", L"/S=update \"a b\"", L"C:\\Work",
                                 SW_SHOWNORMAL)),
              32);
    EXPECT_EQ("[/S=update]\n[a b]\ncwd=" + m_box.Root() + "/c/Work\n", WaitFor(m_box, L"C:\\Tools\\ran.txt"));
}

TEST_F(WinShellExecuteTest, MissingAndNonProgramFilesFail)
{
    EXPECT_EQ(SE_ERR_FNF, Code(ShellExecuteW(nullptr, L"open", L"C:\\Tools\\none.exe", nullptr, nullptr, 1)));
    // The name iexplore is not found; it is not redirected to the browser.
    EXPECT_EQ(SE_ERR_FNF, Code(ShellExecuteW(nullptr, L"open", L"iexplore", L"https://a.test", nullptr, 1)));
    EXPECT_EQ(SE_ERR_FNF, Code(ShellExecuteW(nullptr, L"open", L"", nullptr, nullptr, 1)));
    m_box.WriteFile(L"C:\\Tools\\readme.txt", "text");
    // An existing file that is not a program, and a folder, both give no association.
    EXPECT_EQ(SE_ERR_NOASSOC, Code(ShellExecuteW(nullptr, L"open", L"C:\\Tools\\readme.txt", nullptr, nullptr, 1)));
    EXPECT_EQ(SE_ERR_NOASSOC, Code(ShellExecuteW(nullptr, L"open", L"C:\\Tools", nullptr, nullptr, 1)));
}

TEST_F(WinShellExecuteTest, ExtendedCallHandsBackAProcessThatCanBeWaitedFor)
{
    SHELLEXECUTEINFOW info = {};
    info.cbSize = sizeof(info);
    // With this flag the call hands back a process handle, which the test must close.
    info.fMask = SEE_MASK_NOCLOSEPROCESS;
    info.lpVerb = L"open";
    info.lpFile = L"C:\\Tools\\recorder";
    // The double blank between arguments yields no empty argument.
    info.lpParameters = L"--dump_path AB  --oss_key CD";
    info.nShow = SW_HIDE;
    ASSERT_TRUE(ShellExecuteExW(&info));
    EXPECT_GT(Code(info.hInstApp), 32);
    ASSERT_NE(nullptr, info.hProcess);
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(info.hProcess, 10000));
    CloseHandle(info.hProcess);
    EXPECT_EQ(0u, WaitFor(m_box, L"C:\\Tools\\ran.txt").find("[--dump_path]\n[AB]\n[--oss_key]\n[CD]\n"));

    info.lpFile = L"C:\\Tools\\none";
    // On failure hInstApp holds the error, and hProcess is null.
    EXPECT_FALSE(ShellExecuteExW(&info));
    EXPECT_EQ(SE_ERR_FNF, Code(info.hInstApp));
    EXPECT_EQ(nullptr, info.hProcess);
    // A cbSize that does not match the structure makes the call fail.
    info.cbSize = 4;
    EXPECT_FALSE(ShellExecuteExW(&info));
}

TEST_F(WinShellExecuteTest, TheFileManagerGetsOneExistingFolderAndNothingElse)
{
    // The user's opener (xdg-open on the PATH) receives the folder as its one argument.
    m_box.WriteFile(L"C:\\Bin\\xdg-open", kRecorder);
    chmod((m_box.Root() + "/c/Bin/xdg-open").c_str(), 0755);
    const char* oldPath = std::getenv("PATH");
    const std::string savedPath = oldPath ? oldPath : "";
    // The sandbox Bin folder goes first on PATH so the stub opener is found; PATH is restored once
    // the opener has run.
    setenv("PATH", (m_box.Root() + "/c/Bin:" + savedPath).c_str(), 1);
    m_box.MakeDir(L"C:\\Games\\QARTEX Game");
    // As the settings dialog hands it over: the install path, blanks and all, unquoted.
    EXPECT_GT(Code(ShellExecuteW(nullptr, L"open", L"explorer.exe", L"C:\\Games\\QARTEX Game\\", nullptr, 1)), 32);
    const std::string ran = WaitFor(m_box, L"C:\\Bin\\ran.txt");
    // Only the argument line is compared; the working folder is not checked.
    EXPECT_EQ("[" + m_box.Root() + "/c/Games/QARTEX Game/]\ncwd=", ran.substr(0, ran.find('=') + 1));
    setenv("PATH", savedPath.c_str(), 1);

    std::vector<std::string> shown;
    // From here the folder hook takes the path instead of an opener.
    Win32SetFolderHook([&shown](const std::string& folder) {
        shown.push_back(folder);
        return true;
    });
    m_box.WriteFile(L"C:\\Games\\notes.txt", "text");
    struct Case {
        const wchar_t* file;
        const wchar_t* parameters;
        intptr_t code; // 42: shown
    } cases[] = {
        {L"EXPLORER", L"\"C:\\Work\"", 42},
        {L"explorer.exe", L"C:\\Missing", SE_ERR_FNF},
        {L"explorer.exe", L"C:\\Games\\notes.txt", SE_ERR_NOASSOC},
        {L"explorer.exe", L"/select,C:\\Work", SE_ERR_NOASSOC},
        {L"explorer.exe", L"C:\\Work,C:\\Games", SE_ERR_NOASSOC},
        {L"explorer.exe", L"C:\\Work C:\\Games", SE_ERR_FNF},
        {L"explorer.exe", nullptr, SE_ERR_NOASSOC},
        {L"explorer.exe", L"relative", SE_ERR_FNF},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.code, Code(ShellExecuteW(nullptr, L"open", c.file, c.parameters, nullptr, 1)))
            << (c.parameters ? Win32ToUtf8(c.parameters) : "(none)");
    }
    Win32SetFolderHook(nullptr);
    // Of all the cases, only the quoted existing folder reached the hook.
    EXPECT_EQ((std::vector<std::string>{m_box.Root() + "/c/Work"}), shown);
}
