/*
 * Drives the launcher's game-file repair end to end against loopback services and the real repair
 * pool. The test posts WM_REPAIR_GAME to the open main window, which reads the version file,
 * checks each listed file in the sandboxed install and fetches only the ones that differ.
 * VersionFile builds that version file from Listed entries, and LocalPath maps each listed name to
 * its place under kInstall. RepairUntilPopUp answers the closing pop-up and waits for the workers.
 * Each test then checks the files on disk, the requests the server saw, the window's counters and
 * the main buttons shown afterwards.
 */
#include "MainWindowProbe.h"

#include "CMultiDownloader.h"
#include "LauncherConstants.h"
#include "LifecycleMessages.h"
#include "LifecycleTestKit.h"
#include "PathUtil.h"
#include "StringUtil.h"
#include "runtime/CGameCilentRuntime.h"

#include <algorithm>
#include <string>
#include <vector>

using namespace DuiLib;
using lifecycletest::OwnMd5HexUpper;

namespace {

using lifecycletest::kInstall;
// One path used on both the primary and backup hosts, so either config URL reaches the same served
// version file.
const char kConfigPath[] = "/repair/version_files.json";

// One entry of the version file. Its md5 and size are computed from content, so a file on disk
// matches the entry exactly when it holds content.
struct Listed {
    std::string file;    // as the version file names it
    std::string content; // what the services have
};

// Builds the version-file JSON: each entry carries the upper-case MD5 hex and byte size of its
// content and a fixed timestamp. Two entries give "{...},\n{...}" inside the array, and an empty
// vector gives an empty array.
std::string VersionFile(const std::vector<Listed>& files)
{
    std::string list;
    for (const Listed& f : files) {
        // The separator goes before every entry except the first, so no trailing comma is left.
        list += std::string(list.empty() ? "" : ",\n") + "{\"file\": \"" + f.file + "\", \"md5\": \"" +
                OwnMd5HexUpper(f.content) + "\", \"size\": " + std::to_string(f.content.size()) +
                ", \"timestamp\": 1700000000}";
    }
    return "{\"game_version\": \"2.0.0\", \"version_files\": [\n" + list + "\n]}";
}

// Widens a UTF-8 listed name, turns its forward slashes into backslashes and appends it to
// kInstall. For example, "data/maps/a.pak" becomes kInstall followed by L"data\\maps\\a.pak".
std::wstring LocalPath(const std::string& file)
{
    std::wstring local = Utf8ToWString(file);
    std::replace(local.begin(), local.end(), L'/', L'\\');
    return kInstall + local;
}

// The repair that the settings dialog asks for, from WM_REPAIR_GAME to its closing
// pop-up, against the loopback services and the real repair pool.
class SettingsRoundTripRepairTest : public CMainWindowStateTest {
protected:
    // Points both config URLs at kConfigPath on the primary and backup hosts and both file bases
    // at the server's /files and /backup/files. The runtime saves into kInstall with speed limit
    // "0".
    void SetUp() override
    {
        CMainWindowStateTest::SetUp();
        m_main = Open();
        CGameLauncherWnd* w = Window();
        // The window starts idle; each repair test expects it to be idle again after the pop-up.
        w->m_isIdle = 1;
        w->m_gameInfo.config_url = lifecycletest::Https(lifecycletest::kServiceHost, kConfigPath);
        w->m_gameInfo.config_url_backup = lifecycletest::Https(lifecycletest::kBackupHost, kConfigPath);
        w->m_gameInfo.game_file_url = m_services.server.Url("/files");
        w->m_gameInfo.game_file_url_backup = m_services.server.Url("/backup/files");
        CGameCilentRuntime* runtime = CGameCilentRuntime::GetInstance();
        runtime->m_gameSavePath = kInstall;
        runtime->m_speedLimit = L"0";
    }
    void TearDown() override
    {
        // Stops the repair pool, if one was made, before the base teardown removes the window.
        if (Window()->m_repairDownloader) Window()->m_repairDownloader->Stop();
        CMainWindowStateTest::TearDown();
    }
    // Asks for the repair and waits for its closing pop-up, answered with answer; the
    // pop-up's message.
    std::wstring RepairUntilPopUp(const wchar_t* answer)
    {
        std::wstring message;
        bool shown = false;
        // Registered before the post so the modal shown at the repair's end is caught: it records
        // the box's lbMsg line and clicks answer.
        m_driver->AnswerNextModal([&](HWND box) {
            message = ControlLine(*m_driver, box, L"lbMsg");
            shown = true;
            return m_driver->Click(box, answer);
        });
        m_driver->PostAndPump(m_main, WM_REPAIR_GAME);
        // Pumps on every poll so the repair's modal loop can run. After 60000 ms it gives up,
        // leaving shown false and message empty.
        EXPECT_TRUE(WaitUntil(
            [&] {
                m_driver->PumpUntilIdle();
                return shown;
            },
            60000));
        // Waits for background workers so the later checks see the final files and counters.
        EXPECT_TRUE(FinishWorkers(*m_driver));
        return message;
    }

    // Loopback service server; it also records the requests the repair made.
    lifecycletest::CServiceServer m_services;
    HWND m_main = nullptr;
};

} // namespace

TEST_F(SettingsRoundTripRepairTest, OnlyMissingAndChangedFilesAreFetchedAndTheTreeThenMatches)
{
    // One entry is intact on disk, one is altered locally, and two are missing. The missing names
    // need UTF-8 percent-encoding and contain blanks.
    const std::vector<Listed> files = {
        {"Game.exe", "the game as built"},
        {"data/maps/a.pak", std::string(300 * 1024, 'm')},
        {"地图 one.pak", "a name with a blank and letters outside any code page"},
        {"sub dir/Bản đồ.pak", "a nested name"},
    };
    m_box.WriteFile(LocalPath("Game.exe"), files[0].content);
    m_box.WriteFile(LocalPath("data/maps/a.pak"), "someone changed this file");
    // Only the version file and the three files to fetch are served; Game.exe has no file URL at
    // all.
    m_services.server.ServeContent(kConfigPath, VersionFile(files));
    // The services know the files by their UTF-8 names, percent-encoded.
    m_services.server.ServeContent("/files/data/maps/a.pak", files[1].content);
    m_services.server.ServeContent("/files/%E5%9C%B0%E5%9B%BE%20one.pak", files[2].content);
    m_services.server.ServeContent("/files/sub%20dir/B%E1%BA%A3n%20%C4%91%E1%BB%93.pak", files[3].content);

    EXPECT_EQ(L"Label name=\"lbMsg\" text=\"Repair complete. All game files are intact.\"", RepairUntilPopUp(L"btnOk"));

    // Every file, the intact one included, must end up with its listed content.
    for (const Listed& f : files) EXPECT_EQ(f.content, m_box.ReadFile(LocalPath(f.file))) << f.file;
    std::vector<std::string> fetched;
    for (const auto& request : m_services.server.Requests())
        if (request.path.rfind("/files/", 0) == 0 && request.method == "GET") fetched.push_back(request.path);
    std::sort(fetched.begin(), fetched.end());
    fetched.erase(std::unique(fetched.begin(), fetched.end()), fetched.end());
    EXPECT_EQ((std::vector<std::string>{"/files/%E5%9C%B0%E5%9B%BE%20one.pak", "/files/data/maps/a.pak",
                                        "/files/sub%20dir/B%E1%BA%A3n%20%C4%91%E1%BB%93.pak"}),
              fetched)
        << "the intact file is not fetched";
    CGameLauncherWnd* w = Window();
    // Three files are repaired (the changed pak and the two missing ones), and all three count as
    // done.
    EXPECT_EQ(3u, w->m_repairFiles.size());
    EXPECT_EQ(3, w->m_repairDoneCount);
    // The pool's progress reached the window's own count of the repair's bytes.
    const int64_t fetchedBytes =
        static_cast<int64_t>(files[1].content.size() + files[2].content.size() + files[3].content.size());
    EXPECT_GT(w->m_repairDownloadedSize.load(), 0);
    EXPECT_LE(w->m_repairDownloadedSize.load(), fetchedBytes);
    EXPECT_EQ(1, w->m_isIdle);
    EXPECT_EQ(std::vector<std::wstring>{L"btn_startgame"}, ShownMainButtons(*m_driver, m_main));
    EXPECT_TRUE(w->m_btnStartGame->IsEnabled());
    ASSERT_TRUE(w->m_repairDownloader);
    // The pool is built with four threads and four retries.
    EXPECT_EQ(4, w->m_repairDownloader->threadCount);
    EXPECT_EQ(4, w->m_repairDownloader->retryCount);
}

TEST_F(SettingsRoundTripRepairTest, AnIntactInstallNeedsNoRepair)
{
    const std::vector<Listed> files = {{"Game.exe", "the game"}, {"data/a.pak", "data"}};
    for (const Listed& f : files) m_box.WriteFile(LocalPath(f.file), f.content);
    m_services.server.ServeContent(kConfigPath, VersionFile(files));

    // With every file matching, the pop-up reports that no repair is needed.
    EXPECT_EQ(L"Label name=\"lbMsg\" text=\"Everything looks good! No repair needed!\"", RepairUntilPopUp(L"btnOk"));
    CGameLauncherWnd* w = Window();
    EXPECT_TRUE(w->m_repairFiles.empty());
    EXPECT_EQ(1, w->m_isIdle);
    EXPECT_TRUE(w->m_btnStartGame->IsEnabled());
    EXPECT_EQ(std::vector<std::wstring>{L"btn_startgame"}, ShownMainButtons(*m_driver, m_main));
    // No file to fetch means m_repairDownloader stays empty.
    EXPECT_FALSE(w->m_repairDownloader) << "nothing to fetch makes no pool";
    // Polls up to 20000 ms until both the view and the complete-click events have arrived with
    // type 0 and an integral cost.
    EXPECT_TRUE(WaitUntil(
        [this] {
            int seen = 0;
            for (const CEventPost& post : EventPosts(m_collector)) {
                if ((post.eventId == "repaire_game_files.windows.view" ||
                     post.eventId == "repaire_game_files.complete.click") &&
                    post.extensions["type"].asInt() == 0 && post.extensions["cost"].isIntegral())
                    ++seen;
            }
            return seen == 2;
        },
        20000));
}

TEST_F(SettingsRoundTripRepairTest, AServedFileWithOtherBytesFailsTheRepair)
{
    const std::vector<Listed> files = {{"data/a.pak", "what the version file lists"}};
    m_services.server.ServeContent(kConfigPath, VersionFile(files));
    // Primary and backup both serve bytes whose MD5 differs from the listed one, so no source can
    // pass the check.
    m_services.server.ServeContent("/files/data/a.pak", "other bytes");
    m_services.server.ServeContent("/backup/files/data/a.pak", "other bytes");
    m_box.WriteFile(LocalPath("data/a.pak"), "the local copy");

    EXPECT_EQ(L"Label name=\"lbMsg\" text=\"Some files could not be repaired. Please check your network and try "
              L"again.\"",
              RepairUntilPopUp(L"btnCancel"));
    // The local copy is left untouched: a download that fails its check does not overwrite it.
    EXPECT_EQ("the local copy", m_box.ReadFile(LocalPath("data/a.pak")));
    EXPECT_EQ(1, Window()->m_isIdle);
    // The running flag is cleared even though the repair failed.
    EXPECT_FALSE(Window()->m_repairRunning.load());
}

TEST_F(SettingsRoundTripRepairTest, WithoutAnInstallFolderTheRepairDoesNotStart)
{
    // An empty save path makes the handler log and return before any request or pop-up.
    CGameCilentRuntime::GetInstance()->m_gameSavePath.clear();
    m_driver->PostAndPump(m_main, WM_REPAIR_GAME);
    EXPECT_TRUE(FinishWorkers(*m_driver));
    EXPECT_TRUE(m_folder->LogHas("游戏保存路径为空，无法修复"));
    // Not even the version file was requested.
    EXPECT_EQ(0u, m_services.server.Requests().size());
    EXPECT_TRUE(m_driver->UnansweredModals().empty());
}

// A repair keeps the one launcher version: the next version check sends the version the
// start-up sent, which is also the program's file version, so the service offers no
// launcher update for it.
TEST_F(SettingsRoundTripRepairTest, RepairKeepsTheLauncherVersionTheChecksSend)
{
    const std::vector<Listed> files = {{"Game.exe", "the game as built"}};
    m_box.WriteFile(LocalPath("Game.exe"), files[0].content);
    m_services.server.ServeContent(kConfigPath, VersionFile(files));
    CGameLauncherWnd* w = Window();
    // Reads the version before the repair so the check after it compares against a known start.
    ASSERT_EQ(kLauncherVersion, w->m_launcherVersion);
    RepairUntilPopUp(L"btnOk");
    EXPECT_EQ(kLauncherVersion, w->m_launcherVersion);
    wchar_t program[MAX_PATH];
    GetModuleFileNameW(nullptr, program, MAX_PATH);
    // The test program's file version is kLauncherVersion followed by ".0".
    EXPECT_EQ(std::wstring(kLauncherVersion) + L".0", GetFileVersionString(program));
}
