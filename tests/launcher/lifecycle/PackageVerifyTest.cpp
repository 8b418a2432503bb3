/*
 * Tests the package check that follows a download: HashDownloadedPackage hashes the local copy,
 * and ComparePackageMd5 compares that digest with the server's MD5 to choose between unpacking and
 * downloading again. HashAndCompare chains the two as the window does, feeding the hash result's
 * path and digest into the check request. The tests cover matching regardless of letter case,
 * empty digests that never match, the stop flag, and two hashing workers running at once. They
 * also cover an address whose last segment must never be hashed.
 */
#include "PackageVerify.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "LifecycleTestKit.h"
#include "Sandbox.h"
#include "StringUtil.h"

using lifecycletest::Describe;
using lifecycletest::EventParams;
using lifecycletest::OwnMd5Hex;

using lifecycletest::UpperText;

namespace {

using lifecycletest::kInstall;
// The local file the hash reads is the install folder plus the last segment of kUrl; the tests
// expect this path back as hashed.localPath.
const std::wstring kLocal = kInstall + L"QARTEX_2.0.0.7z";
const char kUrl[] = "https://cdn.lifecycle.test/packages/QARTEX_2.0.0.7z";

// The hashing worker and the comparison as the window runs them one after the other.
PackageCheckResult HashAndCompare(const std::string& serverMd5, double size, PackageHashResult* hashed = nullptr)
{
    PackageHashRequest hash;
    hash.installPath = kInstall;
    hash.url = kUrl;
    PackageHashResult hashResult = HashDownloadedPackage(hash);
    // A caller may ask for the raw hash result, so that its path, digest and posted steps can be
    // checked apart from the comparison.
    if (hashed) *hashed = hashResult;
    PackageCheckRequest check;
    check.package.url = kUrl;
    check.package.md5 = serverMd5;
    check.package.size = size;
    // The check sees only what the hash produced, so a missing file reaches the comparison as an
    // empty localMd5.
    check.package.localPath = hashResult.localPath;
    check.package.localMd5 = hashResult.localMd5;
    return ComparePackageMd5(check);
}

// Each row builds a fresh sandbox, so a file deleted by a failed row cannot affect the next row.
TEST(PackageVerify, ServerMd5DecidesBetweenUnpackAndDownloadAgain)
{
    const std::string bytes = "a small package of the demo game, packed";
    const std::string md5 = OwnMd5Hex(bytes);
    struct Row {
        const char* name;
        std::string serverMd5;
        bool fileThere;
        bool matched;
    };
    // The rows cover both letter cases of the right digest, a different digest, an empty server
    // value and an absent file. Only the first two rows expect a match.
    const Row rows[] = {
        {"UpperCase", UpperText(md5), true, true},
        {"LowerCase", md5, true, true},
        {"Wrong", OwnMd5Hex("another package"), true, false},
        {"EmptyServerMd5", "", true, false},
        {"FileMissing", md5, false, false},
        // An unreadable file and an answer without an MD5 are both empty: still no match.
        {"FileMissingAndEmptyServerMd5", "", false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        CSandbox box;
        // Without the file, the hash yields an empty localMd5, which the comparison treats like a
        // wrong digest.
        if (row.fileThere) box.WriteFile(kLocal, bytes);
        PackageHashResult hashed;
        // The failed rows expect 1234 back as totalDownloadSize, which shows that the answer's
        // size is what gets queued for download.
        PackageCheckResult result = HashAndCompare(row.serverMd5, 1234, &hashed);

        EXPECT_FALSE(hashed.stopped);
        EXPECT_EQ(WStringToUtf8(kLocal), hashed.localPath);
        EXPECT_EQ(row.fileThere ? md5 : "", hashed.localMd5);
        // In every row the hashing posts the same two steps, an event and then a post, whether or
        // not the file was found.
        EXPECT_EQ(
            (std::vector<std::string>{"event launcher_mainInterface.0.show launcher_mainInterface", "post 1138 0 0"}),
            Describe(hashed.steps));
        EXPECT_EQ(10, EventParams(hashed.steps)[0]["status"].asInt());
        EXPECT_EQ("compare package finished", EventParams(hashed.steps)[0]["status_msg"].asString());

        EXPECT_EQ(row.matched, result.matched);
        // Both MD5s are left upper-cased, as the unpack records store them.
        EXPECT_EQ(UpperText(row.serverMd5), result.package.md5);
        EXPECT_EQ(UpperText(hashed.localMd5), result.package.localMd5);
        ASSERT_EQ(1u, result.steps.size());
        const Json::Value status = EventParams(result.steps)[0];
        // A match keeps the file and starts the unpack with nothing queued. A mismatch deletes the
        // local file, queues kUrl with the answer's size, and switches the main button to
        // download.
        if (row.matched) {
            EXPECT_TRUE(result.startUnpack);
            EXPECT_EQ(1, result.packageCount);
            EXPECT_TRUE(result.downloadQueue.empty());
            EXPECT_EQ(0, result.totalDownloadSize);
            EXPECT_FALSE(result.showFileError);
            EXPECT_EQ(L"btn_startgame", result.mainButton);
            EXPECT_FALSE(result.mainButtonEnabled);
            EXPECT_EQ(2, status["status"].asInt());
            EXPECT_EQ("uncompress game package", status["status_msg"].asString());
            EXPECT_TRUE(box.Exists(kLocal));
        } else {
            EXPECT_FALSE(result.startUnpack);
            EXPECT_EQ(0, result.packageCount);
            EXPECT_EQ(std::vector<std::string>{kUrl}, result.downloadQueue);
            EXPECT_EQ(1234, result.totalDownloadSize);
            EXPECT_TRUE(result.showFileError);
            EXPECT_TRUE(result.resetJob);
            EXPECT_EQ(L"btn_download", result.mainButton);
            EXPECT_EQ(4, status["status"].asInt());
            EXPECT_EQ("show download game btn", status["status_msg"].asString());
            EXPECT_FALSE(box.Exists(kLocal)) << "the damaged file must go";
        }
    }
}

// Md5Matches ignores letter case. An empty value on either side is a mismatch, even against
// another empty value.
TEST(PackageVerify, Md5MatchIgnoresCaseAndNeverMatchesEmpty)
{
    const std::string md5 = OwnMd5Hex("x");
    EXPECT_TRUE(Md5Matches(md5, UpperText(md5)));
    EXPECT_TRUE(Md5Matches(UpperText(md5), md5));
    EXPECT_FALSE(Md5Matches("", ""));
    EXPECT_FALSE(Md5Matches(md5, ""));
    EXPECT_FALSE(Md5Matches("", md5));
    EXPECT_FALSE(Md5Matches(md5, OwnMd5Hex("y")));
}

// The flag is already set before the call, so hashing a 4 MiB file posts no steps, returns no
// digest and leaves the file in place.
TEST(PackageVerify, StopFlagEndsTheHashingWithoutAMessage)
{
    CSandbox box;
    box.WriteFile(kLocal, std::string(4 * 1024 * 1024, 'q'));
    std::atomic<bool> stop{true};
    PackageHashRequest request;
    request.installPath = kInstall;
    request.url = kUrl;
    request.stop = &stop;
    PackageHashResult result = HashDownloadedPackage(request);
    EXPECT_TRUE(result.stopped);
    EXPECT_TRUE(result.steps.empty());
    EXPECT_EQ("", result.localMd5);
    EXPECT_TRUE(box.Exists(kLocal)) << "a stopped check deletes nothing";
}

// The hashing workers used to share one digest object: two running at once mixed their
// files. Each now has its own; only the stop flag is shared.
TEST(PackageVerify, HashingWorkersRunningAtOnceEachGetTheirOwnDigest)
{
    CSandbox box;
    // The two files differ in length and in content, so a digest computed from the wrong file, or
    // from parts of both, would fail the checks below.
    const std::string first(3 * 1024 * 1024 + 5, 'a');
    std::string second(2 * 1024 * 1024 + 9, 'b');
    second[777] = 'c';
    box.WriteFile(kInstall + L"QARTEX_2.0.0.7z", first);
    box.WriteFile(kInstall + L"QARTEX_1.0.0_2.0.0_sdk_diff.7z", second);
    std::atomic<bool> stop{false};
    std::vector<std::string> firstDigests, secondDigests;
    // HashLocalPackage runs eight times on a second thread while HashDownloadedPackage runs eight
    // times on this one. Both read the same stop flag.
    std::thread local([&] {
        for (int i = 0; i < 8; ++i) {
            LocalHashRequest request;
            request.installPath = kInstall;
            request.url = "https://cdn/QARTEX_1.0.0_2.0.0_sdk_diff.7z";
            request.stop = &stop;
            secondDigests.push_back(HashLocalPackage(request).localMd5);
        }
    });
    for (int i = 0; i < 8; ++i) {
        PackageHashRequest request;
        request.installPath = kInstall;
        request.url = kUrl;
        request.stop = &stop;
        firstDigests.push_back(HashDownloadedPackage(request).localMd5);
    }
    // The join must come before secondDigests is read, since the other thread fills that vector.
    local.join();
    for (const std::string& digest : firstDigests) EXPECT_EQ(OwnMd5Hex(first), digest);
    for (const std::string& digest : secondDigests) EXPECT_EQ(OwnMd5Hex(second), digest);
}

// An address ending in '..' yields no local path, so nothing is read. The comparison then fails
// without deleting anything, and a file elsewhere on the drive stays untouched.
TEST(PackageVerify, UnsafeAddressIsNeverHashedAndFailsTheCheck)
{
    CSandbox box;
    box.WriteFile(L"D:\\Games\\secret.txt", "not a package");
    PackageHashRequest request;
    request.installPath = kInstall;
    request.url = "https://cdn/packages/..";
    PackageHashResult hashed = HashDownloadedPackage(request);
    EXPECT_EQ("", hashed.localPath);
    EXPECT_EQ("", hashed.localMd5);
    PackageCheckRequest check;
    check.package.url = request.url;
    check.package.md5 = OwnMd5Hex("not a package");
    check.package.localPath = hashed.localPath;
    check.package.localMd5 = hashed.localMd5;
    PackageCheckResult result = ComparePackageMd5(check);
    EXPECT_FALSE(result.matched);
    // fileDeleted stays false because the comparison had no local path to delete.
    EXPECT_FALSE(result.fileDeleted);
    EXPECT_TRUE(box.Exists(L"D:\\Games\\secret.txt"));
}

} // namespace
