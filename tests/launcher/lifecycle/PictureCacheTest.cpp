/*
 * Tests the picture cache: PictureFileName takes a cache name from an address's last segment,
 * PicturePath places that name in a folder, and PictureFolder creates the folder. UpdatePicture
 * decides from the local file and the answer's MD5 whether to keep the file or fetch it. The
 * fixture creates the banner folder in a sandbox and counts the requests that reach a service
 * server. The tests check which names are refused, every state of the local file, and the retries
 * and leftovers after failing transfers. They also check that refused names cause no request.
 */
#include "PictureCache.h"

#include <Win32.h>
#include <gtest/gtest.h>

#include <Sandbox.h>

#include "LifecycleTestKit.h"
#include "PathUtil.h"
#include "StringUtil.h"

using lifecycletest::OwnMd5Hex;
using testsupport::TestHttpReply;
using testsupport::TextReply;

namespace {

const wchar_t kFolder[] = L"C:\\Launcher\\img\\banner\\";
const char kServed[] = "new picture bytes";
const char kOld[] = "old picture";

// FilesUrl builds the address on the files host for a server path; the same address is given to
// both PicturePath and UpdatePicture.
std::string FilesUrl(const std::string& path)
{
    return std::string("https://") + lifecycletest::kFilesHost + path;
}

class PictureCacheTest : public ::testing::Test {
protected:
    PictureCacheTest() { box.MakeDir(kFolder); }

    size_t Gets(const std::string& path) const { return lifecycletest::GetCount(services.server, path); }

    CSandbox box;
    lifecycletest::CServiceServer services;
};

} // namespace

// A name is accepted only when the last segment is a plain name. Dots-only names, empty names,
// backslashes, drive or stream colons, reserved device names with or without an extension,
// queries, a trailing dot and control characters all give an empty name. Percent escapes are not
// decoded, so %2e%2e stays as written, and console is not treated as a device name.
TEST_F(PictureCacheTest, FileNameIsTheLastSegmentOnlyWhenItIsAPlainName)
{
    struct Case {
        const char* url;
        const wchar_t* name;
    } cases[] = {
        {"https://cdn.example.com/a/b/banner1.png", L"banner1.png"},
        {"banner2.jpg", L"banner2.jpg"},
        {"https://cdn.example.com/a/%2e%2e", L"%2e%2e"},
        {"https://cdn.example.com/a/..", L""},
        {"https://cdn.example.com/a/...", L""},
        {"https://cdn.example.com/a/.", L""},
        {"https://cdn.example.com/a/", L""},
        {"", L""},
        {"https://cdn.example.com/a\\..\\..\\x.png", L""},
        {"https://cdn.example.com/..\\Launcher.exe", L""},
        {"https://cdn.example.com/C:x.png", L""},
        {"https://cdn.example.com/x.png:stream", L""},
        {"https://cdn.example.com/CON", L""},
        {"https://cdn.example.com/nul.png", L""},
        {"https://cdn.example.com/Com1.jpg", L""},
        {"https://cdn.example.com/lpt9", L""},
        {"https://cdn.example.com/console.png", L"console.png"},
        {"https://cdn.example.com/x.png?v=3", L""},
        {"https://cdn.example.com/trailing.", L""},
        {"https://cdn.example.com/tab\tname.png", L""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(std::wstring(c.name), PictureFileName(c.url));
        const std::wstring path = PicturePath(kFolder, c.url);
        // A refused name makes PicturePath return an empty path rather than the bare folder.
        EXPECT_EQ(*c.name ? std::wstring(kFolder) + c.name : std::wstring(), path);
    }
}

// The cache against a real server, one case per state of the local file.
TEST_F(PictureCacheTest, FetchesOnlyWhatIsMissingUnreadableOrDifferent)
{
    const std::string servedMd5 = OwnMd5Hex(kServed);
    const std::string oldMd5 = OwnMd5Hex(kOld);
    // This is the upper-case form of the old digest, used to show that letter case makes no
    // difference.
    std::string upper = oldMd5;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // Locked means the file exists, but an open handle forbids anyone else to read it.
    enum class Local { None, Old, Locked };
    struct Case {
        const char* what;
        Local local;
        std::string md5;
        size_t gets;
        PictureUpdate outcome;
        const char* content; // afterwards; null: no file
    } cases[] = {
        {"present, md5 equal", Local::Old, oldMd5, 0, PictureUpdate::Kept, kOld},
        {"present, md5 equal in upper case", Local::Old, upper, 0, PictureUpdate::Kept, kOld},
        {"present, md5 differs", Local::Old, servedMd5, 1, PictureUpdate::Downloaded, kServed},
        {"present, no md5", Local::Old, "", 0, PictureUpdate::Kept, kOld},
        {"missing, no md5", Local::None, "", 1, PictureUpdate::Downloaded, kServed},
        {"missing, md5", Local::None, servedMd5, 1, PictureUpdate::Downloaded, kServed},
        {"unreadable, no md5", Local::Locked, "", 1, PictureUpdate::Downloaded, kServed},
        {"unreadable, md5", Local::Locked, oldMd5, 1, PictureUpdate::Downloaded, kServed},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets its own path, p1.png onward, so earlier cases cannot affect the counts or
        // the file.
        const std::string name = "/img/p" + std::to_string(++n) + ".png";
        services.server.ServeContent(name, kServed);
        const std::wstring path = PicturePath(kFolder, FilesUrl(name));
        HANDLE lock = INVALID_HANDLE_VALUE;
        if (c.local != Local::None) box.WriteFile(path, kOld);
        if (c.local == Local::Locked) {
            // Another program holds the picture and lets nobody read it (but lets it go).
            lock = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                               nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
            // The share mode lacks FILE_SHARE_READ, so the update cannot read the file and must
            // fetch it. The write and delete sharing still let the update replace the file while
            // this handle is open.
            ASSERT_NE(INVALID_HANDLE_VALUE, lock);
        }
        // An unreadable file counts as missing even when the given MD5 is the old file's own, so
        // it is fetched.
        EXPECT_EQ(c.outcome, UpdatePicture(FilesUrl(name), path, c.md5, kBannerPictureTexts));
        if (lock != INVALID_HANDLE_VALUE) CloseHandle(lock);
        EXPECT_EQ(c.gets, Gets(name));
        EXPECT_EQ(c.content != nullptr, box.Exists(path));
        if (c.content) {
            EXPECT_EQ(c.content, box.ReadFile(path));
        }
        // After every case, whether the picture was kept or fetched, no .part file may remain
        // beside it.
        EXPECT_FALSE(box.Exists(path + L".part"));
    }
}

// Each failing reply is tried twice, and the outcome is Failed whether the cause is the status
// code or a cut-off body.
TEST_F(PictureCacheTest, FailingServerIsAskedTwiceAndLeavesNoPartialPicture)
{
    struct Case {
        const char* what;
        bool oldThere;
        TestHttpReply reply;
    } cases[] = {
        {"status 500, nothing there", false, TextReply(500, "broken")},
        {"status 404, an older picture there", true, TextReply(404, "gone")},
        {"cut off half-way, nothing there", false,
         [] {
             // This is a 200 reply whose body is cut short, so the status alone does not show that
             // the transfer failed.
             TestHttpReply cut = TextReply(200, "0123456789abcdef0123456789abcdef");
             cut.cutAfter = 10;
             return cut;
         }()},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string name = "/img/f" + std::to_string(++n) + ".png";
        services.server.Route(name, [reply = c.reply](const testsupport::TestHttpRequest&) { return reply; });
        const std::wstring path = PicturePath(kFolder, FilesUrl(name));
        if (c.oldThere) box.WriteFile(path, kOld);
        // The expected MD5 is that of kServed, so in the 404 case the older picture differs from
        // it and a fetch is attempted.
        EXPECT_EQ(PictureUpdate::Failed, UpdatePicture(FilesUrl(name), path, OwnMd5Hex(kServed), kToolbarPictureTexts));
        EXPECT_EQ(2u, Gets(name));
        // An older picture stays whole; nothing the transfers wrote is left.
        EXPECT_EQ(c.oldThere, box.Exists(path));
        if (c.oldThere) {
            EXPECT_EQ(kOld, box.ReadFile(path));
        }
        EXPECT_FALSE(box.Exists(path + L".part"));
    }
}

// A transfer that broke off must not leave a file that a later run, whose answer has no
// MD5, would keep as the picture.
TEST_F(PictureCacheTest, LaterRunFetchesAgainAfterATransferBrokeOff)
{
    TestHttpReply cut = TextReply(200, kServed);
    cut.cutAfter = 5;
    // The first two requests get the cut reply, used up by the first call and its retry. Later
    // requests get the full content, which gives the count of 3.
    services.server.Script("/img/cut.png", {cut, cut});
    services.server.ServeContent("/img/cut.png", kServed);
    const std::wstring path = PicturePath(kFolder, FilesUrl("/img/cut.png"));

    EXPECT_EQ(PictureUpdate::Failed, UpdatePicture(FilesUrl("/img/cut.png"), path, "", kBannerPictureTexts));
    EXPECT_FALSE(box.Exists(path));
    // With an empty MD5 a present file would be kept, so Downloaded here proves the broken
    // transfer left nothing behind.
    EXPECT_EQ(PictureUpdate::Downloaded, UpdatePicture(FilesUrl("/img/cut.png"), path, "", kBannerPictureTexts));
    EXPECT_EQ(kServed, box.ReadFile(path));
    EXPECT_EQ(3u, Gets("/img/cut.png"));
}

TEST_F(PictureCacheTest, RefusedNameIsNeverFetched)
{
    services.server.ServeContent("/img/..", kServed);
    EXPECT_EQ(PictureUpdate::Refused,
              UpdatePicture(FilesUrl("/img/.."), PicturePath(kFolder, FilesUrl("/img/..")), "", kBannerPictureTexts));
    // An empty address is refused as well, before any request.
    EXPECT_EQ(PictureUpdate::Refused, UpdatePicture("", PicturePath(kFolder, ""), "", kToolbarPictureTexts));
    EXPECT_TRUE(services.server.Requests().empty());
}

TEST_F(PictureCacheTest, FolderIsMadeWithItsParents)
{
    // PictureFolder joins the base folder and the relative folder, ends the result with a
    // backslash and creates every missing level.
    const std::wstring folder = PictureFolder(L"C:\\Other Launcher\\", L"img\\toolbars\\");
    EXPECT_EQ(L"C:\\Other Launcher\\img\\toolbars\\", folder);
    EXPECT_TRUE(IsDirectoryExist(folder));
}
