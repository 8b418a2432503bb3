/*
 * Tests SliceManager's last steps on a 20-byte download in two slices. Finish flushes the slices'
 * caches to the temporary file, checks the received size and the expected hash, renames the
 * temporary file over the target and removes the index. Each failing step returns its own code and
 * keeps the temporary file and index so a later run can resume. A failure to remove the index
 * alone still ends in success. The SliceManagerVerify tests call Verify directly, covering hash
 * types, policies, content md5 and the text of failure lines.
 */
#include <filesystem>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "DownloaderSandbox.h"
#include "Slice.h"
#include "SliceManager.h"
#include "TargetFile.h"

using namespace DOWNLOADER;

namespace {
// 20 bytes, which Receive splits into 10 per slice.
const std::string kContent = "0123456789abcdefghij";
// The MD5 of kContent as lower-case text; the upper-case test computes it from the file and
// compares.
const char kMd5[] = "644be06dfc54061fd1e67f5ebbabcd58";
} // namespace

class SliceManagerFinish : public DownloaderSandbox {
protected:
    void SetUp() override
    {
        DownloaderSandbox::SetUp();
        MakeManager();
    }

    // A fresh manager of two slices over the 20 bytes, with its temporary file.
    void MakeManager()
    {
        // The old manager goes first because it holds a pointer to the options that the next line
        // replaces.
        m_manager.reset();
        m_run.reset(new RunningOptions(Win("out\\game.pak")));
        m_run->options.slicePolicy = FixedSliceNum;
        m_run->options.slicePolicyValue = 2;
        m_manager = std::make_shared<SliceManager>(&m_run->options, "");
        m_manager->SetFileSize(static_cast<long long>(kContent.size()));
        ASSERT_EQ(m_manager->CreateTmpFile(true), SUCCESSED);
        ASSERT_EQ(m_manager->Slices().size(), 2u);
    }

    // Receives the content into the slices' caches, leaving out the last `missing` bytes.
    void Receive(size_t missing = 0)
    {
        // 64-byte caches keep the received bytes in memory until a flush, which the flush-failure
        // test depends on.
        m_manager->Slices()[0]->AllocateCache(64);
        m_manager->Slices()[1]->AllocateCache(64);
        m_manager->Slices()[0]->WriteBuffer(kContent.data(), 10);
        // With missing set to 1, the second slice gets 9 bytes, so 19 of the 20 bytes are
        // received.
        m_manager->Slices()[1]->WriteBuffer(kContent.data() + 10, static_cast<int>(10 - missing));
    }

    std::unique_ptr<RunningOptions> m_run;
    std::shared_ptr<SliceManager> m_manager;
};

TEST_F(SliceManagerFinish, ReplacesAnExistingTargetAndRemovesTheIndex)
{
    WriteAll("out/game.pak", "an older and longer version of the target");
    Receive();
    // The old target is longer than kContent, so equal contents afterwards show it was replaced
    // and not overwritten in place.
    ASSERT_EQ(m_manager->Finish(true), SUCCESSED) << m_run->errors;
    EXPECT_EQ(ReadAll("out/game.pak"), kContent);
    EXPECT_FALSE(Exists("out/game.pak.tmp"));
    EXPECT_FALSE(Exists("out/game.pak.efdindex"));
    EXPECT_EQ(m_run->errors, "");
    EXPECT_NE(m_run->verbose.find("[downloader] Start flushing cache to disk."), std::string::npos);
}

TEST_F(SliceManagerFinish, FlushFailureGivesItsCodeAndKeepsBothFiles)
{
    Receive();
    // Closing the temporary file makes the cache flush fail, so Finish stops before the size check
    // and the rename.
    m_manager->TmpFile()->Close();
    EXPECT_EQ(m_manager->Finish(true), FLUSH_TMP_FILE_FAILED);
    EXPECT_TRUE(Exists("out/game.pak.tmp"));
    EXPECT_TRUE(Exists("out/game.pak.efdindex"));
    EXPECT_FALSE(Exists("out/game.pak"));
}

TEST_F(SliceManagerFinish, IncompleteFileGives10028AndStaysForAResume)
{
    Receive(1);
    // The size check counts 19 of 20 bytes and fails. The temporary file is closed but stays on
    // disk.
    EXPECT_EQ(m_manager->Finish(true), SLICE_DOWNLOAD_FAILED);
    EXPECT_NE(m_run->errors.find("[downloader] Slice total size error.origin_file_size=20,totalDownloaded=19."),
              std::string::npos);
    EXPECT_TRUE(Exists("out/game.pak.tmp"));
    EXPECT_FALSE(m_manager->TmpFile()->IsOpen());
    // The index records what reached the file, so the next attempt resumes.
    auto next = std::make_shared<SliceManager>(&m_run->options, "");
    // The failed Finish still wrote the index, so a new manager loads it with 19 bytes counted.
    ASSERT_EQ(next->LoadIndex(20, ""), SUCCESSED) << m_run->errors;
    EXPECT_EQ(next->DownloadedSize(), 19);
}

TEST_F(SliceManagerFinish, WithoutVerificationAnIncompleteFileStillMoves)
{
    Receive(1);
    // Finish(false) skips the checks, so the 19 received bytes still become the target.
    EXPECT_EQ(m_manager->Finish(false), SUCCESSED);
    EXPECT_TRUE(Exists("out/game.pak"));
}

TEST_F(SliceManagerFinish, FailedMoveKeepsBothFiles)
{
    // A non-empty directory at the target path makes the rename fail.
    std::filesystem::create_directories(Linux("out/game.pak/inside"));
    Receive();
    EXPECT_EQ(m_manager->Finish(true), RENAME_TMP_FILE_FAILED);
    EXPECT_NE(m_run->errors.find("[downloader] Rename file failed, GLE: "), std::string::npos);
    // The log shows both paths in the form Win gives them, temporary file first.
    EXPECT_NE(m_run->errors.find(", D:\\out\\game.pak.tmp => D:\\out\\game.pak."), std::string::npos);
    // The cache was flushed before the rename, so the temporary file holds all 20 bytes.
    EXPECT_EQ(ReadAll("out/game.pak.tmp"), kContent);
    EXPECT_TRUE(Exists("out/game.pak.efdindex"));
}

TEST_F(SliceManagerFinish, FailedIndexRemovalStillSucceeds)
{
    // A directory at the index path makes both writing and removing the index fail, yet neither
    // failure changes the result.
    std::filesystem::create_directories(Linux("out/game.pak.efdindex"));
    Receive();
    EXPECT_EQ(m_manager->Finish(true), SUCCESSED);
    EXPECT_NE(m_run->errors.find("[downloader] Flush index file failed."), std::string::npos);
    EXPECT_NE(m_run->errors.find("[downloader] Remove index file failed."), std::string::npos);
    EXPECT_EQ(ReadAll("out/game.pak"), kContent);
}

TEST_F(SliceManagerFinish, HashMismatchKeepsBothFiles)
{
    // 32 hex digits, the length of an MD5, that do not match kContent.
    m_run->options.hash = "00000000000000000000000000000000";
    Receive();
    EXPECT_EQ(m_manager->Finish(true), HASH_VERIFY_NOT_PASS);
    EXPECT_TRUE(Exists("out/game.pak.tmp"));
    EXPECT_TRUE(Exists("out/game.pak.efdindex"));
    EXPECT_FALSE(Exists("out/game.pak"));
}

// The check hashes the file on disk, so these tests flush what they received.
class SliceManagerVerify : public SliceManagerFinish {
protected:
    void ReceiveAndFlush()
    {
        Receive();
        m_manager->Flush();
    }
};

TEST_F(SliceManagerVerify, UpperCaseExpectedHashesMatch)
{
    // Only the MD5 is given as an upper-case literal. The other types are computed from the file
    // below and then upper-cased.
    const char* hashes[4] = {"644BE06DFC54061FD1E67F5EBBABCD58", nullptr, nullptr, nullptr};
    ReceiveAndFlush();
    std::string expected[4];
    for (int type = 0; type < 4; ++type) {
        // Each type's digest of the flushed temporary file, in lower case as the log check below
        // expects.
        ASSERT_EQ(FileHashOfType(type)(Win("out\\game.pak.tmp"), nullptr, expected[type]), SUCCESSED);
    }
    EXPECT_EQ(expected[0], kMd5);
    for (int type = 0; type < 4; ++type) {
        std::string upper = hashes[type] != nullptr ? hashes[type] : expected[type];
        for (char& c : upper) {
            c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
        }
        // Verify takes the expected hash from options and compares it with the file's digest
        // regardless of case. It logs the digest as computed.
        m_run->options.hashType = static_cast<HashType>(type);
        m_run->options.hash = upper;
        m_run->verbose.clear();
        EXPECT_EQ(m_manager->Verify(false), SUCCESSED) << type << m_run->errors;
        EXPECT_NE(m_run->verbose.find("[downloader] Temp file hash: " + expected[type]), std::string::npos);
    }
    // The check read the open stream; later writes still land at their offsets.
    EXPECT_EQ(m_manager->TmpFile()->WriteAt(0, "Z", 1), 1);
    m_manager->TmpFile()->Close();
    EXPECT_EQ(ReadAll("out/game.pak.tmp"), "Z" + kContent.substr(1));
}

TEST_F(SliceManagerVerify, WrongHashLogsBothTexts)
{
    // Eight characters, the length of a CRC-32 text, that do not match here.
    m_run->options.hash = "ABCDEF00";
    m_run->options.hashType = HashCrc32;
    ReceiveAndFlush();
    EXPECT_EQ(m_manager->Verify(false), HASH_VERIFY_NOT_PASS);
    EXPECT_NE(m_run->errors.find("[downloader] hash verify not pass. temp file hash: "), std::string::npos);
    EXPECT_NE(m_run->errors.find(", dst file hash: ABCDEF00"), std::string::npos);
}

// Each failure line says which file failed and, for a mismatch, the expected and the actual
// value; the prefix is the line's fixed text.
TEST_F(SliceManagerVerify, FailureLinesNameTheFileAndExpectedAgainstActual)
{
    struct Case {
        const char* name;
        int hashType;
        const char* hash;
        size_t missing;
        Result result;
        // The line keeps %s where the temporary file's path goes, because that path is only known
        // once the manager exists.
        std::string line; // after the temporary file's path is put for %s
    };
    const Case cases[] = {
        {"missing byte", HashMd5, kMd5, 1, SLICE_DOWNLOAD_FAILED,
         "[downloader] Slice total size error.origin_file_size=20,totalDownloaded=19. 1 bytes missing in %s."},
        {"wrong crc32", HashCrc32, "ABCDEF00", 0, HASH_VERIFY_NOT_PASS,
         "[downloader] hash verify not pass. temp file hash: 638c0d29, dst file hash: ABCDEF00; crc32 of %s, 20 "
         "bytes, expected size 20"},
        {"unknown type", 4, kMd5, 0, CALCULATE_HASH_FAILED,
         "[downloader] Calculate temp file hash failed. unknown hash type of %s: CALCULATE_HASH_FAILED."},
    };
    for (const Case& c : cases) {
        // A fresh manager and fresh options per case, so the logs and received bytes of one case
        // do not carry into the next.
        MakeManager();
        m_run->options.hashType = static_cast<HashType>(c.hashType);
        m_run->options.hash = c.hash;
        Receive(c.missing);
        m_manager->Flush();
        EXPECT_EQ(m_manager->Verify(false), c.result) << c.name;
        std::string line = c.line;
        line.replace(line.find("%s"), 2, m_manager->TmpFile()->Path());
        EXPECT_NE(m_run->errors.find(line), std::string::npos) << c.name << "\n" << m_run->errors;
    }
}

TEST_F(SliceManagerVerify, PoliciesDecideWhetherTheHashIsChecked)
{
    // "wrong" cannot match, so each SUCCESSED below shows that the hash was not checked.
    m_run->options.hash = "wrong";
    Receive();
    // OnlyNoFileSize with a known size of 20 skips the check.
    m_run->options.hashVerifyPolicy = OnlyNoFileSize;
    EXPECT_EQ(m_manager->Verify(false), SUCCESSED);
    m_run->options.hashVerifyPolicy = NeverVerify;
    EXPECT_EQ(m_manager->Verify(false), SUCCESSED);
    EXPECT_EQ(m_run->verbose.find("Start calculate temp file hash"), std::string::npos);
    // A policy value outside the named ones also skips the check.
    m_run->options.hashVerifyPolicy = static_cast<HashVerifyPolicy>(7);
    EXPECT_EQ(m_manager->Verify(false), SUCCESSED);
    // With the size unknown, OnlyNoFileSize checks the hash, and "wrong" fails.
    m_manager->SetFileSize(-1);
    m_run->options.hashVerifyPolicy = OnlyNoFileSize;
    EXPECT_EQ(m_manager->Verify(false), HASH_VERIFY_NOT_PASS);
}

TEST_F(SliceManagerVerify, UnknownHashTypeFailsTheCheck)
{
    m_run->options.hash = kMd5;
    // 4 lies outside the types 0 to 3 the lookups accept, so no hash can be computed.
    m_run->options.hashType = static_cast<HashType>(4);
    Receive();
    EXPECT_EQ(m_manager->Verify(false), CALCULATE_HASH_FAILED);
    EXPECT_NE(m_run->errors.find("[downloader] Calculate temp file hash failed."), std::string::npos);
}

TEST_F(SliceManagerVerify, ExpectedHashReplacesTheContentMd5)
{
    m_run->options.hash = kMd5;
    m_run->options.contentMd5Enabled = true;
    // This content md5 would fail if checked. Because options.hash is set, only that hash is
    // checked and the file's md5 is never computed.
    m_manager->SetContentMd5("ffffffffffffffffffffffffffffffff");
    ReceiveAndFlush();
    EXPECT_EQ(m_manager->Verify(false), SUCCESSED);
    EXPECT_EQ(m_run->verbose.find("Start calculate temp file md5"), std::string::npos);
}

TEST_F(SliceManagerVerify, MissingByteFailsBeforeHashingAndQuietlyInThePreCheck)
{
    m_run->options.hash = kMd5;
    Receive(1);
    // The pre-check with true returns the same code as the full check but logs no error.
    EXPECT_EQ(m_manager->Verify(true), SLICE_DOWNLOAD_FAILED);
    EXPECT_EQ(m_run->errors, "");
    EXPECT_EQ(m_manager->Verify(false), SLICE_DOWNLOAD_FAILED);
    EXPECT_NE(m_run->errors.find("Slice total size error"), std::string::npos);
    // The size check fails before any hashing starts.
    EXPECT_EQ(m_run->verbose.find("Start calculate temp file hash"), std::string::npos);
}

TEST_F(SliceManagerVerify, StopDuringHashingFailsTheCalculation)
{
    m_run->options.hash = kMd5;
    ReceiveAndFlush();
    // finishedEvent stops the hashing, which Verify reports as a failed calculation rather than a
    // cancel.
    m_run->options.finishedEvent.set();
    EXPECT_EQ(m_manager->Verify(false), CALCULATE_HASH_FAILED);
    EXPECT_NE(m_run->errors.find("[downloader] Calculate temp file hash failed."), std::string::npos);
}

TEST_F(SliceManagerVerify, ContentMd5IsCheckedOnlyWhenEnabled)
{
    ReceiveAndFlush();
    // Without contentMd5Enabled, a content md5 that cannot match is ignored.
    m_manager->SetContentMd5("00000000000000000000000000000000");
    EXPECT_EQ(m_manager->Verify(false), SUCCESSED);
    m_run->options.contentMd5Enabled = true;
    EXPECT_EQ(m_manager->Verify(false), HASH_VERIFY_NOT_PASS);
    EXPECT_NE(m_run->errors.find(std::string("[downloader] content md5 verify not pass. temp file md5: ") + kMd5 +
                                 ", content md5: 00000000000000000000000000000000; " + m_manager->TmpFile()->Path() +
                                 ", 20 bytes, expected size 20"),
              std::string::npos)
        << m_run->errors;
    EXPECT_NE(m_run->verbose.find(std::string("[downloader] Temp file md5: ") + kMd5 + "."), std::string::npos);
    // The upper-case form of kMd5 still matches, so the content md5 compare ignores case.
    m_manager->SetContentMd5("644BE06DFC54061FD1E67F5EBBABCD58");
    EXPECT_EQ(m_manager->Verify(false), SUCCESSED);
    // A Base64 digest is compared as text and never matches.
    m_manager->SetContentMd5("ZEvgbfxUBh/R5n9eu6vNWA==");
    EXPECT_EQ(m_manager->Verify(false), HASH_VERIFY_NOT_PASS);
}

TEST_F(SliceManagerVerify, ClosedTemporaryFileIsHashedByPath)
{
    m_run->options.hash = kMd5;
    ReceiveAndFlush();
    m_manager->TmpFile()->Close();
    // After Close, the check still hashes the temporary file and passes.
    EXPECT_EQ(m_manager->Verify(false), SUCCESSED) << m_run->errors;
}
