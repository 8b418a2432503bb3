/*
 * Exercises Compress, the packing entry point, on a sample tree that is built fresh for each case,
 * and checks the archives it writes by having the 7zz tool test and unpack them. SetUp loads the
 * library and builds the tree with readme.txt made read-only. Pack calls Compress with stdout
 * captured into m_output, so a case can check both the returned code and the printed report. The
 * cases cover the stored layout for folders with and without a trailing separator and for single
 * files, a round trip through Uncompress, bad arguments, an existing archive, a locked source file
 * and cancellation from the progress callback.
 */
#include <sys/stat.h>
#include <gtest/gtest.h>
#include "ArchiveApi.h"
#include "ArchiveTestSupport.h"
#include "Win32.h"

namespace {

// The files of a tree with their contents; folders come with the files in them.
std::map<std::string, std::string> FilesOf(const std::string& root)
{
    std::map<std::string, std::string> files;
    for (const auto& entry : ReadTree(root)) {
        // ReadTree tags each value with its kind. Entries tagged "d:" are dropped here, so two
        // trees compare by their files alone and empty folders do not count.
        if (entry.second.compare(0, 2, "d:") != 0) files.insert(entry);
    }
    return files;
}

std::map<std::string, std::string> Prefixed(const std::map<std::string, std::string>& files, const std::string& prefix)
{
    std::map<std::string, std::string> out;
    // Each path gets the prefix in front. For example, "data/text.log" with "source/" becomes
    // "source/data/text.log".
    for (const auto& entry : files) out[prefix + entry.first] = entry.second;
    return out;
}

class CompressTest : public testing::Test {
protected:
    void SetUp() override
    {
        // Every case needs the library loaded before Compress, so a failed load stops the case
        // here.
        ASSERT_TRUE(Initialize());
        m_source = m_folder.Linux("source");
        // After the tree is built, readme.txt is set to 0444, so every pack has to carry a
        // read-only file.
        MakeSampleTree(m_source);
        ::chmod((m_source + "/readme.txt").c_str(), 0444);
    }

    int Pack(const std::wstring& source, const std::string& archive, CProgressLog* log = nullptr)
    {
        const std::wstring archivePath = WinPath(archive);
        // Stdout is read back even when Compress fails, so m_output always holds the report of the
        // last pack.
        testing::internal::CaptureStdout();
        // The callback is passed only together with a log. Without a log, both the function and
        // its user data are null.
        const int result = Compress(source.c_str(), archivePath.c_str(), log ? &CProgressLog::Callback : nullptr, log);
        m_output = testing::internal::GetCapturedStdout();
        return result;
    }

    // Tests the archive with 7zz and unpacks it with 7zz into out.
    void CheckWithReference(const std::string& archive, const std::string& out)
    {
        std::string output;
        // The password is given on the command line so the tool never waits at a prompt. A failing
        // run prints the tool's output.
        EXPECT_EQ(RunSevenZip({"t", "-pnone", archive}, &output), 0) << output;
        EXPECT_EQ(RunSevenZip({"x", "-pnone", "-o" + out, archive}, &output), 0) << output;
    }

    CTestFolder m_folder;
    std::string m_source;
    std::string m_output;
};

TEST_F(CompressTest, FolderIsPackedBelowItsNameAndTheReferenceUnpacksItIdentically)
{
    CProgressLog log;
    // The tests expect 7 from a pack that completes.
    ASSERT_EQ(Pack(m_folder.Win("source"), m_folder.Linux("a.7z"), &log), 7) << m_output;
    CheckWithReference(m_folder.Linux("a.7z"), m_folder.Linux("out"));
    // Without a trailing separator, the folder's own name "source/" leads every path in the
    // archive.
    EXPECT_EQ(FilesOf(m_folder.Linux("out")), Prefixed(FilesOf(m_source), "source/"));
    EXPECT_NE(m_output.find("Source total size["), std::string::npos);
    ASSERT_FALSE(log.percents.empty());
    // The last report must be exactly 100, and no report may fall below the one before it.
    EXPECT_EQ(log.percents.back(), 100.0f);
    for (size_t i = 1; i < log.percents.size(); ++i) {
        EXPECT_GE(log.percents[i], log.percents[i - 1]);
    }
}

TEST_F(CompressTest, FolderWithATrailingSeparatorIsPackedAtTheTop)
{
    for (const wchar_t* separator : {L"\\", L"/"}) {
        // Each separator writes its own archive and its own output folder, so the two runs do not
        // mix.
        const std::string archive = m_folder.Linux(separator[0] == L'/' ? "slash.7z" : "back.7z");
        ASSERT_EQ(Pack(m_folder.Win("source") + separator, archive), 7) << m_output;
        const std::string out = archive + ".out";
        CheckWithReference(archive, out);
        // With a trailing separator, the folder's contents sit at the top of the archive, with no
        // "source/" level above them.
        EXPECT_EQ(FilesOf(out), FilesOf(m_source));
    }
}

TEST_F(CompressTest, SingleFileIsPackedUnderItsOwnName)
{
    ASSERT_EQ(Pack(m_folder.Win("source/data/text.log"), m_folder.Linux("one.7z")), 7) << m_output;
    CheckWithReference(m_folder.Linux("one.7z"), m_folder.Linux("out"));
    EXPECT_EQ(FilesOf(m_folder.Linux("out")),
              (std::map<std::string, std::string>{{"text.log", "f:" + ReadBytes(m_source + "/data/text.log")}}));
}

TEST_F(CompressTest, OwnUnpackGivesTheTreeBackWithItsReadOnlyFile)
{
    ASSERT_EQ(Pack(m_folder.Win("source") + L"\\", m_folder.Linux("a.7z")), 7) << m_output;
    testing::internal::CaptureStdout();
    // The unpack output is captured and dropped. The tests expect 14 from an unpack that
    // completes.
    const int result = Uncompress(m_folder.Win("a.7z").c_str(), m_folder.Win("out").c_str(), nullptr, nullptr);
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(result, 14);
    EXPECT_EQ(FilesOf(m_folder.Linux("out")), FilesOf(m_source));
    // Only readme.txt, which SetUp made read-only, has the read-only bit again after unpacking.
    EXPECT_TRUE(GetFileAttributesW(m_folder.Win("out/readme.txt").c_str()) & FILE_ATTRIBUTE_READONLY);
    EXPECT_FALSE(GetFileAttributesW(m_folder.Win("out/data/text.log").c_str()) & FILE_ATTRIBUTE_READONLY);
}

TEST_F(CompressTest, ExistingArchiveIsLeftUntouched)
{
    WriteBytes(m_folder.Linux("a.7z"), "already here");
    // Packing onto an existing file returns 3 and keeps its bytes. A target whose folders do not
    // exist gets the same 3.
    EXPECT_EQ(Pack(m_folder.Win("source"), m_folder.Linux("a.7z")), 3);
    EXPECT_EQ(ReadBytes(m_folder.Linux("a.7z")), "already here");
    EXPECT_EQ(Pack(m_folder.Win("source"), m_folder.Linux("no/such/folder/a.7z")), 3);
}

TEST_F(CompressTest, RefusesMissingArguments)
{
    const std::wstring archive = m_folder.Win("a.7z");
    const std::wstring source = m_folder.Win("source");
    // A null or missing source gives 0, while a valid source with a null archive path gives 1.
    // None of these calls leaves an archive behind.
    EXPECT_EQ(Compress(nullptr, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(Compress(nullptr, archive.c_str(), nullptr, nullptr), 0);
    EXPECT_EQ(Compress(source.c_str(), nullptr, nullptr, nullptr), 1);
    EXPECT_EQ(Compress(m_folder.Win("missing").c_str(), archive.c_str(), nullptr, nullptr), 0);
    EXPECT_FALSE(PathExists(m_folder.Linux("a.7z")));
}

TEST_F(CompressTest, FileThatCannotBeOpenedIsLeftOutAndReported)
{
    // Opened here without sharing, so that Compress cannot open it for reading.
    HANDLE locked = CreateFileW(m_folder.Win("source/data/text.log").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(locked, INVALID_HANDLE_VALUE);
    // The handle is held without sharing across the whole pack, which still finishes but returns
    // 6.
    EXPECT_EQ(Pack(m_folder.Win("source"), m_folder.Linux("a.7z")), 6);
    CloseHandle(locked);
    EXPECT_NE(m_output.find("\n\nWARNING: can't open file\n"), std::string::npos) << m_output;
    const std::string report = "\nError: Error for file\n" + Win32ToUtf8(m_folder.Win("source/data/text.log")) + "\n";
    EXPECT_NE(m_output.find(report), std::string::npos) << m_output;

    CheckWithReference(m_folder.Linux("a.7z"), m_folder.Linux("out"));
    // The expected tree is the full source tree less the file that could not be opened.
    auto expected = Prefixed(FilesOf(m_source), "source/");
    expected.erase("source/data/text.log");
    EXPECT_EQ(FilesOf(m_folder.Linux("out")), expected);
}

TEST_F(CompressTest, ProgressFunctionCanCancel)
{
    CProgressLog log;
    // With cancelAfter at 0, the test expects only one report to be logged and Compress to return
    // 5.
    log.cancelAfter = 0;
    EXPECT_EQ(Pack(m_folder.Win("source"), m_folder.Linux("a.7z"), &log), 5);
    EXPECT_EQ(log.percents.size(), 1u);
}

} // namespace
