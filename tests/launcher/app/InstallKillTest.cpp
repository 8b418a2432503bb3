#include <ChildProcess.h>
#include <Sandbox.h>
#include <gtest/gtest.h>
#include <json/json.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <random>
#include <thread>

#include "LifecycleTestKit.h"
#include "PackageTestKit.h"
#include "StringUtil.h"
#include "https/CTestHttpServer.h"
#include "main/CGameLauncherWnd.h"
#include "support/InProcessLauncher.h"
#include "support/LauncherTestKit.h"

namespace fs = std::filesystem;

// The real Launcher program over a package of many small files that already lies in its
// install folder, so that every start unpacks it by itself: killed, closed or out of disk
// in the middle of the unpack, the next start either shows Play over a tree identical to
// the package or unpacks it again, never Play over a broken game.

namespace {

const char kPackagePath[] = "/packages/QARTEX_1.0.0.7z";
const char kPackageName[] = "QARTEX_1.0.0.7z";
const char kVersionFile[] = "QARTEX_config.ini";
const size_t kLargeFileBytes = 640 * 1024;

// Many small files, the game's executable and the package's own version file.
void MakeManyFileTree(const std::string& root, int files)
{
    packagetest::WriteBytes(root + "/QARTEX.exe", "#!/bin/sh\nexit 0\n");
    packagetest::WriteBytes(root + "/" + kVersionFile, "[GAME]\r\ngameversion=1.0.0\r\n");
    for (int i = 0; i < files; ++i) {
        const std::string name = FormatString("%s/data/%02d/file%03d.bin", root.c_str(), i % 10, i);
        packagetest::WriteBytes(name, lifecycletest::PackageBytes(2048 + (i % 7) * 512, 1000 + i));
    }
    packagetest::WriteBytes(root + "/data/large.bin", lifecycletest::PackageBytes(kLargeFileBytes, 99));
}

// The Windows form of a Linux folder (drive Z: is the root), with its trailing '\'.
std::string WindowsFolder(const std::string& linux)
{
    std::string path = "Z:" + linux;
    for (char& c : path)
        if (c == '/') c = '\\';
    if (path.back() != '\\') path += '\\';
    return path;
}

int CountPrefix(const std::vector<std::string>& messages, const std::string& prefix)
{
    int count = 0;
    for (const std::string& message : messages) count += message.compare(0, prefix.size(), prefix) == 0;
    return count;
}

// What a start of the Launcher decided, read from its log.
enum class CStartState { None, Play, Unpack, Download };

const char kUnpackStarts[] = "开始解压:";
const char kPlayAfterUnpack[] = "显示开始游戏按钮";
const char kPlayReady[] = "启动文件存在";
const char kDownloadOffered[] = "本地不存在下载文件，展示开始下载按钮";
const char kUnpackFailed[] = "the unpack failed, shown: ";

// The services and the package of these tests: a version answer of version 1.0.0 whose
// package is the tree made by MakeManyFileTree, packed by 7zz, and a launcher folder whose
// install folder is install.
class CUnpackRoad {
public:
    explicit CUnpackRoad(const std::string& root) : m_root(root), m_install(root + "/install") {}

    // False (with the reason) when the road cannot be built here.
    void Build(CLauncherFolder& folder, const testsupport::CEventCollector* collector)
    {
        fs::create_directories(m_install);
        const std::string source = m_root + "/source";
        MakeManyFileTree(source, 240);
        m_tree = packagetest::ReadTree(source);
        for (const auto& entry : m_tree) m_unpackedSize += static_cast<long long>(entry.second.size());
        m_package = m_root + "/" + kPackageName;
        packagetest::PackTree(source, m_package);
        m_packageBytes = packagetest::ReadBytes(m_package);
        m_services.Route("/sdk/pc/config/pkgVerCheck",
                         [this](const testsupport::TestHttpRequest&) { return Answer(); });
        m_services.ServeContent(kPackagePath, m_packageBytes);
        m_services.Start();
        folder.WriteSettings(collector, {"service_base=" + m_services.Url(""), "ca_file=" + m_services.CaFile()});
        const std::string documents = m_root + "/home/Documents/QARTEX";
        fs::create_directories(documents);
        packagetest::WriteBytes(documents + "/default.conf",
                                "[GAME]\r\ngamesavepath=" + WindowsFolder(m_install) + "\r\n");
    }

    // The install folder as a player leaves it before the first start: only the package.
    void ResetInstall() const
    {
        for (const auto& entry : fs::directory_iterator(m_install)) fs::remove_all(entry.path());
        fs::remove_all(m_root + "/home/Documents/QARTEX/DATA");
        fs::copy_file(m_package, m_install + "/" + kPackageName);
    }

    // The install folder holds exactly the package's tree, the version file as the
    // launcher writes it naming the package's version, and neither the package file nor a
    // temporary file.
    void ExpectInstalledTree(const std::string& when) const
    {
        std::map<std::string, std::string> installed = packagetest::ReadTree(m_install);
        const auto version = installed.find(kVersionFile);
        ASSERT_NE(installed.end(), version) << when;
        EXPECT_NE(std::string::npos, version->second.find("gameversion=1.0.0")) << when;
        installed.erase(version);
        std::map<std::string, std::string> expected = m_tree;
        expected.erase(kVersionFile);
        EXPECT_TRUE(installed == expected) << when << ": the tree differs from the package:\n"
                                           << packagetest::TreeNames(installed);
        ExpectNoTemporaryFiles(when);
    }

    // No "*.tmp" beside the settings, the version file or the records.
    void ExpectNoTemporaryFiles(const std::string& when) const
    {
        for (const std::string& folder :
             {m_install, m_root + "/home/Documents/QARTEX", m_root + "/home/Documents/QARTEX/DATA"}) {
            std::error_code error;
            for (const auto& entry : fs::directory_iterator(folder, error))
                EXPECT_NE(".tmp", entry.path().extension().string()) << when << ": " << entry.path();
        }
    }

    // Whether the launcher's note of a started unpack is there.
    bool UnpackNoted() const { return fs::exists(m_root + "/home/Documents/QARTEX/DATA/unpacking"); }
    const std::string& Install() const { return m_install; }
    const std::string& PackageBytes() const { return m_packageBytes; }
    size_t FileCount() const { return m_tree.size(); }
    long long UnpackedSize() const { return m_unpackedSize; }

private:
    testsupport::TestHttpReply Answer() const
    {
        Json::Value root;
        root["code"] = 0;
        root["message"] = "ok";
        Json::Value& data = root["data"];
        data["game_id"] = "19503";
        data["game_version"] = "1.0.0";
        data["launcher_info"]["launcher_version"] = "1.7.3";
        Json::Value& game = data["game_package"];
        game["game_exe"] = "QARTEX.exe";
        game["package_md5"] = lifecycletest::OwnMd5Hex(m_packageBytes);
        game["package_size"] = Json::Int64(m_packageBytes.size());
        game["package_uncompress_size"] = Json::Int64(m_unpackedSize);
        game["package_url"] = m_services.Url(kPackagePath);
        game["package_url_backup"] = m_services.Url(std::string("/backup") + kPackagePath);
        data["diff_packages"] = Json::Value(Json::arrayValue);
        testsupport::TestHttpReply reply;
        reply.body = Json::writeString(Json::StreamWriterBuilder(), root);
        reply.Header("Content-Type", "application/json");
        return reply;
    }

    std::string m_root;
    std::string m_install;
    testsupport::CTestHttpServer m_services;
    std::string m_package;
    std::string m_packageBytes;
    long long m_unpackedSize = 0;
    std::map<std::string, std::string> m_tree;
};

// What the log of a launcher folder counts of the lines that tell a start's decision.
struct CCounts {
    int unpack = 0, play = 0, ready = 0, download = 0;
};
CCounts CountsOf(const CLauncherFolder& folder)
{
    const std::vector<std::string> messages = folder.LogMessages();
    return {CountPrefix(messages, kUnpackStarts), CountPrefix(messages, kPlayAfterUnpack),
            CountPrefix(messages, kPlayReady), CountPrefix(messages, kDownloadOffered)};
}

// The real program of the folder, started and stopped again and again.
class InstallKillTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (packagetest::SevenZipTool().empty()) GTEST_SKIP() << "no 7zz on PATH";
        m_launcher = std::make_unique<CLauncherInstall>(m_box.Root(), "launcher");
        m_road.Build(m_launcher->folder, &m_launcher->collector);
    }

    CCounts Counts() const { return CountsOf(m_launcher->folder); }

    // Starts the Launcher and waits for what this start decides.
    CStartState StartAndWait(int timeoutMs = 90000)
    {
        const CCounts before = Counts();
        m_before = before;
        m_launcher->Launch();
        CStartState state = CStartState::None;
        WaitUntil(
            [&] {
                const CCounts now = Counts();
                if (now.ready > before.ready)
                    state = CStartState::Play;
                else if (now.unpack > before.unpack)
                    state = CStartState::Unpack;
                else if (now.download > before.download)
                    state = CStartState::Download;
                return state != CStartState::None || m_launcher->process->WaitForExit(0) != -1;
            },
            timeoutMs);
        return state;
    }

    // Waits for the unpack of the latest start to end with the play button and its note
    // removed, the last thing the install writes.
    bool WaitForPlayAfterUnpack(int timeoutMs = 90000)
    {
        return WaitUntil([&] { return Counts().play > m_before.play && !m_road.UnpackNoted(); }, timeoutMs);
    }

    void Kill()
    {
        m_launcher->process->Signal(SIGKILL);
        m_launcher->process->WaitForExit(20000);
    }

    std::string Output() const { return packagetest::ReadBytes(m_launcher->folder.Dir() + "/output.txt"); }

    // How long a whole unpack of the package takes from its first log line to the play button.
    int MeasureUnpackMs()
    {
        m_road.ResetInstall();
        EXPECT_EQ(CStartState::Unpack, StartAndWait()) << Output();
        const auto started = std::chrono::steady_clock::now();
        EXPECT_TRUE(WaitForPlayAfterUnpack());
        const int ms = static_cast<int>(
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count());
        m_road.ExpectInstalledTree("the first, whole unpack");
        Kill();
        return std::max(ms, 50);
    }

    CSandbox m_box;
    std::unique_ptr<CLauncherInstall> m_launcher;
    CUnpackRoad m_road{m_box.Root()};
    CCounts m_before; // the log's counts before the latest start
};

} // namespace

TEST_F(InstallKillTest, KilledAtRandomMomentsOfTheUnpackNeverShowsPlayOverABrokenTree)
{
    // At least this many kills, and more until this many of them came before the unpack's
    // end: a fast unpack (a Release build on an idle machine) ends before many of the
    // drawn moments. The bound on the rounds only ends a run that can never get there.
    const int kKills = 20, kMidUnpackKills = 6, kMostKills = 200;
    // The first unpack of a start runs with cold caches and may take twice as long as the
    // later ones: the shorter of two whole unpacks sets the range of the kill moments.
    const int firstMs = MeasureUnpackMs();
    const int unpackMs = std::min(firstMs, MeasureUnpackMs());
    std::mt19937 random(20261217);
    m_road.ResetInstall();
    ASSERT_EQ(CStartState::Unpack, StartAndWait());
    int kills = 0, midUnpack = 0, unpackedAgain = 0, playAfterKill = 0;
    for (; kills < kKills || (midUnpack < kMidUnpackKills && kills < kMostKills); ++kills) {
        const int playBefore = m_before.play;
        // From the unpack's first line to a little past its usual end.
        std::this_thread::sleep_for(std::chrono::milliseconds(random() % (unpackMs + unpackMs / 4 + 1)));
        Kill();
        // Every line is on disk when it is written: the log of the dead program tells
        // whether the kill came before the unpack's end.
        const bool finished = Counts().play > playBefore;
        midUnpack += finished ? 0 : 1;

        const std::string when = FormatString("after kill %d (%s)", kills, finished ? "finished" : "mid-unpack");
        const CStartState state = StartAndWait();
        ASSERT_NE(CStartState::None, state) << when << "\n" << Output();
        if (state == CStartState::Play) {
            ++playAfterKill;
            m_road.ExpectInstalledTree(when);
            Kill();
            m_road.ResetInstall();
            ASSERT_EQ(CStartState::Unpack, StartAndWait()) << when;
        } else if (state == CStartState::Download) {
            // The package went after its unpack was recorded but before its note: fetch it.
            Kill();
            m_road.ResetInstall();
            ASSERT_EQ(CStartState::Unpack, StartAndWait()) << when;
        } else {
            ++unpackedAgain; // this start's unpack is the next kill's
        }
        if (HasFailure()) return;
    }
    ASSERT_TRUE(WaitForPlayAfterUnpack());
    m_road.ExpectInstalledTree("the last unpack");
    Kill();
    // A start after the complete install shows Play at once.
    EXPECT_EQ(CStartState::Play, StartAndWait());
    m_road.ExpectInstalledTree("the start after the last unpack");
    Kill();
    std::printf("unpack of %zu files: %d ms; kills mid-unpack %d of %d; restarts that unpacked again %d, showed "
                "Play %d\n",
                m_road.FileCount(), unpackMs, midUnpack, kills, unpackedAgain, playAfterKill);
    EXPECT_GE(midUnpack, kMidUnpackKills);
}

namespace {

// A small file system mounted at a folder for the life of the object, when this process
// may mount one.
class CSmallDisk {
public:
    CSmallDisk(const std::string& folder, long long bytes) : m_folder(folder)
    {
        const std::string options = "size=" + std::to_string(bytes);
        m_mounted = ::mount("tmpfs", folder.c_str(), "tmpfs", 0, options.c_str()) == 0;
    }
    ~CSmallDisk()
    {
        if (m_mounted) ::umount2(m_folder.c_str(), MNT_DETACH);
    }
    bool Mounted() const { return m_mounted; }

private:
    std::string m_folder;
    bool m_mounted = false;
};

} // namespace

// The install folder is a disk too small for the game: the unpack fails with the text that
// says how much to free, and the next start unpacks again instead of offering Play over
// the part that fit. Where no file system can be mounted, a file size limit of the
// launcher's process (above what its log reaches, below the tree's largest file) makes the
// writes fail instead.
TEST_F(InstallKillTest, FullDiskDuringTheUnpackNeverLeavesPlayOverThePart)
{
    m_road.ResetInstall();
    const long long package = static_cast<long long>(m_road.PackageBytes().size());
    const std::string copied = packagetest::ReadBytes(m_road.Install() + "/" + kPackageName);
    CSmallDisk disk(m_road.Install(), package + m_road.UnpackedSize() * 2 / 5);
    if (disk.Mounted()) packagetest::WriteBytes(m_road.Install() + "/" + kPackageName, copied);
    struct rlimit saved {};
    ::getrlimit(RLIMIT_FSIZE, &saved);
    struct rlimit limit = saved;
    limit.rlim_cur = kLargeFileBytes / 2;
    if (!disk.Mounted()) ::signal(SIGXFSZ, SIG_IGN);
    for (int start = 0; start < 2; ++start) {
        const int failedBefore = CountPrefix(m_launcher->folder.LogMessages(), kUnpackFailed);
        // The program takes the limit when it is started; the test's own files are not limited.
        if (!disk.Mounted()) ::setrlimit(RLIMIT_FSIZE, &limit);
        const CCounts before = Counts();
        m_before = before;
        m_launcher->Launch();
        if (!disk.Mounted()) ::setrlimit(RLIMIT_FSIZE, &saved);
        ASSERT_TRUE(WaitUntil([&] { return Counts().unpack > before.unpack || Counts().ready > before.ready; }, 90000))
            << Output();
        ASSERT_EQ(before.ready, Counts().ready) << "start " << start << " shows Play over a part of the game";
        ASSERT_TRUE(WaitUntil(
            [&] { return CountPrefix(m_launcher->folder.LogMessages(), kUnpackFailed) > failedBefore; }, 60000))
            << Output();
        if (disk.Mounted()) {
            // The free space of the disk at the install folder, not of the root file system.
            bool spaceText = false;
            for (const std::string& message : m_launcher->folder.LogMessages())
                spaceText = spaceText || message.find("Insufficient disk space. Please free up") != std::string::npos;
            EXPECT_TRUE(spaceText);
        }
        Kill();
    }
    if (!disk.Mounted()) ::signal(SIGXFSZ, SIG_DFL);
}

namespace {

class InstallCloseTest : public CInProcessLauncherTest {};

} // namespace

// The window closes while the package is being unpacked: the next start of the program
// unpacks it again (or, when the unpack was through before the close, shows Play over the
// whole tree).
TEST_F(InstallCloseTest, WindowClosedDuringTheUnpackIsUnpackedAgainAtTheNextStart)
{
    if (packagetest::SevenZipTool().empty()) GTEST_SKIP() << "no 7zz on PATH";
    CUnpackRoad road(m_box.Root());
    road.Build(*m_folder, &m_collector);
    road.ResetInstall();
    ASSERT_TRUE(Start());
    const bool unpacking = WaitUntil(
        [&] {
            m_driver->Advance(5);
            m_driver->PumpUntilIdle();
            return CountPrefix(m_folder->LogMessages(), kUnpackStarts) > 0;
        },
        60000);
    ASSERT_TRUE(unpacking);
    const bool finishedFirst = CountPrefix(m_folder->LogMessages(), kPlayAfterUnpack) > 0;
    Close();
    ShutDown();

    const CCounts before = CountsOf(*m_folder);
    CBackgroundProcess next(m_folder->Program(), {}, m_box.Root() + "/next.output");
    CStartState state = CStartState::None;
    WaitUntil(
        [&] {
            const CCounts now = CountsOf(*m_folder);
            if (now.ready > before.ready)
                state = CStartState::Play;
            else if (now.unpack > before.unpack)
                state = CStartState::Unpack;
            return state != CStartState::None;
        },
        90000);
    if (state == CStartState::Play) {
        road.ExpectInstalledTree("after a close that came after the unpack");
    } else {
        ASSERT_EQ(CStartState::Unpack, state) << packagetest::ReadBytes(m_box.Root() + "/next.output");
        EXPECT_FALSE(finishedFirst);
        ASSERT_TRUE(WaitUntil([&] { return CountsOf(*m_folder).play > before.play && !road.UnpackNoted(); }, 90000));
        road.ExpectInstalledTree("after the unpack of the next start");
    }
    next.Signal(SIGKILL);
    next.WaitForExit(20000);
}
