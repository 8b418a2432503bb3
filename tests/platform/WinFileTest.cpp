/*
 * Tests the Win32 file API as emulated over a sandboxed Linux tree. Each test creates a CSandbox,
 * writes files through its helpers, then calls CreateFileW, ReadFile, WriteFile and related calls.
 * It checks both the results and the GetLastError codes Windows would give. Cases cover creation
 * dispositions, share modes between open handles, the read-only attribute, moves and copies across
 * drives, and folders. They also cover refusal of symbolic links under
 * FILE_FLAG_OPEN_REPARSE_POINT, file time round trips and FindFirstFileW listings.
 */
#include "Sandbox.h"
#include <Win32.h>
#include <gtest/gtest.h>
#include <cwchar>
#include <set>
#include <unistd.h>

namespace {

// No security attributes, normal attributes, no template; the share mode passes through as given,
// so 0 asks for exclusive access.
HANDLE Open(const std::wstring& path, DWORD access, DWORD share, DWORD disposition)
{
    return CreateFileW(path.c_str(), access, share, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
}

} // namespace

TEST(WinFile, DispositionsAndTheirErrors)
{
    CSandbox box;
    const std::wstring f = L"C:\\f.bin";
    HANDLE h = Open(f, GENERIC_READ, 0, OPEN_EXISTING);
    EXPECT_EQ(INVALID_HANDLE_VALUE, h);
    // f.bin does not exist yet, so OPEN_EXISTING fails with ERROR_FILE_NOT_FOUND; a missing parent
    // folder gives ERROR_PATH_NOT_FOUND instead.
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, GetLastError());
    EXPECT_EQ(INVALID_HANDLE_VALUE, Open(L"C:\\nodir\\f", GENERIC_READ, 0, OPEN_EXISTING));
    EXPECT_EQ(ERROR_PATH_NOT_FOUND, GetLastError());

    h = Open(f, GENERIC_WRITE, 0, CREATE_NEW);
    ASSERT_NE(INVALID_HANDLE_VALUE, h);
    DWORD n = 0;
    ASSERT_TRUE(WriteFile(h, "hello world", 11, &n, nullptr));
    EXPECT_EQ(11u, n);
    EXPECT_FALSE(ReadFile(h, nullptr, 0, &n, nullptr)); // opened for writing only
    EXPECT_EQ(ERROR_ACCESS_DENIED, GetLastError());
    CloseHandle(h);
    // CREATE_NEW refuses a name that exists, with ERROR_FILE_EXISTS.
    EXPECT_EQ(INVALID_HANDLE_VALUE, Open(f, GENERIC_WRITE, 0, CREATE_NEW));
    EXPECT_EQ(ERROR_FILE_EXISTS, GetLastError());

    h = Open(f, GENERIC_READ | GENERIC_WRITE, 0, OPEN_ALWAYS);
    ASSERT_NE(INVALID_HANDLE_VALUE, h);
    // OPEN_ALWAYS opens the existing file but sets ERROR_ALREADY_EXISTS to report it.
    EXPECT_EQ(ERROR_ALREADY_EXISTS, GetLastError());
    LARGE_INTEGER pos, size;
    // From offset 6 of "hello world" the read yields "world", five bytes though the buffer holds
    // sixteen.
    pos.QuadPart = 6;
    ASSERT_TRUE(SetFilePointerEx(h, pos, nullptr, FILE_BEGIN));
    char buf[16] = {0};
    ASSERT_TRUE(ReadFile(h, buf, sizeof(buf), &n, nullptr));
    EXPECT_EQ(std::string("world"), std::string(buf, n));
    ASSERT_TRUE(ReadFile(h, buf, sizeof(buf), &n, nullptr)); // at the end: success with nothing
    EXPECT_EQ(0u, n);
    pos.QuadPart = 5;
    SetFilePointerEx(h, pos, nullptr, FILE_BEGIN);
    // SetEndOfFile cuts at the current pointer, so positioning at 5 leaves "hello" with size 5.
    ASSERT_TRUE(SetEndOfFile(h));
    ASSERT_TRUE(GetFileSizeEx(h, &size));
    EXPECT_EQ(5, size.QuadPart);
    pos.QuadPart = -1;
    // A negative position from FILE_BEGIN is refused.
    EXPECT_FALSE(SetFilePointerEx(h, pos, nullptr, FILE_BEGIN));
    CloseHandle(h);

    h = Open(f, GENERIC_WRITE, 0, TRUNCATE_EXISTING);
    ASSERT_NE(INVALID_HANDLE_VALUE, h);
    // TRUNCATE_EXISTING empties the file as it opens.
    EXPECT_EQ(0u, GetFileSize(h, nullptr));
    CloseHandle(h);
    // Closing a handle already closed fails with ERROR_INVALID_HANDLE.
    EXPECT_FALSE(CloseHandle(h));
    EXPECT_EQ(ERROR_INVALID_HANDLE, GetLastError());
}

TEST(WinFile, ShareModesBetweenHandles)
{
    CSandbox box;
    box.WriteFile(L"C:\\s.txt", "x");
    HANDLE a = Open(L"C:\\s.txt", GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
    ASSERT_NE(INVALID_HANDLE_VALUE, a);
    HANDLE b = Open(L"C:\\s.txt", GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
    // Both handles read and allow reading, so the second open succeeds.
    EXPECT_NE(INVALID_HANDLE_VALUE, b);
    // The open handles allow only reading and not deleting, so a write open and a delete both fail
    // with ERROR_SHARING_VIOLATION.
    EXPECT_EQ(INVALID_HANDLE_VALUE, Open(L"C:\\s.txt", GENERIC_WRITE, FILE_SHARE_READ, OPEN_EXISTING));
    EXPECT_EQ(ERROR_SHARING_VIOLATION, GetLastError());
    EXPECT_FALSE(DeleteFileW(L"C:\\s.txt"));
    EXPECT_EQ(ERROR_SHARING_VIOLATION, GetLastError());
    CloseHandle(a);
    CloseHandle(b);
    HANDLE c = Open(L"C:\\s.txt", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, OPEN_EXISTING);
    // With FILE_SHARE_DELETE granted the delete succeeds while c is still open, and the name is
    // gone once c is closed.
    EXPECT_TRUE(DeleteFileW(L"C:\\s.txt"));
    CloseHandle(c);
    EXPECT_FALSE(box.Exists(L"C:\\s.txt"));
}

TEST(WinFile, ReadOnlyAttributeIsEnforcedEvenForRoot)
{
    CSandbox box;
    box.WriteFile(L"C:\\ro.txt", "keep");
    // A file written through the sandbox carries only the archive attribute, and setting READONLY
    // keeps ARCHIVE alongside it.
    EXPECT_EQ(FILE_ATTRIBUTE_ARCHIVE, GetFileAttributesW(L"C:\\ro.txt"));
    ASSERT_TRUE(SetFileAttributesW(L"C:\\ro.txt", FILE_ATTRIBUTE_READONLY));
    EXPECT_EQ(FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_READONLY, GetFileAttributesW(L"C:\\ro.txt"));
    // The attribute blocks a write open, CREATE_ALWAYS, deleting and a replacing move, while a
    // read open still works.
    EXPECT_EQ(INVALID_HANDLE_VALUE, Open(L"C:\\ro.txt", GENERIC_WRITE, 0, OPEN_EXISTING));
    EXPECT_EQ(ERROR_ACCESS_DENIED, GetLastError());
    EXPECT_EQ(INVALID_HANDLE_VALUE, Open(L"C:\\ro.txt", GENERIC_WRITE, 0, CREATE_ALWAYS));
    EXPECT_FALSE(DeleteFileW(L"C:\\ro.txt"));
    EXPECT_EQ(ERROR_ACCESS_DENIED, GetLastError());
    box.WriteFile(L"C:\\other.txt", "new");
    EXPECT_FALSE(MoveFileExW(L"C:\\other.txt", L"C:\\ro.txt", MOVEFILE_REPLACE_EXISTING));
    EXPECT_EQ("keep", box.ReadFile(L"C:\\ro.txt"));
    HANDLE r = Open(L"C:\\ro.txt", GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
    EXPECT_NE(INVALID_HANDLE_VALUE, r);
    CloseHandle(r);
    // Setting NORMAL clears read-only, so the delete then succeeds.
    ASSERT_TRUE(SetFileAttributesW(L"C:\\ro.txt", FILE_ATTRIBUTE_NORMAL));
    EXPECT_TRUE(DeleteFileW(L"C:\\ro.txt"));
}

TEST(WinFile, MoveCopyAndFolders)
{
    CSandbox box;
    box.WriteFile(L"C:\\a.txt", "A");
    box.WriteFile(L"C:\\b.txt", "B");
    // Without MOVEFILE_REPLACE_EXISTING a move onto an existing name fails with
    // ERROR_ALREADY_EXISTS.
    EXPECT_FALSE(MoveFileExW(L"C:\\a.txt", L"C:\\b.txt", 0));
    EXPECT_EQ(ERROR_ALREADY_EXISTS, GetLastError());
    EXPECT_TRUE(MoveFileExW(L"C:\\a.txt", L"C:\\b.txt", MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH));
    EXPECT_EQ("A", box.ReadFile(L"C:\\b.txt"));
    EXPECT_FALSE(box.Exists(L"C:\\a.txt"));
    // With fail-if-exists TRUE the copy succeeds once, then fails with ERROR_FILE_EXISTS.
    EXPECT_TRUE(CopyFileW(L"C:\\b.txt", L"D:\\b.txt", TRUE));
    EXPECT_FALSE(CopyFileW(L"C:\\b.txt", L"D:\\b.txt", TRUE));
    EXPECT_EQ(ERROR_FILE_EXISTS, GetLastError());
    // Across drives the move copies.
    EXPECT_TRUE(MoveFileExW(L"C:\\b.txt", L"D:\\moved.txt", MOVEFILE_COPY_ALLOWED));
    EXPECT_EQ("A", box.ReadFile(L"D:\\moved.txt"));

    EXPECT_TRUE(CreateDirectoryW(L"C:\\dir", nullptr));
    // A trailing backslash names the same folder, so it already exists.
    EXPECT_FALSE(CreateDirectoryW(L"C:\\dir\\", nullptr));
    EXPECT_EQ(ERROR_ALREADY_EXISTS, GetLastError());
    EXPECT_FALSE(CreateDirectoryW(L"C:\\no\\dir", nullptr));
    EXPECT_EQ(ERROR_PATH_NOT_FOUND, GetLastError());
    EXPECT_EQ(FILE_ATTRIBUTE_DIRECTORY, GetFileAttributesW(L"C:\\dir"));
    // A folder can't be deleted as a file, nor opened by CreateFileW without
    // FILE_FLAG_BACKUP_SEMANTICS.
    EXPECT_FALSE(DeleteFileW(L"C:\\dir"));
    EXPECT_EQ(ERROR_ACCESS_DENIED, GetLastError());
    EXPECT_EQ(INVALID_HANDLE_VALUE, Open(L"C:\\dir", GENERIC_READ, 0, OPEN_EXISTING));
    HANDLE d = CreateFileW(L"C:\\dir", GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    EXPECT_NE(INVALID_HANDLE_VALUE, d);
    CloseHandle(d);
    box.WriteFile(L"C:\\dir\\x", "");
    // RemoveDirectoryW removes only empty folders, failing with ERROR_DIR_NOT_EMPTY otherwise.
    EXPECT_FALSE(RemoveDirectoryW(L"C:\\dir"));
    EXPECT_EQ(ERROR_DIR_NOT_EMPTY, GetLastError());
    DeleteFileW(L"C:\\dir\\x");
    EXPECT_TRUE(RemoveDirectoryW(L"C:\\dir"));
    // Once removed, the path gives INVALID_FILE_ATTRIBUTES with ERROR_FILE_NOT_FOUND.
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(L"C:\\dir"));
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, GetLastError());
}

TEST(WinFile, OpenReparsePointRefusesLinksInsteadOfFollowingThem)
{
    CSandbox box;
    box.WriteFile(L"C:\\target.bin", "SECRET");
    box.MakeDir(L"C:\\folder");
    // Links are made with Linux symlink on the sandbox's Linux paths: one to a file, one to a
    // folder, one to a path that does not exist.
    ASSERT_EQ(0, symlink(box.LinuxPath(L"C:\\target.bin").c_str(), box.LinuxPath(L"C:\\link.bin").c_str()));
    ASSERT_EQ(0, symlink(box.LinuxPath(L"C:\\folder").c_str(), box.LinuxPath(L"C:\\folderlink").c_str()));
    ASSERT_EQ(0, symlink(box.LinuxPath(L"C:\\gone").c_str(), box.LinuxPath(L"C:\\dangling.bin").c_str()));
    // Each case opens a link with FILE_FLAG_OPEN_REPARSE_POINT, also under OPEN_ALWAYS and with
    // extra flags, and must fail with ERROR_ACCESS_DENIED.
    struct Case {
        const wchar_t* path;
        DWORD flags;
        DWORD disposition;
    } cases[] = {
        {L"C:\\link.bin", FILE_FLAG_OPEN_REPARSE_POINT, OPEN_EXISTING},
        {L"C:\\link.bin", FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_SEQUENTIAL_SCAN, OPEN_ALWAYS},
        {L"C:\\folderlink", FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, OPEN_EXISTING},
        {L"C:\\dangling.bin", FILE_FLAG_OPEN_REPARSE_POINT, OPEN_ALWAYS},
    };
    for (const auto& c : cases) {
        // Clears the last error first, so a value left over from an earlier call cannot pass the
        // check.
        SetLastError(ERROR_SUCCESS);
        HANDLE h = CreateFileW(c.path, GENERIC_READ, FILE_SHARE_READ, nullptr, c.disposition, c.flags, nullptr);
        EXPECT_EQ(INVALID_HANDLE_VALUE, h) << std::string(c.path, c.path + wcslen(c.path));
        EXPECT_EQ(ERROR_ACCESS_DENIED, GetLastError()) << std::string(c.path, c.path + wcslen(c.path));
        if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
    }
    EXPECT_FALSE(box.Exists(L"C:\\gone")) << "nothing is created through a dangling link";

    // Without the flag links are followed; a plain file opens with it.
    HANDLE h = Open(L"C:\\link.bin", GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
    ASSERT_NE(INVALID_HANDLE_VALUE, h);
    char buf[8] = {0};
    DWORD n = 0;
    EXPECT_TRUE(ReadFile(h, buf, sizeof(buf), &n, nullptr));
    EXPECT_EQ("SECRET", std::string(buf, n));
    CloseHandle(h);
    h = CreateFileW(L"C:\\target.bin", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                    FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    // A regular file has no link to refuse, so the flag does not stop the open.
    EXPECT_NE(INVALID_HANDLE_VALUE, h);
    CloseHandle(h);
}

TEST(WinFile, FileTimesRoundTrip)
{
    CSandbox box;
    box.WriteFile(L"C:\\t", "x");
    HANDLE h = CreateFileW(L"C:\\t", GENERIC_WRITE | FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, h);
    // Year, month, day of week, day, hour, minute, second, milliseconds: 2021-06-15 12:30:45.000.
    SYSTEMTIME st = {2021, 6, 0, 15, 12, 30, 45, 0};
    FILETIME ft, back;
    ASSERT_TRUE(SystemTimeToFileTime(&st, &ft));
    // Only the last write time is set; it must read back unchanged through the handle and through
    // GetFileAttributesExW.
    ASSERT_TRUE(SetFileTime(h, nullptr, nullptr, &ft));
    ASSERT_TRUE(GetFileTime(h, nullptr, nullptr, &back));
    EXPECT_EQ(ft.dwLowDateTime, back.dwLowDateTime);
    EXPECT_EQ(ft.dwHighDateTime, back.dwHighDateTime);
    CloseHandle(h);
    WIN32_FILE_ATTRIBUTE_DATA data;
    ASSERT_TRUE(GetFileAttributesExW(L"C:\\t", GetFileExInfoStandard, &data));
    EXPECT_EQ(1u, data.nFileSizeLow);
    EXPECT_EQ(ft.dwLowDateTime, data.ftLastWriteTime.dwLowDateTime);
}

TEST(WinFind, ListsDotsFirstThenNamesAndMatchesWildcards)
{
    CSandbox box;
    box.WriteFile(L"C:\\f\\b.txt", "12");
    box.WriteFile(L"C:\\f\\A.dat", "");
    box.WriteFile(L"C:\\f\\c.TXT", "");
    box.MakeDir(L"C:\\f\\sub");
    WIN32_FIND_DATAW data;
    // The listing gives . and .. first, then the names, and the search ends with
    // ERROR_NO_MORE_FILES.
    HANDLE h = FindFirstFileW(L"C:\\f\\*", &data);
    ASSERT_NE(INVALID_HANDLE_VALUE, h);
    std::vector<std::wstring> names{data.cFileName};
    while (FindNextFileW(h, &data)) names.push_back(data.cFileName);
    EXPECT_EQ(ERROR_NO_MORE_FILES, GetLastError());
    FindClose(h);
    EXPECT_EQ((std::vector<std::wstring>{L".", L"..", L"A.dat", L"b.txt", L"c.TXT", L"sub"}), names);

    // *.txt matches c.TXT as well, so the extension is compared without regard to case; b.txt
    // reports its two-byte size.
    h = FindFirstFileW(L"C:\\f\\*.txt", &data);
    ASSERT_NE(INVALID_HANDLE_VALUE, h);
    std::set<std::wstring> txt{data.cFileName};
    EXPECT_EQ(2u, data.nFileSizeLow);
    while (FindNextFileW(h, &data)) txt.insert(data.cFileName);
    FindClose(h);
    EXPECT_EQ((std::set<std::wstring>{L"b.txt", L"c.TXT"}), txt);

    // ? matches exactly one character, here the folder sub.
    h = FindFirstFileW(L"C:\\f\\su?", &data);
    ASSERT_NE(INVALID_HANDLE_VALUE, h);
    EXPECT_EQ(FILE_ATTRIBUTE_DIRECTORY, data.dwFileAttributes);
    FindClose(h);
    // No match in an existing folder gives ERROR_FILE_NOT_FOUND; a missing folder gives
    // ERROR_PATH_NOT_FOUND.
    EXPECT_EQ(INVALID_HANDLE_VALUE, FindFirstFileW(L"C:\\f\\*.zip", &data));
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, GetLastError());
    EXPECT_EQ(INVALID_HANDLE_VALUE, FindFirstFileW(L"C:\\missing\\*", &data));
    EXPECT_EQ(ERROR_PATH_NOT_FOUND, GetLastError());
}
