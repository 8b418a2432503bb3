/*
 * Exercises Uncompress, the unpacking entry point, on archives that the 7zz tool makes from trees
 * built for each case. Pack runs the tool inside the source folder and adds ".", so paths in the
 * archive are relative to that folder. Unpack calls Uncompress with stdout captured into m_output.
 * The cases compare the unpacked tree with its source and follow the progress percentages. They
 * also cover bad arguments, files that are not archives, cancellation, output paths with
 * separators, a read-only file in the way, a damaged entry, encrypted archives, an entry stored
 * without a path, and how many threads decoding uses on one processor or on many.
 */
#include <sched.h>
#include <sys/stat.h>
#include <gtest/gtest.h>
#include <algorithm>
#include <filesystem>
#include "ArchiveApi.h"
#include "ArchiveTestSupport.h"
#include "Win32.h"

namespace fs = std::filesystem;

namespace {

// The most threads this process had at any progress report of an unpack.
struct CThreadPeak {
    size_t peak = 0;
    // Counts the entries in /proc/self/task, one for each thread of the process, and keeps the
    // highest count seen. It always returns true, so it never cancels the unpack.
    static bool Callback(float, void* userData)
    {
        size_t threads = 0;
        for (const auto& entry : fs::directory_iterator("/proc/self/task")) {
            (void)entry;
            ++threads;
        }
        CThreadPeak* self = static_cast<CThreadPeak*>(userData);
        self->peak = std::max(self->peak, threads);
        return true;
    }
};

class UncompressTest : public testing::Test {
protected:
    // Every case needs the library loaded before Uncompress.
    void SetUp() override { ASSERT_TRUE(Initialize()); }

    // Packs everything in the folder source with 7zz into the archive path given.
    void Pack(const std::string& source, const std::string& archive, const std::vector<std::string>& switches = {})
    {
        std::vector<std::string> args = {"a"};
        // Switches go between the command and the archive name.
        args.insert(args.end(), switches.begin(), switches.end());
        args.push_back(archive);
        // With the source folder as the working folder, "." packs its contents without the
        // folder's own name.
        args.push_back(".");
        std::string output;
        ASSERT_EQ(RunSevenZip(args, &output, source), 0) << output;
    }

    int Unpack(const std::string& archive, const std::string& out, CProgressLog* log = nullptr)
    {
        const std::wstring archivePath = WinPath(archive);
        const std::wstring outPath = WinPath(out);
        testing::internal::CaptureStdout();
        // Without a log, both the callback and its user data are null.
        const int result =
            Uncompress(archivePath.c_str(), outPath.c_str(), log ? &CProgressLog::Callback : nullptr, log);
        m_output = testing::internal::GetCapturedStdout();
        return result;
    }

    CTestFolder m_folder;
    std::string m_output;
};

TEST_F(UncompressTest, UnpacksATreeIdenticallyWithProgressUpTo100)
{
    const std::string source = m_folder.Linux("source");
    MakeSampleTree(source);
    ::chmod((source + "/readme.txt").c_str(), 0444);
    // readme.txt, set to 0444 just above, goes into the archive, so the unpack must restore its
    // read-only bit.
    Pack(source, m_folder.Linux("tree.7z"));

    CProgressLog log;
    // 14 is the result expected from a complete unpack. ReadTree output is compared whole here,
    // folders included, so empty folders have to come back too.
    ASSERT_EQ(Unpack(m_folder.Linux("tree.7z"), m_folder.Linux("out"), &log), 14) << m_output;
    EXPECT_EQ(ReadTree(m_folder.Linux("out")), ReadTree(source));

    ASSERT_FALSE(log.percents.empty());
    // Every report lies between 0 and 100, and none falls below the one before it.
    for (size_t i = 0; i < log.percents.size(); ++i) {
        EXPECT_GE(log.percents[i], 0.0f);
        EXPECT_LE(log.percents[i], 100.0f);
        if (i > 0) {
            EXPECT_GE(log.percents[i], log.percents[i - 1]);
        }
    }
    EXPECT_EQ(log.percents.back(), 100.0f);
    // The report printed to stdout gives the archive's total size.
    EXPECT_NE(m_output.find("Archive total size["), std::string::npos);

    // Modification times come back; of the attributes, the read-only bit does.
    struct stat original, unpacked;
    ASSERT_EQ(::stat((source + "/data/text.log").c_str(), &original), 0);
    ASSERT_EQ(::stat(m_folder.Linux("out/data/text.log").c_str(), &unpacked), 0);
    // Whole seconds of the modification time are compared.
    EXPECT_EQ(unpacked.st_mtim.tv_sec, original.st_mtim.tv_sec);
    EXPECT_TRUE(GetFileAttributesW(m_folder.Win("out/readme.txt").c_str()) & FILE_ATTRIBUTE_READONLY);
    EXPECT_FALSE(GetFileAttributesW(m_folder.Win("out/empty.bin").c_str()) & FILE_ATTRIBUTE_READONLY);
}

TEST_F(UncompressTest, RefusesNullAndEmptyArgumentsArchivePathFirst)
{
    const std::wstring archive = m_folder.Win("a.7z");
    // A null archive path gives 8 even when the output path is also null, so the archive path is
    // checked first. A null or empty output path gives 9.
    EXPECT_EQ(Uncompress(nullptr, nullptr, nullptr, nullptr), 8);
    EXPECT_EQ(Uncompress(nullptr, archive.c_str(), nullptr, nullptr), 8);
    EXPECT_EQ(Uncompress(archive.c_str(), nullptr, nullptr, nullptr), 9);
    EXPECT_EQ(Uncompress(archive.c_str(), L"", nullptr, nullptr), 9);
}

TEST_F(UncompressTest, ReportsFilesThatAreNoArchive)
{
    WriteBytes(m_folder.Linux("notes.7z"), "just some text, not an archive\n");
    fs::create_directories(m_folder.Linux("folder.7z"));
    // A missing file and a folder both give 11, and a file that opens but is not an archive gives
    // 12. None of them creates the output folder.
    EXPECT_EQ(Unpack(m_folder.Linux("missing.7z"), m_folder.Linux("out")), 11);
    EXPECT_EQ(Unpack(m_folder.Linux("folder.7z"), m_folder.Linux("out")), 11);
    EXPECT_EQ(Unpack(m_folder.Linux("notes.7z"), m_folder.Linux("out")), 12);
    EXPECT_FALSE(PathExists(m_folder.Linux("out")));
}

TEST_F(UncompressTest, ProgressFunctionCanCancel)
{
    const std::string source = m_folder.Linux("source");
    MakeSampleTree(source);
    Pack(source, m_folder.Linux("tree.7z"));
    CProgressLog log;
    // With cancelAfter at 0, the test expects a single report and the result 13.
    log.cancelAfter = 0;
    EXPECT_EQ(Unpack(m_folder.Linux("tree.7z"), m_folder.Linux("out"), &log), 13);
    EXPECT_EQ(log.percents.size(), 1u);
}

TEST_F(UncompressTest, OutputFolderWithOrWithoutSeparatorIsTheSame)
{
    const std::string source = m_folder.Linux("source");
    MakeSampleTree(source);
    Pack(source, m_folder.Linux("tree.7z"));
    const std::wstring archive = m_folder.Win("tree.7z");
    const std::wstring forms[] = {m_folder.Win("plain"), m_folder.Win("back") + L"\\", m_folder.Win("slash") + L"/"};
    // Output paths with no separator, a backslash or a slash must all give the same tree.
    for (const std::wstring& out : forms) EXPECT_EQ(Uncompress(archive.c_str(), out.c_str(), nullptr, nullptr), 14);
    const auto expected = ReadTree(source);
    EXPECT_EQ(ReadTree(m_folder.Linux("plain")), expected);
    EXPECT_EQ(ReadTree(m_folder.Linux("back")), expected);
    EXPECT_EQ(ReadTree(m_folder.Linux("slash")), expected);
}

TEST_F(UncompressTest, ReplacesAnExistingReadOnlyFile)
{
    WriteBytes(m_folder.Linux("source/sub/file.txt"), "new content");
    Pack(m_folder.Linux("source"), m_folder.Linux("a.7z"));
    // An older read-only copy sits where the unpacked file will go.
    WriteBytes(m_folder.Linux("out/sub/file.txt"), "old");
    ASSERT_TRUE(SetFileAttributesW(m_folder.Win("out/sub/file.txt").c_str(), FILE_ATTRIBUTE_READONLY));
    EXPECT_EQ(Unpack(m_folder.Linux("a.7z"), m_folder.Linux("out")), 14) << m_output;
    EXPECT_EQ(ReadBytes(m_folder.Linux("out/sub/file.txt")), "new content");
}

TEST_F(UncompressTest, DamagedEntryFailsTheUnpackWhileTheOthersComeOut)
{
    const std::string marker(4096, 'Q');
    WriteBytes(m_folder.Linux("source/a-damaged.txt"), marker);
    WriteBytes(m_folder.Linux("source/b-intact.txt"), "intact");
    // Stored without compression, so that one flipped byte only breaks a CRC.
    Pack(m_folder.Linux("source"), m_folder.Linux("a.7z"), {"-mx=0"});
    std::string bytes = ReadBytes(m_folder.Linux("a.7z"));
    // The 4096 'Q's are found in the raw stored data. Changing the byte 100 places into them
    // breaks only that entry's CRC.
    const size_t at = bytes.find(marker);
    ASSERT_NE(at, std::string::npos);
    bytes[at + 100] = 'R';
    WriteBytes(m_folder.Linux("a.7z"), bytes);

    // The unpack returns 13 and names the damaged file, yet the intact file beside it is still
    // written.
    EXPECT_EQ(Unpack(m_folder.Linux("a.7z"), m_folder.Linux("out")), 13);
    EXPECT_NE(m_output.find("  :  Error : CRC Failed"), std::string::npos) << m_output;
    EXPECT_NE(m_output.find("a-damaged.txt"), std::string::npos) << m_output;
    EXPECT_EQ(ReadBytes(m_folder.Linux("out/b-intact.txt")), "intact");
}

TEST_F(UncompressTest, EncryptedArchivesFailForWantOfAPassword)
{
    WriteBytes(m_folder.Linux("source/secret.txt"), "secret");
    // The first archive encrypts only the data, and the second also encrypts the headers with
    // -mhe=on.
    Pack(m_folder.Linux("source"), m_folder.Linux("data.7z"), {"-pTopSecret"});
    Pack(m_folder.Linux("source"), m_folder.Linux("headers.7z"), {"-pTopSecret", "-mhe=on"});

    // With only the data encrypted, the unpack returns 13, and out/secret.txt does not hold the
    // secret text.
    EXPECT_EQ(Unpack(m_folder.Linux("data.7z"), m_folder.Linux("out")), 13);
    EXPECT_NE(m_output.find("\nPassword is not defined\n"), std::string::npos) << m_output;
    EXPECT_NE(ReadBytes(m_folder.Linux("out/secret.txt")), "secret");

    // With the headers encrypted, the unpack gives 12, the same code as for a file that is not an
    // archive.
    EXPECT_EQ(Unpack(m_folder.Linux("headers.7z"), m_folder.Linux("out2")), 12);
    EXPECT_NE(m_output.find("\nPassword is not defined\n"), std::string::npos) << m_output;
}

TEST_F(UncompressTest, EntryWithoutAPathIsNamedContent)
{
    WriteBytes(m_folder.Linux("input.txt"), "from standard input");
    std::string output;
    // -si makes 7zz read the data from standard input, so the entry is stored without a path.
    ASSERT_EQ(RunProgram({"sh", "-c", std::string(SEVENZIP_TOOL) + " a -bd -si stdin.7z < input.txt"}, &output,
                         m_folder.Linux()),
              0)
        << output;
    EXPECT_EQ(Unpack(m_folder.Linux("stdin.7z"), m_folder.Linux("out")), 14) << m_output;
    // An entry without a path is written as [Content].
    EXPECT_EQ(ReadBytes(m_folder.Linux("out/[Content]")), "from standard input");
}

} // namespace

TEST_F(UncompressTest, DecoderThreadsFollowTheProcessorsTheCallerMayUse)
{
    cpu_set_t all;
    ASSERT_EQ(sched_getaffinity(0, sizeof(all), &all), 0);
    // The process must be allowed at least four processors, or the case is skipped.
    if (CPU_COUNT(&all) < 4) GTEST_SKIP() << "needs four processors";
    // Compressible data in 1 MiB blocks packed on four threads: a stream of blocks that
    // decode on as many threads as they are given.
    const std::string source = m_folder.Linux("source");
    std::string text;
    // Lines are appended until the text reaches 24 MiB (24 << 20).
    for (int line = 0; text.size() < (24u << 20); ++line)
        text += "line " + std::to_string(line) + " of the install log, " + std::to_string(line * 7919LL % 1000) + "\n";
    WriteBytes(source + "/log.txt", text);
    WriteBytes(source + "/noise.bin", RandomBytes(4u << 20, 11));
    Pack(source, m_folder.Linux("big.7z"), {"-mmt4", "-md=256k"});

    CThreadPeak wide;
    // Stdout is captured across both unpacks and read once after the second one.
    testing::internal::CaptureStdout();
    const int wideResult =
        Uncompress(m_folder.Win("big.7z").c_str(), m_folder.Win("wide").c_str(), &CThreadPeak::Callback, &wide);
    // Held to one processor, the unpack decodes on this thread's share alone.
    cpu_set_t one;
    CPU_ZERO(&one);
    // Only the first processor in the allowed set is kept.
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
        if (CPU_ISSET(cpu, &all)) {
            CPU_SET(cpu, &one);
            break;
        }
    }
    ASSERT_EQ(sched_setaffinity(0, sizeof(one), &one), 0);
    CThreadPeak narrow;
    const int narrowResult =
        Uncompress(m_folder.Win("big.7z").c_str(), m_folder.Win("narrow").c_str(), &CThreadPeak::Callback, &narrow);
    // The original set of processors is restored before any result is checked.
    sched_setaffinity(0, sizeof(all), &all);
    m_output = testing::internal::GetCapturedStdout();

    ASSERT_EQ(wideResult, 14) << m_output;
    ASSERT_EQ(narrowResult, 14) << m_output;
    EXPECT_EQ(ReadTree(m_folder.Linux("wide")), ReadTree(source));
    EXPECT_EQ(ReadTree(m_folder.Linux("narrow")), ReadTree(source));
    EXPECT_GT(wide.peak, 0u);
    // Held to one processor, the unpack must peak at fewer threads than it does with all
    // processors allowed.
    EXPECT_LT(narrow.peak, wide.peak) << "one processor: " << narrow.peak << " threads, " << CPU_COUNT(&all)
                                      << " processors: " << wide.peak;
}
