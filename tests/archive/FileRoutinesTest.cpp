#include <sys/stat.h>
#include <gtest/gtest.h>
#include <filesystem>
#include "ArchiveTestSupport.h"
#include "FileRoutines.h"
#include "StreamFunctions.h"

namespace fs = std::filesystem;

namespace {

TEST(MakeFolderChain, MakesEveryMissingLevel)
{
    CTestFolder folder;
    // A trailing separator is accepted.
    EXPECT_TRUE(MakeFolderChain(folder.Win("a/b/c") + L"\\"));
    EXPECT_TRUE(fs::is_directory(folder.Linux("a/b/c")));
    // Making a chain that already exists still succeeds.
    EXPECT_TRUE(MakeFolderChain(folder.Win("a/b/c")));
    // The . and .. steps are resolved, so x/./y/../z creates only x and x/z and never y.
    EXPECT_TRUE(MakeFolderChain(L"\\\\?\\" + folder.Win("x/./y/../z")));
    EXPECT_TRUE(fs::is_directory(folder.Linux("x/z")));
    EXPECT_FALSE(fs::exists(folder.Linux("x/y")));
}

TEST(MakeFolderChain, FailsWhereAFileStandsInTheWayAndOnABareDriveRoot)
{
    CTestFolder folder;
    WriteBytes(folder.Linux("file"), "x");
    // A file where a folder should be makes the call fail, whether it is the last level or lies
    // partway along the chain.
    EXPECT_FALSE(MakeFolderChain(folder.Win("file")));
    EXPECT_FALSE(MakeFolderChain(folder.Win("file/below/deeper")));
    // A root that exists is a folder like any other; one that does not cannot be made.
    EXPECT_TRUE(MakeFolderChain(L"Z:\\"));
    EXPECT_FALSE(MakeFolderChain(L"Q:\\"));
    EXPECT_FALSE(MakeFolderChain(L"\\\\?\\Q:\\"));
}

TEST(RemoveFileForced, DeletesReadOnlyFilesButNoFolders)
{
    CTestFolder folder;
    WriteBytes(folder.Linux("ro.txt"), "x");
    ASSERT_TRUE(SetFileAttributesW(folder.Win("ro.txt").c_str(), FILE_ATTRIBUTE_READONLY));
    // The read-only bit does not block the delete. A second call on the removed file then fails.
    EXPECT_TRUE(RemoveFileForced(folder.Win("ro.txt")));
    EXPECT_FALSE(PathExists(folder.Linux("ro.txt")));
    EXPECT_FALSE(RemoveFileForced(folder.Win("ro.txt")));
    fs::create_directories(folder.Linux("dir"));
    // A folder is refused and left in place.
    EXPECT_FALSE(RemoveFileForced(folder.Win("dir")));
    EXPECT_TRUE(fs::is_directory(folder.Linux("dir")));
}

TEST(OpenDiskFile, KeepsNamesEndingInADotOrASpace)
{
    CTestFolder folder;
    // The names end in a dot or a space, which ordinary path rules would trim. The last one goes
    // through a folder whose own name ends in a dot.
    for (const char* name : {"dot.", "space ", "dir./inner"}) {
        if (std::string(name) == "dir./inner") {
            // The folder with the trailing dot has to exist before the file inside it can be
            // created.
            ASSERT_TRUE(MakeFolderChain(folder.Win("dir.")));
        }
        HANDLE file = OpenDiskFile(folder.Win(name), GENERIC_WRITE, FILE_SHARE_READ, CREATE_ALWAYS);
        ASSERT_NE(file, INVALID_HANDLE_VALUE) << name;
        DWORD written = 0;
        EXPECT_TRUE(WriteFile(file, "abc", 3, &written, nullptr));
        CloseHandle(file);
        // Reading through the Linux path proves that the name was kept exactly as given.
        EXPECT_EQ(ReadBytes(folder.Linux(name)), "abc") << name;
    }
    EXPECT_EQ(OpenDiskFile(folder.Win("missing"), GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING), INVALID_HANDLE_VALUE);
    // A failed open leaves the system error code set for the caller to read.
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

TEST(OpenDiskFile, OpensPathsLongerThanTheClassicLimit)
{
    CTestFolder folder;
    std::string relative;
    // Twelve levels of 30 letters plus a slash each give 12 × 31 = 372 characters before the file
    // name. That is past MAX_PATH, which the assertion below confirms.
    for (int i = 0; i < 12; ++i) relative += std::string(30, static_cast<char>('a' + i)) + "/";
    ASSERT_TRUE(MakeFolderChain(folder.Win(relative)));
    const std::wstring path = folder.Win(relative + "file.bin");
    ASSERT_GT(path.size(), static_cast<size_t>(MAX_PATH));
    HANDLE file = OpenDiskFile(path, GENERIC_WRITE, FILE_SHARE_READ, CREATE_ALWAYS);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    CloseHandle(file);
    EXPECT_TRUE(PathExists(folder.Linux(relative + "file.bin")));
}

TEST(ToExtendedPath, FormsTheFullPrefixedPath)
{
    const struct {
        std::wstring path;
        std::wstring extended;
    } cases[] = {
        {L"Z:\\tmp\\a", L"\\\\?\\Z:\\tmp\\a"},
        {L"Z:\\tmp\\.\\a\\..\\b", L"\\\\?\\Z:\\tmp\\b"},
        {L"Z:/tmp/c", L"\\\\?\\Z:\\tmp\\c"},
        {L"\\\\server\\share\\x", L"\\\\?\\UNC\\server\\share\\x"},
        {L"//server/share/y/../z", L"\\\\?\\UNC\\server\\share\\z"},
        {L"\\\\?\\Z:\\kept", L"\\\\?\\Z:\\kept"},
    };
    for (const auto& c : cases) {
        std::wstring extended;
        EXPECT_TRUE(ToExtendedPath(c.path, extended));
        EXPECT_EQ(extended, c.extended);
    }
    std::wstring extended;
    // An empty path has no extended form.
    EXPECT_FALSE(ToExtendedPath(L"", extended));
}

TEST(QueryFileDetails, ReportsFilesFoldersAndRoots)
{
    CTestFolder folder;
    WriteBytes(folder.Linux("file.bin"), std::string(1234, 'x'));
    CFileDetails details;
    ASSERT_TRUE(QueryFileDetails(folder.Win("file.bin"), details));
    EXPECT_EQ(details.size, 1234u);
    EXPECT_EQ(details.name, L"file.bin");
    EXPECT_TRUE(details.attributes & FILE_ATTRIBUTE_ARCHIVE);
    EXPECT_FALSE(details.attributes & FILE_ATTRIBUTE_DIRECTORY);
    struct stat st;
    ASSERT_EQ(::stat(folder.Linux("file.bin").c_str(), &st), 0);
    int64_t seconds = 0;
    long nanoseconds = 0;
    // The file time is converted to Unix seconds for comparison with stat. Only whole seconds are
    // compared.
    Win32FileTimeToUnix(details.modificationTime, seconds, nanoseconds);
    EXPECT_EQ(seconds, st.st_mtim.tv_sec);

    // Both a folder and a drive root report the directory attribute.
    ASSERT_TRUE(QueryFileDetails(folder.Win(), details));
    EXPECT_TRUE(details.attributes & FILE_ATTRIBUTE_DIRECTORY);
    ASSERT_TRUE(QueryFileDetails(L"Z:\\", details));
    EXPECT_TRUE(details.attributes & FILE_ATTRIBUTE_DIRECTORY);
    EXPECT_FALSE(QueryFileDetails(folder.Win("missing"), details));
}

TEST(QueryFileDetails, StreamLookupFailsWithoutTheSystemsStreamFunctions)
{
    CTestFolder folder;
    WriteBytes(folder.Linux("file.bin"), "x");
    // By default the table holds no stream functions. Any name with a stream part then fails with
    // ERROR_CALL_NOT_IMPLEMENTED, with or without the :$DATA type.
    EXPECT_EQ(StreamFunctions().findFirstStream, nullptr);
    EXPECT_EQ(StreamFunctions().findNextStream, nullptr);
    CFileDetails details;
    EXPECT_FALSE(QueryFileDetails(folder.Win("file.bin") + L":extra", details));
    EXPECT_EQ(GetLastError(), ERROR_CALL_NOT_IMPLEMENTED);
    EXPECT_FALSE(QueryFileDetails(folder.Win("file.bin") + L":extra:$DATA", details));
    EXPECT_EQ(GetLastError(), ERROR_CALL_NOT_IMPLEMENTED);
}

// A system with two streams on every file: the unnamed one and "Zone.Identifier".
int g_streamCall = 0;
// Reports the unnamed stream of 10 bytes and resets the call count, so each search starts over.
// The handle returned is only a non-null value that the fakes never read.
HANDLE FakeFindFirstStream(LPCWSTR, STREAM_INFO_LEVELS, LPVOID data, DWORD)
{
    g_streamCall = 0;
    auto* stream = static_cast<WIN32_FIND_STREAM_DATA*>(data);
    stream->StreamSize.QuadPart = 10;
    std::wcscpy(stream->cStreamName, L"::$DATA");
    return reinterpret_cast<HANDLE>(static_cast<intptr_t>(0x5A5A));
}
BOOL FakeFindNextStream(HANDLE, LPVOID data)
{
    // The first call yields the named stream of 26 bytes, and every later call ends the search.
    if (++g_streamCall > 1) return FALSE;
    auto* stream = static_cast<WIN32_FIND_STREAM_DATA*>(data);
    stream->StreamSize.QuadPart = 26;
    std::wcscpy(stream->cStreamName, L":Zone.Identifier:$DATA");
    return TRUE;
}

TEST(QueryFileDetails, FindsAStreamByNameWithoutRegardToCase)
{
    CTestFolder folder;
    WriteBytes(folder.Linux("file.bin"), "0123456789");
    // The shared table is copied here so the assignment at the end can restore it for later cases.
    const CStreamFunctions saved = StreamFunctions();
    StreamFunctions().findFirstStream = &FakeFindFirstStream;
    StreamFunctions().findNextStream = &FakeFindNextStream;
    CFileDetails details;
    // A lower-case name matches the stream listed as :Zone.Identifier:$DATA. The size reported is
    // the stream's 26 bytes, not the file's 10, and the name keeps the stream part as it was
    // asked.
    EXPECT_TRUE(QueryFileDetails(folder.Win("file.bin") + L":zone.identifier", details));
    EXPECT_EQ(details.size, 26u);
    EXPECT_EQ(details.name, L"file.bin:zone.identifier");
    // The :$data type suffix is matched without regard to case as well.
    EXPECT_TRUE(QueryFileDetails(folder.Win("file.bin") + L":ZONE.IDENTIFIER:$data", details));
    EXPECT_EQ(details.size, 26u);
    // A stream that is not listed fails with ERROR_FILE_NOT_FOUND.
    EXPECT_FALSE(QueryFileDetails(folder.Win("file.bin") + L":other", details));
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    StreamFunctions() = saved;
}

TEST(ListFilesRecursive, ListsFilesInWalkOrderAndStaysOutOfLinkedFolders)
{
    CTestFolder folder;
    WriteBytes(folder.Linux("b.txt"), "");
    WriteBytes(folder.Linux("a/inner.txt"), "");
    WriteBytes(folder.Linux("a/deep/leaf.txt"), "");
    fs::create_directories(folder.Linux("empty"));
    // a/loop links back to the root and must not be entered. a/file-link points at a file and is
    // listed like one.
    fs::create_symlink(folder.Linux(), folder.Linux("a/loop"));
    fs::create_symlink("../b.txt", folder.Linux("a/file-link"));
    std::vector<std::wstring> list;
    const std::wstring root = folder.Win() + L"\\";
    ListFilesRecursive(root, list);
    // Paths come sorted by name, with each folder's contents standing in place of the folder. The
    // empty folder adds no entry, and every path keeps the root's Windows form.
    const std::vector<std::wstring> expected = {
        root + L"a\\deep\\leaf.txt",
        root + L"a\\file-link",
        root + L"a\\inner.txt",
        root + L"b.txt",
    };
    EXPECT_EQ(list, expected);
}

} // namespace
