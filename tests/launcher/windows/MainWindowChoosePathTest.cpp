/*
 * Checks the main window's install-path row: the folder picker behind Choose Path, and the
 * confirmation that checks free space on the chosen drive and saves the folder. The folder goes to
 * the runtime, the registry and the config file before a download starts or a game already in the
 * folder is picked up. OpenUnsaved puts the window in its before-first-download state with a
 * candidate and a package size. Confirm calls OnChoosePathOKBtnClick and answers the pop-up that
 * follows. Each case ends by resetting the window, runtime fields, registry values and created
 * folders so the next case starts from the same state.
 */
#include "MainWindowProbe.h"
#include "PathText.h"
#include "StringUtil.h"
#include "config/CConfigFile.h"
#include "registry/CRegistry.h"
#include "runtime/CGameCilentRuntime.h"

#include <ShellUi.h>
#include <WinRegistry.h>
#include <WinSystem.h>

#include <cstdio>
#include <filesystem>
#include <optional>

using namespace DuiLib;

namespace {

const wchar_t kKey[] = L"SOFTWARE\\QARTEX";
const wchar_t kCandidate[] = L"D:\\Games\\QARTEX Game\\";
// Bytes in one mebibyte, 1024 * 1024.
const long long kMiB = 1048576;

// nullopt whenever ReadString fails, such as for an absent value, so tests can tell a missing
// value from an empty one.
std::optional<std::wstring> RegistryValue(const wchar_t* name)
{
    std::wstring value;
    if (CRegistry().ReadString(kKey, name, value) != ERROR_SUCCESS) return std::nullopt;
    return value;
}

// Removes both path values under HKEY_CURRENT_USER; returns without doing anything if the key
// cannot be opened.
void ForgetRegistryValues()
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, kKey, 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS) return;
    RegDeleteValueW(key, L"GameInstallPath");
    RegDeleteValueW(key, L"GameEXEPath");
    RegCloseKey(key);
}

class MainWindowChoosePathTest : public CMainWindowStateTest {
protected:
    void SetUp() override
    {
        CMainWindowStateTest::SetUp();
        // The process-wide runtime keeps its fields across windows, so the saved path, installed
        // version and reservation are cleared before each test.
        CGameCilentRuntime* runtime = CGameCilentRuntime::GetInstance();
        runtime->m_gameSavePath.clear();
        runtime->m_gameVersion.clear();
        runtime->m_reserveGameSwitch = 0;
        ForgetRegistryValues();
    }
    void TearDown() override
    {
        // Undoes the D: free-space figure that the free-space cases set, before the base teardown
        // runs.
        Win32SetDiskFreeSpaceOverride(L"D:", -1);
        CMainWindowStateTest::TearDown();
    }

    // The main window before the first download: the answer, the path row with candidate.
    HWND OpenUnsaved(const std::wstring& candidate, const std::string& uncompressedSize)
    {
        // Gives the window a 2.0.0 answer with bin/Korvath.exe and the size string (empty means no
        // size in the answer), shows the path row and hides the step label.
        HWND main = Open();
        CGameLauncherWnd* w = Window();
        w->m_gameInfo.game_version = "2.0.0";
        w->m_gameInfo.game_exe = "bin/Korvath.exe";
        w->m_gameInfo.package_uncompress_size = uncompressedSize;
        w->m_gamePathEdit->SetText(candidate.c_str());
        w->m_choosePathHL->SetVisible(true);
        w->m_labStep->SetVisible(false);
        return main;
    }

    // Confirms the candidate as the download click does and answers the pop-up that
    // follows with OK (every confirmation here raises one); its message line.
    std::wstring Confirm()
    {
        // Stays empty if no pop-up appears.
        std::wstring message;
        m_driver->AnswerNextModal([&](HWND popup) {
            message = ControlLine(*m_driver, popup, L"lbMsg");
            return m_driver->Click(popup, L"btnOk");
        });
        Window()->OnChoosePathOKBtnClick();
        m_driver->PumpUntilIdle();
        return message;
    }
};

const wchar_t kQueueEmpty[] =
    L"Label name=\"lbMsg\" text=\"Download queue is empty. Please check data integrity and restart the client\"";

} // namespace

TEST_F(MainWindowChoosePathTest, PickerPutsTheGameFolderBelowTheChosenFolder)
{
    struct Case {
        const wchar_t* answer; // "" cancels
        const wchar_t* candidate;
    } cases[] = {
        {L"D:\\", L"D:\\QARTEX Game\\"},
        {L"D:\\Games", L"D:\\Games\\QARTEX Game\\"},
        {L"D:\\Games\\", L"D:\\Games\\QARTEX Game\\"},
        {L"C:\\Program Files\\Tolvy", L"C:\\Program Files\\Tolvy\\QARTEX Game\\"},
        {L"", L"C:\\launcher\\QARTEX Game\\"}, // a cancel changes nothing
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Narrow(c.answer));
        HWND main = OpenUnsaved(L"C:\\launcher\\QARTEX Game\\", "");
        m_driver->AnswerNextFolderPicker(c.answer);
        ASSERT_TRUE(m_driver->Click(main, L"btn_choosePath")) << Narrow(m_driver->LastError());
        // The edit shows the candidate in the desktop's form and gives back the Windows form.
        EXPECT_EQ(c.candidate, GetPathText(Window()->m_gamePathEdit));
        // Only a real choice changes the edit, whose shown text is the display form with no
        // backslash in it.
        if (*c.answer != L'\0') {
            const std::wstring shown = Window()->m_gamePathEdit->GetText();
            EXPECT_EQ(Win32PathForDisplay(c.candidate), shown);
            EXPECT_EQ(std::wstring::npos, shown.find(L'\\'));
        }
        const std::vector<UiFolderPickerRequest> asked = m_driver->FolderPickerRequests();
        ASSERT_EQ(1u, asked.size());
        EXPECT_EQ(main, asked[0].owner);
        EXPECT_EQ(L"Choose Path", asked[0].title);
        // The picker is asked for file-system folders only.
        EXPECT_EQ(static_cast<UINT>(BIF_RETURNONLYFSDIRS), asked[0].flags);
        // The picker opens on the current candidate.
        EXPECT_EQ(L"C:\\launcher\\QARTEX Game\\", asked[0].initialSelection);
        // The choice is logged only when a folder was picked, not on cancel.
        EXPECT_EQ(*c.answer != L'\0', m_folder->LogHas("选择游戏安装路径：" + Narrow(c.candidate)));
        // Choosing is not confirming: nothing is saved yet.
        EXPECT_TRUE(CGameCilentRuntime::GetInstance()->m_gameSavePath.empty());
        EXPECT_FALSE(RegistryValue(L"GameInstallPath").has_value());
        Reset();
    }
}

TEST_F(MainWindowChoosePathTest, FreeSpaceOfTheChosenDriveDecidesWhetherTheFolderIsSaved)
{
    struct Case {
        const char* what;
        long long freeBytes;
        std::string needed; // package_uncompress_size
        bool saved;
        const wchar_t* refusal; // the pop-up's text when refused
    } cases[] = {
        {"no size in the answer: no check", 0, "", true, nullptr},
        {"nothing needed", 0, "0", true, nullptr},
        {"exactly as much free as needed", 300 * kMiB, std::to_string(300 * kMiB), true, nullptr},
        {"one byte more than free", 300 * kMiB, std::to_string(300 * kMiB + 1), false,
         L"Insufficient space. Please free up enough disk space and try again. Required: 300.0 MB."},
        // Free space counts whole megabytes: the part of one left over does not help.
        {"free space's odd bytes do not count", 2 * kMiB + 4000, std::to_string(2 * kMiB + 1), false,
         L"Insufficient space. Please free up enough disk space and try again. Required: 2.0 MB."},
        {"much more needed", 10 * kMiB, std::to_string(1536 * kMiB), false,
         L"Insufficient space. Please free up enough disk space and try again. Required: 1536.0 MB."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The drive folder must exist for the candidate below it to be made.
        m_box.MakeDir(L"D:\\");
        Win32SetDiskFreeSpaceOverride(L"D:", c.freeBytes);
        OpenUnsaved(kCandidate, c.needed);
        const std::wstring message = Confirm();
        CGameCilentRuntime* runtime = CGameCilentRuntime::GetInstance();
        // Worked example: 2 MiB + 4000 free counts as 2 MiB, below the 2 MiB + 1 needed, so it is
        // refused; the required size is shown in MB with one decimal, so 300 MiB + 1 reads 300.0
        // MB.
        if (c.saved) {
            // The folder is saved and made, and the download starts (with nothing queued
            // here it says so).
            EXPECT_EQ(kQueueEmpty, message);
            EXPECT_EQ(kCandidate, runtime->m_gameSavePath);
            EXPECT_TRUE(m_box.Exists(kCandidate));
            EXPECT_EQ(kCandidate, RegistryValue(L"GameInstallPath").value_or(L"(none)"));
            // The executable value joins the saved folder with game_exe, slashes turned to
            // backslashes.
            EXPECT_EQ(L"D:\\Games\\QARTEX Game\\bin\\Korvath.exe", RegistryValue(L"GameEXEPath").value_or(L"(none)"));
            CConfigFile store;
            EXPECT_EQ(Narrow(kCandidate), store.GetString("GAME", "gamesavepath"));
        } else {
            EXPECT_EQ(std::wstring(L"Label name=\"lbMsg\" text=\"") + c.refusal + L"\"", message);
            EXPECT_TRUE(runtime->m_gameSavePath.empty());
            EXPECT_FALSE(m_box.Exists(kCandidate));
            EXPECT_FALSE(RegistryValue(L"GameInstallPath").has_value());
            EXPECT_TRUE(Window()->m_choosePathHL->IsVisible());
        }
        EXPECT_TRUE(m_driver->UnansweredModals().empty());
        Reset();
        runtime->m_gameSavePath.clear();
        ForgetRegistryValues();
        // Removes the made folders so the next case's existence check starts with none.
        std::filesystem::remove_all(m_box.LinuxPath(L"D:\\Games"));
    }
}

TEST_F(MainWindowChoosePathTest, GameAlreadyInTheChosenFolderGivesPlayOrUpdate)
{
    struct Case {
        const char* what;
        const wchar_t* version; // in the folder's version file
        bool exe;               // the executable is there
        const wchar_t* button;  // shown afterwards; "" when a new check runs instead
        bool enabled;
    } cases[] = {
        {"the answer's version, with its executable", L"2.0.0", true, L"btn_startgame", true},
        {"an older version", L"1.9.0", true, L"btn_updategame", true},
        {"the answer's version without its executable", L"2.0.0", false, L"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CGameCilentRuntime* runtime = CGameCilentRuntime::GetInstance();
        m_box.MakeDir(kCandidate);
        // The candidate holds a version file that the confirmation reads into the runtime.
        runtime->WriteGameVersionFile(CGameCilentRuntime::GameVersionFilePath(kCandidate), c.version);
        if (c.exe)
            m_box.WriteFile(L"D:\\Games\\QARTEX Game\\bin\\Korvath.exe", "MZ");
        else
            std::remove(m_box.LinuxPath(L"D:\\Games\\QARTEX Game\\bin\\Korvath.exe").c_str());
        HWND main = OpenUnsaved(kCandidate, "1048576");
        auto messages = std::make_unique<CCustomMessageLog>(Window()->GetPaintManager());
        CGameLauncherWnd* w = Window();
        w->m_isIdle = 0;
        // The new check asks a service that refuses: its pop-up is cancelled.
        if (*c.button == L'\0') m_driver->AnswerNextModalWithClick(L"btnCancel");
        w->OnChoosePathOKBtnClick();
        // The version comes from the folder's file, not from the answer.
        EXPECT_EQ(c.version, runtime->m_gameVersion);
        EXPECT_EQ(kCandidate, runtime->m_gameSavePath);
        EXPECT_EQ(kCandidate, RegistryValue(L"GameInstallPath").value_or(L"(none)"));
        EXPECT_EQ(L"Label name=\"lab_step\" text=\"Current Version: " + std::wstring(c.version) +
                      L" Latest Version: 2.0.0\"",
                  ControlLine(*m_driver, main, L"lab_step"));
        EXPECT_FALSE(w->m_choosePathHL->IsVisible());
        m_driver->PumpUntilIdle();
        if (*c.button != L'\0') {
            EXPECT_EQ(std::vector<std::wstring>{c.button}, ShownMainButtons(*m_driver, main));
            EXPECT_EQ(c.enabled, m_driver->Find(main, c.button)->IsEnabled());
            // A found game gives Play or Update directly; without its executable a new game-config
            // check is posted instead.
            EXPECT_EQ(0, messages->Count(WM_INIT_GAME_CONFIG));
        } else {
            EXPECT_EQ(1, messages->Count(WM_INIT_GAME_CONFIG));
        }
        // Nothing is downloaded here.
        EXPECT_FALSE(w->m_btnStopDownload->IsVisible());
        EXPECT_TRUE(FinishWorkers(*m_driver));
        messages.reset(); // before the window goes
        Reset();
        runtime->m_gameSavePath.clear();
        runtime->m_gameVersion.clear();
        ForgetRegistryValues();
    }
}
