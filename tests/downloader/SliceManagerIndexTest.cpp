/*
 * Tests how SliceManager writes and reads its resume index. The index is a file beside the target
 * ending in .efdindex, holding a fixed magic text and then JSON. WriteIndex records the size, both
 * URLs, content md5, the temporary file path, the clock time and each slice's begin, end and bytes
 * on disk. LoadIndex reads these back and refuses with a distinct code when the text or plan is
 * malformed, when the size, content md5 or redirect URL changed, when the time limit passed, or
 * when the temporary file is wrong. The clock is pinned so update times are exact.
 */
#include <functional>
#include <memory>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "DownloaderSandbox.h"
#include "Slice.h"
#include "SliceManager.h"
#include "TargetFile.h"
#include "Win32.h"

using namespace DOWNLOADER;
using nlohmann::json;

namespace {
// 34 characters, which is why StoredIndex skips 34 bytes before parsing the JSON.
const char kMagic[] = "DOWNLOADER:EASY-FILE-DOWNLOAD(1.0)";
// The pinned clock value, written as update_time and used as the current time by the expiry
// checks.
const long long kNow = 1700000000;
} // namespace

class SliceManagerIndex : public DownloaderSandbox {
protected:
    void SetUp() override
    {
        DownloaderSandbox::SetUp();
        PinClock(kNow);
        m_run.reset(new RunningOptions(Win("dl\\file.bin")));
        m_run->options.url = "https://example.invalid/file.bin";
        m_run->options.slicePolicy = FixedSliceSize;
        // Slices of 4 bytes, so a 10-byte file gets slices starting at 0, 4 and 8.
        m_run->options.slicePolicyValue = 4;
    }

    // A download of 10 bytes in three slices with 4, 1 and 0 bytes written,
    // its index written by the manager itself.
    void WriteFirstAttempt()
    {
        // The redirect URL given here is stored as redirect_url, and Load compares its own
        // argument against it.
        auto manager = std::make_shared<SliceManager>(&m_run->options, "https://cdn.invalid/file.bin");
        manager->SetFileSize(10);
        // Mixed case, so later tests can see whether content md5 compares ignore case.
        manager->SetContentMd5("AbC");
        ASSERT_EQ(manager->CreateTmpFile(true), SUCCESSED);
        ASSERT_EQ(manager->Slices().size(), 3u);
        // Without caches the bytes go straight to disk, so the index counts 4 and 1 and the
        // temporary file holds "abcde".
        ASSERT_TRUE(manager->Slices()[0]->WriteBuffer("abcd", 4));
        ASSERT_TRUE(manager->Slices()[1]->WriteBuffer("e", 1));
        ASSERT_TRUE(manager->WriteIndex());
        // Kept so each test can load changed copies of this first index.
        m_original = StoredIndex();
    }

    json StoredIndex()
    {
        std::string bytes = ReadAll("dl/file.bin.efdindex");
        // Skips the 34-byte magic text.
        return json::parse(bytes.substr(34));
    }

    void WriteIndexJson(const json& index) { WriteAll("dl/file.bin.efdindex", std::string(kMagic) + index.dump()); }

    // Loads the stored index with a changed copy of it.
    Result LoadChanged(const std::function<void(json&)>& change, long long size = 10, const std::string& md5 = "abc",
                       const std::string& redirect = "https://cdn.invalid/file.bin")
    {
        // Changes a copy, so m_original stays as first written.
        json index = m_original;
        change(index);
        WriteIndexJson(index);
        return Load(size, md5, redirect);
    }

    Result Load(long long size = 10, const std::string& md5 = "abc",
                const std::string& redirect = "https://cdn.invalid/file.bin")
    {
        // A new manager for each load, kept in m_loaded for the checks that follow.
        m_loaded = std::make_shared<SliceManager>(&m_run->options, redirect);
        return m_loaded->LoadIndex(size, md5);
    }

    std::unique_ptr<RunningOptions> m_run;
    std::shared_ptr<SliceManager> m_loaded;
    json m_original;
};

TEST_F(SliceManagerIndex, IndexPathSitsBesideTheTarget)
{
    struct Case {
        const char* target;
        const char* index;
    } cases[] = {
        {"D:\\dl\\file.bin", "D:\\dl\\file.bin.efdindex"},
        {"file.bin", "file.bin.efdindex"},
        {"D:\\file.bin", "D:\\file.bin.efdindex"},
        {"D:/dl/file.bin", "D:/dl/file.bin.efdindex"},
        {"\\file.bin", "file.bin.efdindex"},
    };
    // Each target keeps its folder and separator style. The one with a leading backslash and no
    // folder gets its index with the backslash dropped.
    for (const Case& c : cases) {
        m_run->options.targetFilePath = c.target;
        SliceManager manager(&m_run->options, "");
        EXPECT_EQ(manager.IndexPath(), c.index) << c.target;
    }
}

TEST_F(SliceManagerIndex, WritesTheExactIndexBytes)
{
    WriteFirstAttempt();
    // Keys come out in alphabetical order. capacity holds bytes on disk (4, 1, 0), and the last
    // slice stays open with end -1 even though the size is known.
    EXPECT_EQ(ReadAll("dl/file.bin.efdindex"),
              std::string(kMagic) + "{\"content_md5\":\"AbC\",\"file_size\":10,\"redirect_url\":\"https://cdn.invalid/"
                                    "file.bin\",\"slices\":[{\"begin\":0,\"capacity\":4,\"end\":3},{\"begin\":4,"
                                    "\"capacity\":1,\"end\":7},{\"begin\":8,\"capacity\":0,\"end\":-1}],"
                                    "\"target_tmp_file_path\":\"D:\\\\dl\\\\file.bin.tmp\",\"update_time\":1700000000,"
                                    "\"url\":\"https://example.invalid/file.bin\"}");
    // The temporary file is sized to 10 bytes up front, so bytes not yet received read as zero.
    EXPECT_EQ(ReadAll("dl/file.bin.tmp"), std::string("abcde") + std::string(5, '\0'));
}

TEST_F(SliceManagerIndex, WriteIndexCountsOnlyWrittenBytesAndKeepsTextAsUtf8)
{
    auto manager = std::make_shared<SliceManager>(&m_run->options, "https://cdn.invalid/d\xc3\xa9j\xc3\xa0");
    manager->SetFileSize(-1);
    ASSERT_EQ(manager->CreateTmpFile(false), SUCCESSED);
    // Bytes held in a cache are not on disk, so the index records capacity 0 despite the 6 bytes
    // written.
    manager->Slices()[0]->AllocateCache(64);
    ASSERT_TRUE(manager->Slices()[0]->WriteBuffer("cached", 6));
    ASSERT_TRUE(manager->WriteIndex());
    json index = StoredIndex();
    EXPECT_EQ(index["slices"], json::parse("[{\"begin\":0,\"capacity\":0,\"end\":-1}]"));
    EXPECT_EQ(index["file_size"], -1);
    EXPECT_NE(ReadAll("dl/file.bin.efdindex").find("d\xc3\xa9j\xc3\xa0"),
              std::string::npos); // The index is replaced whole through a side file that does not stay.
    EXPECT_FALSE(Exists("dl/file.bin.efdindex.part"));
}

TEST_F(SliceManagerIndex, TextThatIsNotUtf8KeepsTheOldIndex)
{
    WriteFirstAttempt();
    std::string before = ReadAll("dl/file.bin.efdindex");
    // 0xff is never valid in UTF-8, so WriteIndex fails.
    auto manager = std::make_shared<SliceManager>(&m_run->options, "https://cdn.invalid/\xff");
    manager->SetFileSize(10);
    ASSERT_EQ(manager->CreateTmpFile(true), SUCCESSED);
    EXPECT_FALSE(manager->WriteIndex());
    // The failed write leaves the earlier index unchanged byte for byte.
    EXPECT_EQ(ReadAll("dl/file.bin.efdindex"), before);
}

TEST_F(SliceManagerIndex, ResumesTheStoredPlan)
{
    WriteFirstAttempt();
    m_run->verbose.clear();
    // The md5 argument differs from the stored AbC only in case, and it becomes the manager's
    // value.
    ASSERT_EQ(Load(10, "ABC"), SUCCESSED) << m_run->errors;
    ASSERT_EQ(m_loaded->Slices().size(), 3u);
    // Each row holds index, begin, end and bytes written. Loaded slices are numbered from 1, fresh
    // ones from 0.
    const long long expected[3][4] = {{1, 0, 3, 4}, {2, 4, 7, 1}, {3, 8, -1, 0}};
    for (int i = 0; i < 3; ++i) {
        const Slice& slice = *m_loaded->Slices()[i];
        EXPECT_EQ(slice.index, expected[i][0]);
        EXPECT_EQ(slice.begin, expected[i][1]);
        EXPECT_EQ(slice.end, expected[i][2]);
        EXPECT_EQ(slice.Written(), expected[i][3]);
    }
    EXPECT_EQ(m_loaded->FileSize(), 10);
    EXPECT_EQ(m_loaded->ContentMd5(), "ABC");
    ASSERT_TRUE(m_loaded->TmpFile());
    EXPECT_TRUE(m_loaded->TmpFile()->IsOpen());
    // The 4 + 1 bytes of the first attempt.
    EXPECT_EQ(m_loaded->DownloadedSize(), 5);
    // (3) is end minus begin, 3 - 0 and 7 - 4, and (*) marks the open end.
    EXPECT_NE(m_run->verbose.find("[downloader] Load exist slice success.\n"
                                  "<0> [0~3] (3), Disk: 4, Buffer: 0\r\n"
                                  "<1> [4~7] (3), Disk: 1, Buffer: 0\r\n"
                                  "<2> [8~-1] (*), Disk: 0, Buffer: 0\r\n"),
              std::string::npos)
        << m_run->verbose;
}

TEST_F(SliceManagerIndex, RefusesAMissingShortOrForeignFile)
{
    EXPECT_EQ(Load(), OPEN_INDEX_FILE_FAILED);
    // One character short of the magic text.
    WriteAll("dl/file.bin.efdindex", "DOWNLOADER:EASY-FILE-DOWNLOAD(1.0");
    EXPECT_EQ(Load(), INVALID_INDEX_FORMAT);
    WriteAll("dl/file.bin.efdindex", "DOWNLOADER:EASY-FILE-DOWNLOAD(2.0){}");
    EXPECT_EQ(Load(), INVALID_INDEX_FORMAT);
    // Short and foreign-magic files are refused without an error line; only bad JSON after a good
    // magic is logged.
    EXPECT_EQ(m_run->errors, "");
    WriteAll("dl/file.bin.efdindex", std::string(kMagic) + "{not json");
    EXPECT_EQ(Load(), INVALID_INDEX_FORMAT);
    EXPECT_NE(m_run->errors.find("[downloader] Load exist slice exception: "), std::string::npos);
    // A failed load leaves no slices and no open temporary file.
    EXPECT_TRUE(m_loaded->Slices().empty());
    EXPECT_FALSE(m_loaded->TmpFile());
}

TEST_F(SliceManagerIndex, ReadsUpToTheFirstNul)
{
    WriteFirstAttempt();
    // Everything from the first NUL on is ignored, so the padded index still loads.
    WriteAll("dl/file.bin.efdindex", ReadAll("dl/file.bin.efdindex") + std::string("\0garbage", 8));
    EXPECT_EQ(Load(), SUCCESSED) << m_run->errors;
}

TEST_F(SliceManagerIndex, WrongMemberTypesAreFormatErrors)
{
    WriteFirstAttempt();
    // Each change gives one member the wrong type or removes it. 1e300 is out of range for an
    // integer end.
    const std::function<void(json&)> changes[] = {
        [](json& j) { j["file_size"] = "10"; },
        [](json& j) { j.erase("update_time"); },
        [](json& j) { j["content_md5"] = 5; },
        [](json& j) { j["slices"] = "none"; },
        [](json& j) { j["slices"][0]["capacity"] = true; },
        [](json& j) { j["slices"][1].erase("begin"); },
        [](json& j) { j["slices"][0]["end"] = 1e300; },
        [](json& j) { j["redirect_url"] = nullptr; },
    };
    int number = 0;
    for (const auto& change : changes) {
        // Cleared per change so each check sees only that change's line.
        m_run->errors.clear();
        EXPECT_EQ(LoadChanged(change), INVALID_INDEX_FORMAT) << "change #" << number;
        EXPECT_NE(m_run->errors.find("Load exist slice exception"), std::string::npos) << "change #" << number;
        ++number;
    }
}

TEST_F(SliceManagerIndex, AcceptsFloatingAndUnsignedNumbers)
{
    WriteFirstAttempt();
    ASSERT_EQ(LoadChanged([](json& j) {
                  // A capacity of 3.9 is cut to 3 bytes written, and an unsigned file size is read
                  // as 10.
                  j["slices"][0]["capacity"] = 3.9;
                  j["file_size"] = 10u;
              }),
              SUCCESSED)
        << m_run->errors;
    EXPECT_EQ(m_loaded->Slices()[0]->Written(), 3);
}

TEST_F(SliceManagerIndex, ExpiryBoundary)
{
    WriteFirstAttempt();
    m_run->options.tmpFileExpiredTime = 100;
    // An age equal to the 100-second limit still loads, and 101 seconds expires.
    EXPECT_EQ(LoadChanged([](json& j) { j["update_time"] = kNow - 100; }), SUCCESSED);
    EXPECT_EQ(LoadChanged([](json& j) { j["update_time"] = kNow - 101; }), TMP_FILE_EXPIRED);
    // Expiry is not logged as an error.
    EXPECT_EQ(m_run->errors, "");
    // A huge negative update time is treated as expired.
    EXPECT_EQ(LoadChanged([](json& j) { j["update_time"] = -9223372036854775807LL; }), TMP_FILE_EXPIRED);
    // A limit of 0 accepts an index written this very second. A negative limit accepts even update
    // time 0.
    m_run->options.tmpFileExpiredTime = 0;
    EXPECT_EQ(LoadChanged([](json& j) { j["update_time"] = kNow; }), SUCCESSED);
    m_run->options.tmpFileExpiredTime = -1;
    EXPECT_EQ(LoadChanged([](json& j) { j["update_time"] = 0; }), SUCCESSED);
}

TEST_F(SliceManagerIndex, SizeChangeExpiresEvenWithoutExpiry)
{
    WriteFirstAttempt();
    // A different size expires the index, and the log gives old and new size.
    EXPECT_EQ(Load(11), TMP_FILE_EXPIRED);
    EXPECT_NE(m_run->errors.find("[downloader] File size has changed, tmp file expired: 10 -> 11."), std::string::npos);
}

TEST_F(SliceManagerIndex, ContentMd5IgnoresCaseAndCountsOnlyWhenEnabled)
{
    WriteFirstAttempt();
    m_run->options.contentMd5Enabled = true;
    // aBc matches the stored AbC, so the compare ignores case, while abd does not.
    EXPECT_EQ(Load(10, "aBc"), SUCCESSED);
    EXPECT_EQ(Load(10, "abd"), TMP_FILE_EXPIRED);
    EXPECT_NE(m_run->errors.find("[downloader] Content md5 has changed, tmp file expired: AbC -> abd."),
              std::string::npos);
    m_run->options.contentMd5Enabled = false;
    // With the check off, the new md5 is taken as the manager's value.
    EXPECT_EQ(Load(10, "abd"), SUCCESSED);
    EXPECT_EQ(m_loaded->ContentMd5(), "abd");
}

TEST_F(SliceManagerIndex, TemporaryFileMustBeTheOneBesideTheTarget)
{
    WriteFirstAttempt();
    WriteAll("other.bin", std::string(10, 'o'));
    m_run->errors.clear();
    // An index that names a path other than the one beside the target is refused, and the other
    // file is left as it was.
    EXPECT_EQ(LoadChanged([this](json& j) { j["target_tmp_file_path"] = Win("other.bin"); }), TMP_FILE_CANNOT_RW);
    EXPECT_NE(m_run->errors.find("Index names another temporary file"), std::string::npos);
    EXPECT_EQ(LoadChanged([](json& j) { j["target_tmp_file_path"] = ""; }), TMP_FILE_CANNOT_RW);
    EXPECT_EQ(ReadAll("other.bin"), std::string(10, 'o'));
}

TEST_F(SliceManagerIndex, TemporaryFileMustBeThereAndWritable)
{
    WriteFirstAttempt();
    // A read-only temporary file is refused. Once the attributes are back to normal and the file
    // is deleted, a missing file is refused too.
    ASSERT_TRUE(SetFileAttributesW(L"D:\\dl\\file.bin.tmp", FILE_ATTRIBUTE_READONLY));
    EXPECT_EQ(Load(), TMP_FILE_CANNOT_RW);
    ASSERT_TRUE(SetFileAttributesW(L"D:\\dl\\file.bin.tmp", FILE_ATTRIBUTE_NORMAL));
    ASSERT_TRUE(DeleteFileW(L"D:\\dl\\file.bin.tmp"));
    EXPECT_EQ(Load(), TMP_FILE_CANNOT_RW);
}

TEST_F(SliceManagerIndex, TemporaryFileOfAnotherLengthIsRefused)
{
    WriteFirstAttempt();
    // The temporary file must be exactly the stored 10 bytes long; 9 and 11 both fail and leave no
    // temporary file open.
    WriteAll("dl/file.bin.tmp", std::string(9, 'x'));
    EXPECT_EQ(Load(), TMP_FILE_SIZE_ERROR);
    WriteAll("dl/file.bin.tmp", std::string(11, 'x'));
    EXPECT_EQ(Load(), TMP_FILE_SIZE_ERROR);
    EXPECT_FALSE(m_loaded->TmpFile());
}

TEST_F(SliceManagerIndex, RedirectUrlCheckIsCaseSensitiveAndSwitchable)
{
    WriteFirstAttempt();
    // Redirect URLs that differ only in letter case are refused, and no error line is written.
    EXPECT_EQ(Load(10, "abc", "https://CDN.invalid/file.bin"), REDIRECT_URL_DIFFERENT);
    EXPECT_EQ(m_run->errors, "");
    m_run->options.redirectedUrlCheckEnabled = false;
    // With the check off, any redirect URL is accepted.
    EXPECT_EQ(Load(10, "abc", "https://other.invalid/file.bin"), SUCCESSED);
}

TEST_F(SliceManagerIndex, EmptyUrlIsTakenFromTheIndex)
{
    WriteFirstAttempt();
    m_run->options.url = "https://now.invalid/x";
    // A non-empty url in options is kept over the stored one.
    ASSERT_EQ(LoadChanged([](json& j) { j["url"] = "https://then.invalid/x"; }), SUCCESSED);
    EXPECT_EQ(m_run->options.url, "https://now.invalid/x");
    m_run->options.url.clear();
    // Load reads the index LoadChanged just wrote, and the empty url in options is filled from it.
    ASSERT_EQ(Load(), SUCCESSED);
    EXPECT_EQ(m_run->options.url, "https://then.invalid/x");
}

TEST_F(SliceManagerIndex, DamagedPlanStartsAfresh)
{
    WriteFirstAttempt();
    // Each plan breaks one rule for a 10-byte file. Slices must start at 0, follow on with no gap
    // or overlap and run forwards. They must reach byte 9, or end in an open slice that begins
    // inside the file. Only the last slice may be open, capacity must lie between 0 and the
    // slice's length, and the list may be neither empty nor null.
    const char* plans[] = {
        "[{\"begin\":0,\"capacity\":0,\"end\":5},{\"begin\":4,\"capacity\":0,\"end\":-1}]",  // overlap
        "[{\"begin\":0,\"capacity\":0,\"end\":3},{\"begin\":5,\"capacity\":0,\"end\":-1}]",  // gap
        "[{\"begin\":1,\"capacity\":0,\"end\":-1}]",                                         // no start
        "[{\"begin\":0,\"capacity\":0,\"end\":3},{\"begin\":4,\"capacity\":0,\"end\":12}]",  // past end
        "[{\"begin\":0,\"capacity\":0,\"end\":3},{\"begin\":4,\"capacity\":0,\"end\":8}]",   // short
        "[{\"begin\":0,\"capacity\":5,\"end\":3},{\"begin\":4,\"capacity\":0,\"end\":-1}]",  // capacity
        "[{\"begin\":0,\"capacity\":11,\"end\":-1}]",                                        // capacity
        "[{\"begin\":0,\"capacity\":-1,\"end\":-1}]",                                        // negative
        "[{\"begin\":0,\"capacity\":0,\"end\":-1},{\"begin\":0,\"capacity\":0,\"end\":3}]",  // open not last
        "[{\"begin\":0,\"capacity\":0,\"end\":4},{\"begin\":5,\"capacity\":0,\"end\":2}]",   // reversed
        "[{\"begin\":0,\"capacity\":0,\"end\":9},{\"begin\":10,\"capacity\":0,\"end\":-1}]", // empty tail
        "[]",
        "null",
    };
    for (const char* plan : plans) {
        m_run->errors.clear();
        EXPECT_EQ(LoadChanged([plan](json& j) { j["slices"] = json::parse(plan); }), INVALID_INDEX_FORMAT) << plan;
        EXPECT_NE(m_run->errors.find("invalid slice plan"), std::string::npos) << plan;
        // A refused plan leaves no slices and no temporary file.
        EXPECT_TRUE(m_loaded->Slices().empty()) << plan;
        EXPECT_FALSE(m_loaded->TmpFile()) << plan;
    }
    // Either one slice covering all 10 bytes, or an open last slice whose capacity of 6 fills
    // bytes 4 to 9.
    const char* good[] = {
        "[{\"begin\":0,\"capacity\":10,\"end\":9}]",
        "[{\"begin\":0,\"capacity\":4,\"end\":3},{\"begin\":4,\"capacity\":6,\"end\":-1}]",
    };
    for (const char* plan : good) {
        EXPECT_EQ(LoadChanged([plan](json& j) { j["slices"] = json::parse(plan); }), SUCCESSED) << plan;
    }
}

TEST_F(SliceManagerIndex, FreshPlanReplacesAnExistingTemporaryFile)
{
    // A 50-byte leftover temporary file that a fresh plan must replace.
    WriteAll("dl/file.bin.tmp", std::string(50, 'x'));
    auto manager = std::make_shared<SliceManager>(&m_run->options, "");
    manager->SetFileSize(10);
    ASSERT_EQ(manager->CreateTmpFile(true), SUCCESSED);
    EXPECT_EQ(manager->TmpFile()->Path(), Win("dl\\file.bin.tmp"));
    EXPECT_EQ(manager->TmpFile()->Size(), 10);
    manager->Reset();
    // The file is cut to the planned 10 bytes, and none of the leftover bytes remain.
    EXPECT_EQ(ReadAll("dl/file.bin.tmp"), std::string(10, '\0'));
}

TEST_F(SliceManagerIndex, FreshPlanThatCannotCreateItsFileLogsTheCause)
{
    // A file named dl where the folder should be means the temporary file cannot be created.
    WriteAll("dl", "a file where the folder should be");
    auto manager = std::make_shared<SliceManager>(&m_run->options, "");
    manager->SetFileSize(10);
    EXPECT_EQ(manager->CreateTmpFile(true), CREATE_TARGET_FILE_FAILED);
    EXPECT_NE(m_run->errors.find("[downloader] create temp file failed,code="), std::string::npos);
    // The log gives the path and the planned size.
    EXPECT_NE(m_run->errors.find("path=D:\\dl\\file.bin.tmp, origin_file_size_=10"), std::string::npos);
}

TEST_F(SliceManagerIndex, FreshPlansNumberFromZero)
{
    m_run->options.slicePolicy = FixedSliceNum;
    // Three fixed slices over 10 bytes yield four slices here, numbered 0 to 3.
    m_run->options.slicePolicyValue = 3;
    auto manager = std::make_shared<SliceManager>(&m_run->options, "");
    manager->SetFileSize(10);
    ASSERT_EQ(manager->CreateTmpFile(true), SUCCESSED);
    ASSERT_EQ(manager->Slices().size(), 4u);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(manager->Slices()[i]->index, i);
    }
    // No size is set, so the plan is a single open slice with end -1.
    auto unknown = std::make_shared<SliceManager>(&m_run->options, "");
    ASSERT_EQ(unknown->CreateTmpFile(true), SUCCESSED);
    ASSERT_EQ(unknown->Slices().size(), 1u);
    EXPECT_EQ(unknown->Slices()[0]->end, -1);
}
