/*
 * Exercises the Win32 registry layer in two ways: through the Reg* calls, which keep each hive as
 * a text file in Win32RegistryFolder(), and through the win32reg::CHive parser called directly.
 * The WinRegistry fixture gives each test its own CSandbox. Its TearDown makes both hives writable
 * again, so a read-only case does not carry over into later tests. The cases write values through
 * the API, read them back, and inspect the hive file text to check what was stored and how damaged
 * files are set aside as .reg.damaged. The cross-process case starts this binary again with
 * WINREG_TEST_WRITER set, and RegistryWriterChild turns that run into a writer that exits before
 * any test starts.
 */
#include <gtest/gtest.h>
#include <Win32.h>
#include <WinRegistry.h>
#include <WinRegistryHive.h>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>
#include <unistd.h>
#include <vector>
#include "ChildProcess.h"
#include "Sandbox.h"

namespace {

// Key path under HKEY_CURRENT_USER that most cases and the child writers share, so every writer
// lands in the same key.
const wchar_t kKey[] = L"SOFTWARE\\RegistryTest";

// A child run of this program that writes count values named prefix0, prefix1, ...
// under kKey and ends; started by the cross-process case.
class RegistryWriterChild : public ::testing::Environment {
public:
    void SetUp() override
    {
        // Without the variable this is an ordinary run, SetUp returns at once, and gtest goes on
        // to run the tests.
        const char* job = std::getenv("WINREG_TEST_WRITER");
        if (!job) return;
        std::string text(job);
        // The job has the form prefix:count; for example, child0_:20 gives the prefix child0_ and
        // twenty values named child0_0 through child0_19.
        size_t colon = text.find(':');
        std::wstring prefix = Win32FromUtf8(text.substr(0, colon));
        int count = std::atoi(text.c_str() + colon + 1);
        int failures = 0;
        for (int i = 0; i < count; ++i) {
            HKEY key = nullptr;
            // The key is created and closed again for every value, so each write is a full open,
            // set and close cycle that can interleave with the other writers.
            if (RegCreateKeyExW(HKEY_CURRENT_USER, kKey, 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr) != 0) {
                ++failures;
                continue;
            }
            // The stored text equals the value name, so the parent can check presence and content
            // in one comparison.
            std::wstring value = prefix + std::to_wstring(i);
            // The byte size counts the terminator and two bytes per unit; for example, child0_3
            // has eight characters and gives 18 bytes.
            if (RegSetValueExW(key, value.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                               static_cast<DWORD>((value.size() + 1) * 2)) != 0)
                ++failures;
            RegCloseKey(key);
        }
        // _exit skips gtest's test loop and static destructors, so stdout is flushed by hand
        // first; the exit code is 1 if any call failed, and the parent checks it.
        std::fflush(stdout);
        _exit(failures ? 1 : 0);
    }
};
// The environment is registered during static initialisation, so its SetUp runs before any test in
// every run of this binary.
const auto* g_writerChild = ::testing::AddGlobalTestEnvironment(new RegistryWriterChild);

// Returns the running executable's path from /proc/self/exe so the test can start another copy of
// itself. readlink does not add a terminator, so only the n bytes it reports are used, and the
// result is empty when readlink fails.
std::string SelfPath()
{
    char buffer[4096];
    ssize_t n = readlink("/proc/self/exe", buffer, sizeof(buffer) - 1);
    return std::string(buffer, n > 0 ? static_cast<size_t>(n) : 0);
}

class WinRegistry : public ::testing::Test {
protected:
    // The read-only flags are process-wide state, so both hives are reset after every case,
    // whether it passed or failed.
    void TearDown() override
    {
        Win32SetRegistryHiveReadOnly(HKEY_CURRENT_USER, false);
        Win32SetRegistryHiveReadOnly(HKEY_LOCAL_MACHINE, false);
    }

    // Uses EXPECT rather than ASSERT because the helper returns a value and is also called from
    // worker threads; key starts as null before the call.
    HKEY Create(HKEY root, const wchar_t* path, REGSAM access = KEY_ALL_ACCESS)
    {
        HKEY key = nullptr;
        EXPECT_EQ(ERROR_SUCCESS, RegCreateKeyExW(root, path, 0, nullptr, 0, access, nullptr, &key, nullptr));
        return key;
    }
    // Sends the text with its terminator; for example, L"x" is stored as 4 bytes, which the access
    // test later reads back as the size.
    static LONG SetText(HKEY key, const wchar_t* name, const std::wstring& text, DWORD type = REG_SZ)
    {
        return RegSetValueExW(key, name, 0, type, reinterpret_cast<const BYTE*>(text.c_str()),
                              static_cast<DWORD>((text.size() + 1) * 2));
    }
    // The value as the UTF-16 byte count said and the WCHARs written into a zeroed buffer.
    static LONG QueryText(HKEY key, const wchar_t* name, std::wstring& text, DWORD* type, DWORD* bytes)
    {
        // 512 zeroed WCHARs hold 1024 bytes, the capacity passed in *bytes; on return *bytes holds
        // the stored size, and the zero fill stops assign at the data's end.
        std::vector<WCHAR> buffer(512, 0);
        *bytes = 1024;
        LONG rc = RegQueryValueExW(key, name, nullptr, type, reinterpret_cast<LPBYTE>(buffer.data()), bytes);
        text.assign(buffer.data());
        return rc;
    }
    std::string HiveFile(const char* name) const
    {
        // Reads the whole hive file as raw bytes; if the file does not exist, the result is an
        // empty string.
        std::ifstream in(Win32RegistryFolder() + "/" + name + ".reg", std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    // Per-test sandbox; cases overwrite hive files through its WriteFile to start from prepared
    // text.
    CSandbox m_sandbox;
};

TEST_F(WinRegistry, CreatesParentsAndReadsTextBackWithUtf16Sizes)
{
    // Only the deepest key is created; the loop below shows that its missing parents were made
    // along the way.
    HKEY key = Create(HKEY_CURRENT_USER, L"SOFTWARE\\A\\B\\C");
    ASSERT_EQ(ERROR_SUCCESS, SetText(key, L"Path", L"C:\\Games\\x"));
    RegCloseKey(key);

    // The parents are opened in mixed letter case, so key lookup must ignore case.
    for (const wchar_t* parent : {L"SOFTWARE", L"SOFTWARE\\A", L"software\\a\\B"}) {
        HKEY opened = nullptr;
        EXPECT_EQ(ERROR_SUCCESS, RegOpenKeyExW(HKEY_CURRENT_USER, parent, 0, KEY_READ, &opened)) << parent;
        RegCloseKey(opened);
    }
    HKEY opened = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\a\\b\\c", 0, KEY_READ, &opened));
    std::wstring text;
    DWORD type = 0, bytes = 0;
    // The value is written as Path and read back as PATH, so value names also match without regard
    // to case.
    ASSERT_EQ(ERROR_SUCCESS, QueryText(opened, L"PATH", text, &type, &bytes));
    EXPECT_EQ(L"C:\\Games\\x", text);
    EXPECT_EQ(static_cast<DWORD>(REG_SZ), type);
    EXPECT_EQ(22u, bytes); // ten characters and the terminator, two bytes each
    RegCloseKey(opened);
}

// A fresh Windows profile has the user's Run key, and programs open it without creating
// it; the machine's keys are not the profile's.
TEST_F(WinRegistry, AFreshProfileHasTheUsersRunKey)
{
    const wchar_t kRun[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
    HKEY key = nullptr;
    // The key is opened, not created, with full access, so it must already exist in a fresh hive.
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExW(HKEY_CURRENT_USER, kRun, 0, KEY_ALL_ACCESS, &key));
    DWORD size = 0;
    // The value is absent before the write; a null data pointer asks only for the size.
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegQueryValueExW(key, L"QARTEX", nullptr, nullptr, nullptr, &size));
    EXPECT_EQ(ERROR_SUCCESS, SetText(key, L"QARTEX", L"\"Z:\\opt\\Launcher\""));
    RegCloseKey(key);
    // After the write, the hive file shows the key section with the letter case given in kRun.
    EXPECT_NE(std::string::npos,
              HiveFile("HKEY_CURRENT_USER").find("[Software\\Microsoft\\Windows\\CurrentVersion\\Run]"));
    // The machine hive is a separate file and does not get the user's key.
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegOpenKeyExW(HKEY_LOCAL_MACHINE, kRun, 0, KEY_READ, &key));

    // A hive written before without the key has it too, in the letter case a program asks.
    m_sandbox.WriteFile(Win32PathFromLinux(Win32RegistryFolder() + "/HKEY_CURRENT_USER.reg"),
                        "; registry hive HKEY_CURRENT_USER\n[]\n[SOFTWARE\\Other]\n");
    // The hive was replaced by text without the key, yet the key opens in upper case, and the
    // value written earlier is gone with the old file.
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExW(HKEY_CURRENT_USER, L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run", 0,
                                           KEY_READ, &key));
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegQueryValueExW(key, L"QARTEX", nullptr, nullptr, nullptr, &size));
    RegCloseKey(key);
}

TEST_F(WinRegistry, SmallBufferGivesMoreDataAndTheSizeNeeded)
{
    HKEY key = Create(HKEY_CURRENT_USER, kKey);
    std::wstring longText(300, L'x');
    ASSERT_EQ(ERROR_SUCCESS, SetText(key, L"Long", longText));

    // 130 WCHARs are 260 bytes, short of the 602 that 300 characters plus a terminator need, so
    // the call reports more data and the full size.
    std::vector<WCHAR> buffer(130, 0);
    DWORD size = 260, type = 0;
    EXPECT_EQ(ERROR_MORE_DATA,
              RegQueryValueExW(key, L"Long", nullptr, &type, reinterpret_cast<LPBYTE>(buffer.data()), &size));
    EXPECT_EQ(602u, size);
    size = 0;
    // Passing a null data pointer with a size asks only for the size, and that succeeds.
    EXPECT_EQ(ERROR_SUCCESS, RegQueryValueExW(key, L"Long", nullptr, &type, nullptr, &size));
    EXPECT_EQ(602u, size);
    // 301 WCHARs hold exactly the 602 bytes.
    std::vector<WCHAR> big(301, 0);
    EXPECT_EQ(ERROR_SUCCESS,
              RegQueryValueExW(key, L"Long", nullptr, &type, reinterpret_cast<LPBYTE>(big.data()), &size));
    EXPECT_EQ(longText, std::wstring(big.data()));
    RegCloseKey(key);
}

TEST_F(WinRegistry, MissingKeysAndValuesAreNotFound)
{
    HKEY key = nullptr;
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegOpenKeyExW(HKEY_CURRENT_USER, L"SOFTWARE\\Nothing", 0, KEY_READ, &key));
    // A failed open leaves the output handle null.
    EXPECT_EQ(nullptr, key);
    key = Create(HKEY_CURRENT_USER, kKey);
    DWORD size = 0;
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegQueryValueExW(key, L"None", nullptr, nullptr, nullptr, &size));
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegDeleteValueW(key, L"None"));
    // A path that starts with a backslash is rejected as a bad path name rather than treated as
    // not found.
    EXPECT_EQ(ERROR_BAD_PATHNAME, RegOpenKeyExW(HKEY_CURRENT_USER, L"\\SOFTWARE", 0, KEY_READ, &key));
    // A handle value the layer never returned is reported as invalid, not ignored.
    EXPECT_EQ(ERROR_INVALID_HANDLE, RegCloseKey(reinterpret_cast<HKEY>(0x1234)));
}

TEST_F(WinRegistry, KeepsEveryTypeAsWritten)
{
    HKEY key = Create(HKEY_CURRENT_USER, kKey);
    DWORD number = 0x01020304;
    // REG_DWORD data is 4 bytes; the value's bytes are compared back below, along with its type.
    ASSERT_EQ(ERROR_SUCCESS, RegSetValueExW(key, L"Number", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number), 4));
    const BYTE blob[] = {0, 1, 2, 0xFF, 0};
    // The blob holds a zero at both ends and an 0xFF inside, so no terminator handling may trim or
    // stop at them.
    ASSERT_EQ(ERROR_SUCCESS, RegSetValueExW(key, L"Blob", 0, REG_BINARY, blob, sizeof(blob)));
    const WCHAR multi[] = {L'a', 0, L'b', L'c', 0, 0};
    // Six WCHARs are 12 bytes: the strings a and bc and the final empty string that ends the list.
    ASSERT_EQ(ERROR_SUCCESS, RegSetValueExW(key, L"Multi", 0, REG_MULTI_SZ, reinterpret_cast<const BYTE*>(multi), 12));
    ASSERT_EQ(ERROR_SUCCESS, SetText(key, L"Expand", L"%TEMP%\\x", REG_EXPAND_SZ));
    // U+1F600 takes two UTF-16 units, so the text has four of them and the terminator.
    const WCHAR emoji[] = {L'a', static_cast<WCHAR>(0x1F600), L'b', 0};
    ASSERT_EQ(ERROR_SUCCESS, RegSetValueExW(key, L"Emoji", 0, REG_SZ, reinterpret_cast<const BYTE*>(emoji), 10));
    RegCloseKey(key);

    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExW(HKEY_CURRENT_USER, kKey, 0, KEY_READ, &key));
    DWORD type = 0, size = 4, got = 0;
    ASSERT_EQ(ERROR_SUCCESS, RegQueryValueExW(key, L"Number", nullptr, &type, reinterpret_cast<LPBYTE>(&got), &size));
    EXPECT_EQ(number, got);
    EXPECT_EQ(static_cast<DWORD>(REG_DWORD), type);
    BYTE blobBack[8] = {};
    size = sizeof(blobBack);
    ASSERT_EQ(ERROR_SUCCESS, RegQueryValueExW(key, L"Blob", nullptr, &type, blobBack, &size));
    // The size returned is the stored 5 bytes, not the 8-byte buffer's capacity.
    EXPECT_EQ(sizeof(blob), size);
    EXPECT_EQ(0, memcmp(blob, blobBack, sizeof(blob)));
    WCHAR multiBack[8] = {};
    size = sizeof(multiBack) / 2;
    ASSERT_EQ(ERROR_SUCCESS,
              RegQueryValueExW(key, L"Multi", nullptr, &type, reinterpret_cast<LPBYTE>(multiBack), &size));
    EXPECT_EQ(12u, size);
    EXPECT_EQ(static_cast<DWORD>(REG_MULTI_SZ), type);
    EXPECT_EQ(std::wstring(multi, 5), std::wstring(multiBack, 5));
    std::wstring text;
    ASSERT_EQ(ERROR_SUCCESS, QueryText(key, L"Expand", text, &type, &size));
    EXPECT_EQ(L"%TEMP%\\x", text);
    EXPECT_EQ(static_cast<DWORD>(REG_EXPAND_SZ), type);
    ASSERT_EQ(ERROR_SUCCESS, QueryText(key, L"Emoji", text, &type, &size));
    EXPECT_EQ(std::wstring(emoji), text);
    // The size returned is 10 bytes: four UTF-16 units plus the terminator, two bytes each.
    EXPECT_EQ(10u, size);
    RegCloseKey(key);

    // The file holds the bytes Windows would store: UTF-16LE with the surrogate pair.
    EXPECT_NE(std::string::npos, HiveFile("HKEY_CURRENT_USER").find("hex(1):61,00,3d,d8,00,de,62,00,00,00"));
}

TEST_F(WinRegistry, HandlesOnlyDoWhatTheirAccessAllows)
{
    RegCloseKey(Create(HKEY_CURRENT_USER, kKey));
    HKEY reader = nullptr, writer = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExW(HKEY_CURRENT_USER, kKey, 0, KEY_READ, &reader));
    // A KEY_READ handle refuses both setting and deleting a value.
    EXPECT_EQ(ERROR_ACCESS_DENIED, SetText(reader, L"v", L"x"));
    EXPECT_EQ(ERROR_ACCESS_DENIED, RegDeleteValueW(reader, L"v"));
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExW(HKEY_CURRENT_USER, kKey, 0, KEY_WRITE, &writer));
    EXPECT_EQ(ERROR_SUCCESS, SetText(writer, L"v", L"x"));
    DWORD size = 0;
    // A KEY_WRITE handle may set values but may not query them.
    EXPECT_EQ(ERROR_ACCESS_DENIED, RegQueryValueExW(writer, L"v", nullptr, nullptr, nullptr, &size));
    EXPECT_EQ(ERROR_SUCCESS, RegQueryValueExW(reader, L"v", nullptr, nullptr, nullptr, &size));
    // The size is 4 bytes: the one character x plus its terminator.
    EXPECT_EQ(4u, size);
    RegCloseKey(reader);
    RegCloseKey(writer);
}

TEST_F(WinRegistry, ReadOnlyHiveRefusesChangesButStillReads)
{
    HKEY key = Create(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Run");
    ASSERT_EQ(ERROR_SUCCESS, SetText(key, L"Kept", L"1"));
    RegCloseKey(key);
    // From here the machine hive refuses changes; TearDown clears this flag again.
    Win32SetRegistryHiveReadOnly(HKEY_LOCAL_MACHINE, true);

    // Even for an existing key, RegCreateKeyExW with write access is refused.
    EXPECT_EQ(ERROR_ACCESS_DENIED,
              RegCreateKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Run", 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr));
    // Creating a new key is refused even when only read access is asked for, since creating it
    // would change the hive.
    EXPECT_EQ(ERROR_ACCESS_DENIED,
              RegCreateKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\New", 0, nullptr, 0, KEY_READ, nullptr, &key, nullptr));
    // Opening with write rights is refused, while the read-only open below succeeds and still sees
    // the stored value.
    EXPECT_EQ(ERROR_ACCESS_DENIED, RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Run", 0, KEY_ALL_ACCESS, &key));
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Run", 0, KEY_READ, &key));
    std::wstring text;
    DWORD type = 0, size = 0;
    EXPECT_EQ(ERROR_SUCCESS, QueryText(key, L"Kept", text, &type, &size));
    EXPECT_EQ(L"1", text);
    RegCloseKey(key);

    // The other hive is a file of its own and stays writable.
    key = Create(HKEY_CURRENT_USER, L"SOFTWARE\\Run");
    EXPECT_EQ(ERROR_SUCCESS, SetText(key, L"Other", L"2"));
    RegCloseKey(key);
    // The value written to the user hive appears only in that hive's file.
    EXPECT_EQ(std::string::npos, HiveFile("HKEY_LOCAL_MACHINE").find("Other"));
    EXPECT_NE(std::string::npos, HiveFile("HKEY_CURRENT_USER").find("Other"));
}

TEST_F(WinRegistry, DeletingAValueLeavesTheOthers)
{
    HKEY key = Create(HKEY_CURRENT_USER, kKey);
    SetText(key, L"One", L"1");
    SetText(key, L"Two", L"2");
    // The value is deleted by a name in other letter case, and its neighbour survives.
    EXPECT_EQ(ERROR_SUCCESS, RegDeleteValueW(key, L"one"));
    DWORD size = 0;
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegQueryValueExW(key, L"One", nullptr, nullptr, nullptr, &size));
    EXPECT_EQ(ERROR_SUCCESS, RegQueryValueExW(key, L"Two", nullptr, nullptr, nullptr, &size));
    RegCloseKey(key);
}

TEST_F(WinRegistry, DamagedLinesAreSkippedAndKeptAside)
{
    std::string folder = Win32RegistryFolder();
    // The hive text holds one good string value, a hex value cut mid-byte, a line that is no
    // entry, and a dword value.
    std::string text = "; registry hive HKEY_CURRENT_USER\n[]\n[SOFTWARE\\RegistryTest]\n"
                       "\"Good\"=hex(1):6f,00,6b,00,00,00\n"
                       "\"Broken\"=hex(1):6f,0\n"
                       "garbage line\n"
                       "\"Number\"=dword:0000002a\n";
    m_sandbox.WriteFile(Win32PathFromLinux(folder + "/HKEY_CURRENT_USER.reg"), text);

    HKEY key = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExW(HKEY_CURRENT_USER, kKey, 0, KEY_ALL_ACCESS, &key));
    std::wstring value;
    DWORD type = 0, size = 0;
    EXPECT_EQ(ERROR_SUCCESS, QueryText(key, L"Good", value, &type, &size));
    EXPECT_EQ(L"ok", value);
    DWORD number = 0;
    size = 4;
    EXPECT_EQ(ERROR_SUCCESS,
              RegQueryValueExW(key, L"Number", nullptr, &type, reinterpret_cast<LPBYTE>(&number), &size));
    // The text dword:0000002a is read back as 42.
    EXPECT_EQ(42u, number);
    // The broken line is dropped, so its value does not exist.
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegQueryValueExW(key, L"Broken", nullptr, &type, nullptr, &size));

    // This first write rewrites the file: the original bytes go unchanged to .reg.damaged, and the
    // new hive keeps the parsed values but not the garbage line.
    ASSERT_EQ(ERROR_SUCCESS, SetText(key, L"New", L"n"));
    RegCloseKey(key);
    std::ifstream damaged(folder + "/HKEY_CURRENT_USER.reg.damaged", std::ios::binary);
    std::stringstream kept;
    kept << damaged.rdbuf();
    EXPECT_EQ(text, kept.str());
    std::string rewritten = HiveFile("HKEY_CURRENT_USER");
    EXPECT_NE(std::string::npos, rewritten.find("\"Good\""));
    EXPECT_NE(std::string::npos, rewritten.find("\"New\""));
    EXPECT_EQ(std::string::npos, rewritten.find("garbage"));
}

// The writer ends every line, so a file whose last line has no line end was cut
// off while it was written; a value cut between two of its hex bytes still
// parses, so the cut line counts as damage whatever it holds.
TEST(WinRegistryHive, ALastLineCutAnywhereIsDamage)
{
    const std::string head = "; registry hive HKEY_CURRENT_USER\n[]\n[SOFTWARE\\RegistryTest]\n"
                             "\"Good\"=hex(1):6f,00,6b,00,00,00\n";
    const std::string last = "\"Cut\"=hex(1):41,00,42,00,00,00";
    // Every prefix of the last line, from one character up to the whole line without a newline,
    // must count as exactly one damaged line and must leave the earlier value intact.
    for (size_t length = 1; length <= last.size(); ++length) {
        win32reg::CHive hive = win32reg::CHive::Parse(head + last.substr(0, length));
        win32reg::Key* key = hive.Find(kKey);
        ASSERT_NE(nullptr, key) << length;
        EXPECT_EQ(1, hive.DamagedLines()) << length;
        EXPECT_EQ(nullptr, win32reg::CHive::FindValue(*key, L"Cut")) << length;
        EXPECT_NE(nullptr, win32reg::CHive::FindValue(*key, L"Good")) << length;
    }
    win32reg::CHive whole = win32reg::CHive::Parse(head + last + "\n");
    EXPECT_EQ(0, whole.DamagedLines());
    // With its line end the value parses: its six data bytes are three UTF-16 units, found by a
    // name in other letter case.
    EXPECT_EQ(3u, win32reg::CHive::FindValue(*whole.Find(kKey), L"cut")->data.size() / 2);
    // A last line of a comment or nothing loses nothing.
    EXPECT_EQ(0, win32reg::CHive::Parse(head + "; note").DamagedLines());
    EXPECT_EQ(0, win32reg::CHive::Parse(head + "\r").DamagedLines());
}

TEST_F(WinRegistry, AFileCutInsideAHexValueIsKeptAsDamaged)
{
    std::string folder = Win32RegistryFolder();
    std::string text = "; registry hive HKEY_CURRENT_USER\n[]\n[SOFTWARE\\RegistryTest]\n"
                       "\"Good\"=hex(1):6f,00,6b,00,00,00\n"
                       "\"Number\"=dword:0000002a\n"
                       "\"Cut\"=hex(1):41,00,42";
    m_sandbox.WriteFile(Win32PathFromLinux(folder + "/HKEY_CURRENT_USER.reg"), text);

    HKEY key = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExW(HKEY_CURRENT_USER, kKey, 0, KEY_ALL_ACCESS, &key));
    std::wstring value;
    DWORD type = 0, size = 0;
    EXPECT_EQ(ERROR_SUCCESS, QueryText(key, L"Good", value, &type, &size));
    EXPECT_EQ(L"ok", value);
    EXPECT_EQ(ERROR_SUCCESS, RegQueryValueExW(key, L"Number", nullptr, &type, nullptr, &size));
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegQueryValueExW(key, L"Cut", nullptr, &type, nullptr, &size));

    std::string log;
    // The sink captures debug output only around the write that triggers the rewrite; it is reset
    // before the lambda's captured log goes out of scope.
    Win32SetDebugOutputSink([&](const std::string& line) { log += line; });
    EXPECT_EQ(ERROR_SUCCESS, SetText(key, L"New", L"n"));
    Win32SetDebugOutputSink(nullptr);
    RegCloseKey(key);
    EXPECT_NE(std::string::npos,
              log.find("registry: HKEY_CURRENT_USER held lines that do not parse; kept as .reg.damaged"))
        << log;
    // The damaged copy must equal the original text byte for byte, and the rewritten hive drops
    // only the cut value.
    std::ifstream damaged(folder + "/HKEY_CURRENT_USER.reg.damaged", std::ios::binary);
    std::stringstream kept;
    kept << damaged.rdbuf();
    EXPECT_EQ(text, kept.str());
    std::string rewritten = HiveFile("HKEY_CURRENT_USER");
    EXPECT_NE(std::string::npos, rewritten.find("\"Good\""));
    EXPECT_NE(std::string::npos, rewritten.find("\"Number\""));
    EXPECT_NE(std::string::npos, rewritten.find("\"New\""));
    EXPECT_EQ(std::string::npos, rewritten.find("\"Cut\""));
}

// Every registry call reads the whole hive, so a key with many values must parse
// in linear time; the names stay unique without regard to letter case.
TEST(WinRegistryHive, ManyValuesInOneKeyParseAndStayIndexed)
{
    // With 40000 values, a parse that took quadratic time would stall this test.
    const int count = 40000;
    std::string text = "[SOFTWARE\\RegistryTest]\n";
    for (int i = 0; i < count; ++i) text += "\"Value" + std::to_string(i) + "\"=dword:0000002a\n";
    // The duplicate in other letter case counts as the single damaged line; the first Value17
    // stays.
    text += "\"VALUE17\"=dword:00000001\n"; // the same name in other letters
    win32reg::CHive hive = win32reg::CHive::Parse(text);
    EXPECT_EQ(1, hive.DamagedLines());
    win32reg::Key* key = hive.Find(L"software\\registrytest");
    ASSERT_NE(nullptr, key);
    ASSERT_EQ(static_cast<size_t>(count), key->Values().size());
    EXPECT_EQ(L"Value0", key->Values().front().name);
    EXPECT_EQ(L"Value39999", key->Values().back().name);
    // data[0] is the low byte of the little-endian dword, so it shows the first value's 0x2a and
    // not the duplicate's 1.
    EXPECT_EQ('\x2a', win32reg::CHive::FindValue(*key, L"value17")->data[0]);

    // Removing a value keeps the order and the lookups of the others.
    EXPECT_TRUE(key->RemoveValue(L"VALUE100"));
    EXPECT_FALSE(key->RemoveValue(L"Value100"));
    EXPECT_EQ(nullptr, win32reg::CHive::FindValue(*key, L"Value100"));
    EXPECT_EQ(L"Value101", win32reg::CHive::FindValue(*key, L"value101")->name);
    // After the removal, index 100 holds Value101, so the order holds and the lookup index still
    // points at the right entries.
    EXPECT_EQ(L"Value101", key->Values()[100].name);
    EXPECT_EQ(L"Value39999", win32reg::CHive::FindValue(*key, L"Value39999")->name);
    win32reg::Value added;
    added.name = L"Value100";
    // AddValue appends at the end and refuses a name that is already present.
    EXPECT_TRUE(key->AddValue(added));
    EXPECT_FALSE(key->AddValue(added));
    EXPECT_EQ(L"Value100", key->Values().back().name);
    EXPECT_EQ(&key->Values().back(), win32reg::CHive::FindValue(*key, L"VALUE100"));
}

TEST_F(WinRegistry, NamesWithQuotesAndLineBreaksSurviveTheFile)
{
    // The key name contains brackets and a percent sign, and the value name contains quotes, a
    // line break, an equals sign and a percent escape; the hive line format must escape all of
    // them.
    HKEY key = Create(HKEY_CURRENT_USER, L"SOFTWARE\\odd [key] 100%");
    const wchar_t* name = L"say \"hi\"\nnext=line %41";
    ASSERT_EQ(ERROR_SUCCESS, SetText(key, name, L"v\n\"w\""));
    RegCloseKey(key);
    // The key is reopened in other letter case, and the name and text come back exactly as
    // written.
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExW(HKEY_CURRENT_USER, L"SOFTWARE\\ODD [KEY] 100%", 0, KEY_READ, &key));
    std::wstring text;
    DWORD type = 0, size = 0;
    EXPECT_EQ(ERROR_SUCCESS, QueryText(key, name, text, &type, &size));
    EXPECT_EQ(L"v\n\"w\"", text);
    RegCloseKey(key);
}

TEST_F(WinRegistry, WritersInSeveralProcessesAndThreadsLoseNothing)
{
    const int perWriter = 20;
    // Each child runs this binary filtered to this one test, with the job variable and the same
    // registry folder; RegistryWriterChild makes it write and exit before any test runs.
    std::string self = SelfPath();
    std::string filter = "--gtest_filter=WinRegistry.WritersInSeveralProcessesAndThreadsLoseNothing";
    std::string folder = "LAUNCHER_REGISTRY_DIR=" + Win32RegistryFolder();
    std::vector<std::thread> writers;
    // Stays -1 unless a child's exit code is recorded.
    int childResults[2] = {-1, -1};
    // Each child is started from its own thread, so the two processes and the two in-process
    // threads all write at the same time.
    for (int c = 0; c < 2; ++c)
        writers.emplace_back([&, c] {
            std::string job = "WINREG_TEST_WRITER=child" + std::to_string(c) + "_:" + std::to_string(perWriter);
            childResults[c] = RunChild({self, filter}, {job, folder}).exitCode;
        });
    for (int t = 0; t < 2; ++t)
        writers.emplace_back([&, t] {
            for (int i = 0; i < perWriter; ++i) {
                HKEY key = Create(HKEY_CURRENT_USER, kKey, KEY_WRITE);
                std::wstring value = L"thread" + std::to_wstring(t) + L"_" + std::to_wstring(i);
                EXPECT_EQ(ERROR_SUCCESS, SetText(key, value.c_str(), value));
                RegCloseKey(key);
            }
        });
    for (auto& w : writers) w.join();
    EXPECT_EQ(0, childResults[0]);
    EXPECT_EQ(0, childResults[1]);

    HKEY key = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExW(HKEY_CURRENT_USER, kKey, 0, KEY_READ, &key));
    int missing = 0;
    // Four writers with 20 values each give 80 values; a value counts as missing if it is
    // unreadable or its text differs from its name.
    for (std::wstring prefix : {L"child0_", L"child1_", L"thread0_", L"thread1_"})
        for (int i = 0; i < perWriter; ++i) {
            std::wstring name = prefix + std::to_wstring(i), text;
            DWORD type = 0, size = 0;
            if (QueryText(key, name.c_str(), text, &type, &size) != ERROR_SUCCESS || text != name) ++missing;
        }
    EXPECT_EQ(0, missing);
    RegCloseKey(key);
}

} // namespace
