/*
 * Tests RunPayPicture, which caches the payment picture of a WebPayInfo in the img\pay folder
 * under the launcher folder and fills in local_path and a lower-cased md5. The fixture gives each
 * test a sandboxed file system and a service server; Url builds addresses on the files host, and
 * Gets counts the requests for a path. The cases check when the cached copy is kept or fetched,
 * and that failed transfers leave no file behind. They also check that unsafe names are refused
 * without a request, and that addresses sharing a last segment share one file.
 */
#include "PayPicture.h"

#include <Win32.h>
#include <gtest/gtest.h>

#include <Sandbox.h>

#include "LifecycleTestKit.h"
#include "PathUtil.h"
#include "StringUtil.h"

using lifecycletest::OwnMd5Hex;
using lifecycletest::OwnMd5HexUpper;
using testsupport::TestHttpReply;
using testsupport::TextReply;

namespace {

// This is the launcher folder passed to RunPayPicture; the cache is expected in its img\pay
// subfolder, which is kCache.
const wchar_t kModuleDir[] = L"C:\\Launcher\\";
const wchar_t kCache[] = L"C:\\Launcher\\img\\pay\\";
// The served bytes and the older cached bytes differ, so reading the file afterwards tells which
// copy ended up in the cache.
const char kPayServed[] = "payment picture bytes";
const char kPayOld[] = "older payment picture";

class PayPictureTest : public ::testing::Test {
protected:
    std::string Url(const std::string& path) const { return lifecycletest::Https(lifecycletest::kFilesHost, path); }
    // Gets returns the number of requests the server saw for path, which tells a kept picture (0)
    // from a fetch.
    size_t Gets(const std::string& path) const { return lifecycletest::GetCount(services.server, path); }

    CSandbox box;
    lifecycletest::CServiceServer services;
};

} // namespace

// The cached copy is used while its MD5 matches (letter case ignored) or the answer
// gives none; otherwise it is fetched. The message is due in every case.
TEST_F(PayPictureTest, CachedPictureIsKeptOrFetchedByItsMd5)
{
    struct Case {
        const char* what;
        bool oldThere;
        std::string md5;
        size_t gets;
        PictureUpdate outcome;
        const char* content;
    } cases[] = {
        {"nothing cached", false, OwnMd5Hex(kPayServed), 1, PictureUpdate::Downloaded, kPayServed},
        {"cached, MD5 equal in upper case", true, OwnMd5HexUpper(kPayOld), 0, PictureUpdate::Kept, kPayOld},
        {"cached, MD5 differs", true, OwnMd5Hex(kPayServed), 1, PictureUpdate::Downloaded, kPayServed},
        {"cached, no MD5", true, "", 0, PictureUpdate::Kept, kPayOld},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case uses its own path and cache name, pay1.png to pay4.png, so no case sees
        // another case's file or request count.
        const std::string path = "/pay/a/pay" + std::to_string(++n) + ".png";
        services.server.ServeContent(path, kPayServed);
        const std::wstring cached = std::wstring(kCache) + L"pay" + std::to_wstring(n) + L".png";
        if (c.oldThere) box.WriteFile(cached, kPayOld);
        WebPayInfo webPay;
        webPay.href = "https://pay.example.test/";
        webPay.imgUrl = Url(path);
        webPay.md5 = c.md5;
        // Refused is a starting value that no case expects, so the check below shows that
        // RunPayPicture wrote update.
        PictureUpdate update = PictureUpdate::Refused;
        EXPECT_TRUE(RunPayPicture(kModuleDir, webPay, &update));
        EXPECT_EQ(c.outcome, update);
        EXPECT_EQ(WStringToUtf8(cached), webPay.local_path);
        // The md5 is expected back in lower case, so the case given an upper-case digest gets it
        // stored in lower case.
        std::string lower = c.md5;
        ToLowerInPlace(lower);
        EXPECT_EQ(lower, webPay.md5);
        EXPECT_EQ(c.gets, Gets(path));
        EXPECT_EQ(c.content, box.ReadFile(cached));
    }
}

// Two failed transfers still make the message due; nothing of them is left in the cache,
// so the handler shows no broken picture and the next run fetches again.
TEST_F(PayPictureTest, TwoFailedTransfersLeaveNoPartialPictureAndTheMessageIsStillDue)
{
    TestHttpReply cut = TextReply(200, kPayServed);
    cut.cutAfter = 6;
    struct Case {
        const char* what;
        TestHttpReply reply;
    } cases[] = {{"status 503", TextReply(503, "busy")}, {"cut off", cut}};
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = "/pay/broken" + std::to_string(++n) + ".png";
        services.server.Route(path, [reply = c.reply](const testsupport::TestHttpRequest&) { return reply; });
        WebPayInfo webPay;
        webPay.imgUrl = Url(path);
        // update starts as Kept, so the Failed check shows that the call wrote the outcome.
        PictureUpdate update = PictureUpdate::Kept;
        EXPECT_TRUE(RunPayPicture(kModuleDir, webPay, &update));
        EXPECT_EQ(PictureUpdate::Failed, update);
        // Two requests arrive per path, because the failed transfer is tried once more before the
        // call gives up.
        EXPECT_EQ(2u, Gets(path));
        const std::wstring cached = Utf8ToWString(webPay.local_path);
        EXPECT_EQ(std::wstring(kCache) + L"broken" + std::to_wstring(n) + L".png", cached);
        EXPECT_FALSE(box.Exists(cached));
        // Neither the picture nor a file with .part appended to its name may remain after the
        // failures.
        EXPECT_FALSE(box.Exists(cached + L".part"));
    }
}

TEST_F(PayPictureTest, NoPictureMeansNoMessageAndUnsafeNamesAreNeverFetched)
{
    WebPayInfo none;
    none.href = "https://pay.example.test/";
    // Without imgUrl, RunPayPicture returns false and leaves local_path empty.
    EXPECT_FALSE(RunPayPicture(kModuleDir, none));
    EXPECT_EQ("", none.local_path);
    // The cache folder is made all the same.
    EXPECT_TRUE(IsDirectoryExist(kCache));

    // These cover a dots-only segment, a query, a reserved device name and backslashes that climb
    // out of the folder. Each one still returns true, but with Refused and no local path.
    for (const char* path : {"/pay/..", "/pay/x.png?v=2", "/pay/CON", "/pay/a\\..\\..\\Launcher"}) {
        SCOPED_TRACE(path);
        WebPayInfo webPay;
        webPay.imgUrl = Url(path);
        PictureUpdate update = PictureUpdate::Kept;
        EXPECT_TRUE(RunPayPicture(kModuleDir, webPay, &update));
        EXPECT_EQ(PictureUpdate::Refused, update);
        EXPECT_EQ("", webPay.local_path);
    }
    // The server saw no request at all, so refusal happens before any transfer.
    EXPECT_TRUE(services.server.Requests().empty());
}

// Two answers whose addresses end in the same name share one cached file.
TEST_F(PayPictureTest, AddressesWithTheSameLastSegmentShareOneFile)
{
    services.server.ServeContent("/one/shared.png", kPayServed);
    services.server.ServeContent("/two/shared.png", kPayOld);
    WebPayInfo first, second;
    first.imgUrl = Url("/one/shared.png");
    second.imgUrl = Url("/two/shared.png");
    second.md5 = OwnMd5Hex(kPayOld);
    EXPECT_TRUE(RunPayPicture(kModuleDir, first));
    // Both calls map to the same cache file. The second answer's MD5 is that of kPayOld, which
    // differs from what the first run wrote, so the second run fetches and overwrites the file.
    EXPECT_TRUE(RunPayPicture(kModuleDir, second));
    EXPECT_EQ(first.local_path, second.local_path);
    EXPECT_EQ(kPayOld, box.ReadFile(Utf8ToWString(second.local_path)));
    EXPECT_EQ(1u, Gets("/one/shared.png"));
    EXPECT_EQ(1u, Gets("/two/shared.png"));
}
