/*
 * Tests the repair download path: BuildRepairItems turning listed version files into download
 * items, RepairPool making its shared downloader, CRepairReporter turning progress into window
 * messages, and StartRepairDownload fetching files from a local HTTPS test server into a sandboxed
 * install folder. CPostBox receives what a reporter posts, records each message under one lock and
 * wakes WaitForEnd, which the download test blocks on until a result or a failed item arrives.
 */
#include "RepairDownload.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "LifecycleMessages.h"
#include "LifecycleTestKit.h"
#include "Sandbox.h"
#include "StringUtil.h"
#include "https/CTestHttpServer.h"

using lifecycletest::OwnMd5Hex;

using lifecycletest::OwnMd5HexUpper;

namespace {

using lifecycletest::kInstall;

// The messages the reporter posted, as the main window would receive them.
class CPostBox {
public:
    // Runs on the pool's threads; returning true tells the reporter the post was delivered, so
    // this side owns and frees the heap string that a WM_REPAIR_SIZE_TEXT carries in wParam.
    bool Post(UINT message, WPARAM wParam, LPARAM lParam)
    {
        std::lock_guard<std::mutex> lock(m_lock);
        if (message == WM_REPAIR_SIZE_TEXT) {
            std::unique_ptr<std::wstring> text(reinterpret_cast<std::wstring*>(wParam));
            m_sizeTexts.push_back(*text);
        }
        // The raw wParam is kept only for counting; for a size text it no longer points at a live
        // string.
        m_messages.push_back({message, wParam, lParam});
        // Wakes WaitForEnd so it rescans the messages.
        m_changed.notify_all();
        return true;
    }
    // Waits for a message that ends the repair: the result, or a failed item.
    bool WaitForEnd(UINT& message, LPARAM& lParam)
    {
        std::unique_lock<std::mutex> lock(m_lock);
        // The predicate scans every message, so an end posted before the wait began is still
        // found; the 60 s limit keeps a repair that never ends from hanging the test.
        const bool ended = m_changed.wait_for(lock, std::chrono::seconds(60), [this] {
            for (const auto& m : m_messages)
                if (m.message == WM_REPAIR_RESULT || m.message == WM_REPAIR_ITEM_FAILED) return true;
            return false;
        });
        // The first end message wins; on a timeout, message and lParam keep the caller's values
        // and false is returned.
        for (const auto& m : m_messages) {
            if (m.message == WM_REPAIR_RESULT || m.message == WM_REPAIR_ITEM_FAILED) {
                message = m.message;
                lParam = m.lParam;
                break;
            }
        }
        return ended;
    }
    size_t Count(UINT message) const
    {
        std::lock_guard<std::mutex> lock(m_lock);
        size_t n = 0;
        for (const auto& m : m_messages) n += m.message == message ? 1 : 0;
        return n;
    }
    // Returns a copy so the caller can read it while downloads keep posting.
    std::vector<std::wstring> SizeTexts() const
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_sizeTexts;
    }

private:
    struct Message {
        UINT message;
        WPARAM wParam;
        LPARAM lParam;
    };
    // Mutable so the const readers can lock it.
    mutable std::mutex m_lock;
    std::condition_variable m_changed;
    std::vector<Message> m_messages;
    std::vector<std::wstring> m_sizeTexts;
};

// Builds a version-file entry for content served at /files/ and /backup/files/; '/' becomes '\\'
// only in the local path, so "sub dir/b.pak" lands at kInstall + "sub dir\\b.pak", while the URL
// keeps its blank for BuildRepairItems to encode.
VersionFileInfo Listed(const testsupport::CTestHttpServer& server, const std::string& file, const std::string& content,
                       const std::string& md5)
{
    VersionFileInfo info;
    info.file = file;
    info.md5 = md5;
    info.size = static_cast<int64_t>(content.size());
    std::string local = file;
    for (char& c : local)
        if (c == '/') c = '\\';
    info.localPath = WStringToUtf8(kInstall) + local;
    info.url = server.Url("/files/" + file);
    info.backupUrl = server.Url("/backup/files/" + file);
    return info;
}

} // namespace

// Non-ASCII characters come out as their UTF-8 bytes in %XX form and the blank as %20; scheme,
// host, '/' and '.' pass through, and md5, local path and size are copied unchanged.
TEST(RepairDownload, AddressesArePercentEncodedFromUtf8)
{
    VersionFileInfo info;
    info.url = "https://cdn.test/files/地图 one.pak";
    info.backupUrl = "https://backup.test/files/Bản đồ.pak";
    info.md5 = "ABC";
    info.localPath = "D:\\Games\\x";
    info.size = 7;
    const std::vector<DownloadItem> items = BuildRepairItems({info});
    ASSERT_EQ(1u, items.size());
    EXPECT_EQ("https://cdn.test/files/%E5%9C%B0%E5%9B%BE%20one.pak", items[0].url);
    EXPECT_EQ("https://backup.test/files/B%E1%BA%A3n%20%C4%91%E1%BB%93.pak", items[0].backup_url);
    EXPECT_EQ("ABC", items[0].md5);
    EXPECT_EQ("D:\\Games\\x", items[0].target_path);
    EXPECT_EQ(7, items[0].size);
}

// An empty holder is filled on the first call; the second call returns the same pointer.
TEST(RepairDownload, ThePoolIsMadeOnceWithFourThreadsAndFourAttempts)
{
    std::shared_ptr<CMultiDownloader> pool;
    std::shared_ptr<CMultiDownloader> first = RepairPool(pool);
    EXPECT_EQ(4, first->threadCount);
    EXPECT_EQ(4, first->retryCount);
    EXPECT_EQ(first, RepairPool(pool));
}

TEST(RepairDownload, ProgressReportsBecomeTheWindowsMessages)
{
    std::vector<std::pair<UINT, WPARAM>> posted;
    std::vector<std::wstring> texts;
    bool accept = true;
    CRepairReporter reporter([&](UINT message, WPARAM wParam, LPARAM) {
        if (message == WM_REPAIR_SIZE_TEXT && accept) {
            std::unique_ptr<std::wstring> text(reinterpret_cast<std::wstring*>(wParam));
            texts.push_back(*text);
        }
        posted.push_back({message, message == WM_REPAIR_SIZE_TEXT ? 0 : wParam});
        return accept;
    });
    // The first argument is the total and the second the part done: 4 MiB and 1 MiB give the text
    // 1.00/4.00Mb and progress 25.
    reporter.UpdateProgress(4 * 1048576, 1048576);
    // A zero total gives progress 0 rather than a division by zero.
    reporter.UpdateProgress(0, 0);
    // 250 done of 100 is clamped to 100 percent; 100 bytes still show as 0.00/0.00Mb.
    reporter.UpdateProgress(100, 250); // more than the total is clamped
    reporter.UpdateProgress(100, -1);  // a negative count posts nothing
    EXPECT_EQ(0, reporter.DownloadedSize());
    EXPECT_EQ((std::vector<std::wstring>{L"1.00/4.00Mb", L"0.00/0.00Mb", L"0.00/0.00Mb"}), texts);
    EXPECT_EQ((std::vector<std::pair<UINT, WPARAM>>{{WM_REPAIR_SIZE_TEXT, 0},
                                                    {WM_REPAIR_PROGRESS, 25},
                                                    {WM_REPAIR_SIZE_TEXT, 0},
                                                    {WM_REPAIR_PROGRESS, 0},
                                                    {WM_REPAIR_SIZE_TEXT, 0},
                                                    {WM_REPAIR_PROGRESS, 100}}),
              posted);
    // A size text that could not be posted is freed here (the leak check sees it otherwise).
    accept = false;
    // The post is refused here, so the reporter must free the size text itself; the part done is
    // still recorded.
    reporter.UpdateProgress(10, 5);
    EXPECT_EQ(5, reporter.DownloadedSize());
}

TEST(RepairDownload, ListedFilesArriveAndAMismatchFailsTheRepair)
{
    CSandbox box;
    testsupport::CTestHttpServer server;
    server.Start();
    const std::string a = std::string(200 * 1024, 'a'), b = "second file, in a folder with a blank";
    server.ServeContent("/files/a.pak", a);
    server.ServeContent("/files/sub%20dir/b.pak", b);
    // An old copy that the repair has to replace.
    box.WriteFile(kInstall + L"a.pak", "an old copy");

    std::shared_ptr<CMultiDownloader> holder;
    std::shared_ptr<CMultiDownloader> pool = RepairPool(holder);
    // Lets the pool verify the test server's certificate.
    pool->caPath = testsupport::CTestHttpServer::CaFile();
    CPostBox box1;
    auto reporter =
        std::make_shared<CRepairReporter>([&box1](UINT m, WPARAM w, LPARAM l) { return box1.Post(m, w, l); });
    StartRepairDownload(
        *pool, {Listed(server, "a.pak", a, OwnMd5HexUpper(a)), Listed(server, "sub dir/b.pak", b, OwnMd5HexUpper(b))},
        reporter, L"512");
    EXPECT_EQ(512 * 1024, pool->SpeedLimit());
    UINT end = 0;
    // -1 keeps a missing result apart from the success code 0.
    LPARAM code = -1;
    ASSERT_TRUE(box1.WaitForEnd(end, code));
    EXPECT_EQ(static_cast<UINT>(WM_REPAIR_RESULT), end);
    EXPECT_EQ(0, code);
    EXPECT_EQ(2u, box1.Count(WM_REPAIR_ITEM_DONE));
    EXPECT_EQ(a, box.ReadFile(kInstall + L"a.pak"));
    EXPECT_EQ(b, box.ReadFile(kInstall + L"sub dir\\b.pak"));
    EXPECT_FALSE(box1.SizeTexts().empty());

    // The same pool again: a file whose bytes do not match the version file fails the
    // repair although the transfer succeeded, and the old file stays.
    server.ServeContent("/files/c.pak", "what the server has");
    server.ServeContent("/backup/files/c.pak", "what the server has");
    box.WriteFile(kInstall + L"c.pak", "the local copy");
    CPostBox box2;
    auto second = std::make_shared<CRepairReporter>([&box2](UINT m, WPARAM w, LPARAM l) { return box2.Post(m, w, l); });
    // The md5 of "x" never matches the served bytes, and the backup address serves the same bytes,
    // so both attempts fail the check; an empty limit text is allowed.
    StartRepairDownload(*RepairPool(holder), {Listed(server, "c.pak", "what the server has", OwnMd5HexUpper("x"))},
                        second, L"");
    EXPECT_EQ(pool, RepairPool(holder));
    ASSERT_TRUE(box2.WaitForEnd(end, code));
    EXPECT_EQ(static_cast<UINT>(WM_REPAIR_ITEM_FAILED), end);
    EXPECT_EQ(0u, box2.Count(WM_REPAIR_RESULT));
    EXPECT_EQ("the local copy", box.ReadFile(kInstall + L"c.pak"));
    // Ends the pool's work before the local server and sandbox go out of scope.
    pool->Stop();
}
