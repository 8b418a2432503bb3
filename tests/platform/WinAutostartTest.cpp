/*
 * Tests that a value in the current user's Run key makes a desktop entry in the autostart folder,
 * and that deleting the value removes the entry. The fixture holds a CSandbox. Set, MakeKey and
 * Delete call the registry directly. KeyOf and ExecArguments parse the written entry back, so the
 * cases check which arguments a desktop would run rather than the entry's exact text. The cases
 * cover quoting and escaping, keys and names that get no entry, values that map to no Linux path,
 * and a failed write.
 */
#include <gtest/gtest.h>
#include <Win32.h>
#include <WinAutostart.h>
#include <WinPath.h>
#include <WinRegistry.h>
#include <WinUtf8.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "Sandbox.h"

namespace {

const wchar_t kUserRun[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";

std::string ReadAll(const std::string& path)
{
    // A missing file yields an empty string, so later checks fail instead of throwing.
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The value of key in a desktop entry's text ("" when missing).
std::string KeyOf(const std::string& entry, const std::string& key)
{
    std::istringstream lines(entry);
    std::string line;
    while (std::getline(lines, line)) {
        // Matches only at the start of a line, with the key followed by '=', and returns the first
        // match. "TryExec=" does not match the key "Exec".
        if (line.rfind(key + "=", 0) == 0) return line.substr(key.size() + 1);
    }
    return "";
}

// Reads an Exec value back as a desktop environment does: first the string escapes
// ("\\" is a backslash), then the quoting of arguments ("\x" inside quotes is x) and
// the field code "%%" (a percent sign).
std::vector<std::string> ExecArguments(const std::string& value)
{
    std::string unescaped;
    for (size_t i = 0; i < value.size(); ++i) {
        // First pass: two backslashes become one, and a single backslash is kept as it is.
        if (value[i] == '\\' && i + 1 < value.size() && value[i + 1] == '\\') ++i;
        unescaped += value[i];
    }
    std::vector<std::string> arguments;
    std::string current;
    bool quoted = false, any = false;
    for (size_t i = 0; i < unescaped.size(); ++i) {
        const char c = unescaped[i];
        // Inside quotes, a backslash takes the next character literally, so \" gives a quote.
        // Outside quotes, a backslash is an ordinary character.
        if (quoted && c == '\\' && i + 1 < unescaped.size()) {
            current += unescaped[++i];
        } else if (c == '"') {
            quoted = !quoted;
            // any records that quotes were seen, so "" still yields an empty argument.
            any = true;
        } else if (c == '%' && i + 1 < unescaped.size() && unescaped[i + 1] == '%') {
            current += '%';
            ++i;
        } else if (c == ' ' && !quoted) {
            if (any || !current.empty()) arguments.push_back(current);
            current.clear();
            any = false;
        } else {
            current += c;
        }
    }
    if (any || !current.empty()) arguments.push_back(current);
    return arguments;
}

class WinAutostart : public ::testing::Test {
protected:
    // Sets a value in an existing key, as a program that enables its login start does: the
    // user's Run key is there on a fresh profile, other keys are made by the case first.
    LONG Set(HKEY root, const wchar_t* path, const wchar_t* name, const std::wstring& text, DWORD type = REG_SZ)
    {
        HKEY key = nullptr;
        LONG rc = RegOpenKeyExW(root, path, 0, KEY_ALL_ACCESS, &key);
        if (rc != ERROR_SUCCESS) return rc;
        rc = RegSetValueExW(key, name, 0, type, reinterpret_cast<const BYTE*>(text.c_str()),
                            static_cast<DWORD>((text.size() + 1) * 2));
        RegCloseKey(key);
        return rc;
    }
    static void MakeKey(HKEY root, const wchar_t* path)
    {
        HKEY key = nullptr;
        // ASSERT inside this void helper only returns from the helper; the test goes on after a
        // failure.
        ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(root, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr));
        RegCloseKey(key);
    }
    LONG Delete(HKEY root, const wchar_t* path, const wchar_t* name)
    {
        HKEY key = nullptr;
        LONG rc = RegOpenKeyExW(root, path, 0, KEY_ALL_ACCESS, &key);
        if (rc != ERROR_SUCCESS) return rc;
        rc = RegDeleteValueW(key, name);
        RegCloseKey(key);
        return rc;
    }
    std::string Entry(const std::string& name) const { return Win32AutostartFolder() + "/" + name + ".desktop"; }
    std::vector<std::string> Entries() const
    {
        std::vector<std::string> names;
        std::error_code ec;
        // The error_code overload turns a missing folder into an empty list instead of an
        // exception.
        for (const auto& item : std::filesystem::directory_iterator(Win32AutostartFolder(), ec))
            names.push_back(item.path().filename().string());
        return names;
    }

    CSandbox m_sandbox;
};

TEST_F(WinAutostart, UserRunValueStartsTheQuotedProgramAtLoginUntilItIsDeleted)
{
    const std::string program = m_sandbox.Root() + "/Program Files/Game Launcher/Launcher";
    const std::wstring quoted = L"\"" + Win32PathFromLinux(program) + L"\"";
    ASSERT_EQ(ERROR_SUCCESS, Set(HKEY_CURRENT_USER, kUserRun, L"QARTEX", quoted));

    const std::string entry = ReadAll(Entry("QARTEX"));
    EXPECT_EQ("[Desktop Entry]", entry.substr(0, entry.find('\n')));
    EXPECT_EQ("Application", KeyOf(entry, "Type"));
    EXPECT_EQ(std::vector<std::string>{program}, ExecArguments(KeyOf(entry, "Exec")));
    // Comparing the whole listing also proves there is no second entry or leftover file.
    EXPECT_EQ((std::vector<std::string>{"QARTEX.desktop"}), Entries()) << "no temporary file is left";

    // The registry value is still what programs read.
    HKEY key = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExW(HKEY_CURRENT_USER, kUserRun, 0, KEY_READ, &key));
    WCHAR buffer[512] = {};
    DWORD size = sizeof(buffer);
    EXPECT_EQ(ERROR_SUCCESS,
              RegQueryValueExW(key, L"QARTEX", nullptr, nullptr, reinterpret_cast<BYTE*>(buffer), &size));
    // The registry keeps the quoted Windows line unchanged; only the entry carries the Linux path.
    EXPECT_EQ(quoted, std::wstring(buffer));
    RegCloseKey(key);

    ASSERT_EQ(ERROR_SUCCESS, Delete(HKEY_CURRENT_USER, kUserRun, L"QARTEX"));
    EXPECT_TRUE(Entries().empty());
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, Delete(HKEY_CURRENT_USER, kUserRun, L"QARTEX")) << "a second delete finds nothing";
}

TEST_F(WinAutostart, ArgumentsWithShellAndFieldCharactersReadBackAsThemselves)
{
    // The path holds $, backticks, a percent sign and backslashes, which shells and desktop field
    // codes would otherwise interpret.
    const std::string program = m_sandbox.Root() + "/odd $HOME `x` 100% \\dir\\/Launcher";
    std::wstring line = L"\"" + Win32PathFromLinux(program) + L"\" /S=update \"two words\" 50%";
    // The Windows form turns the program's slashes into backslashes; what Linux gets back
    // is the path the layer maps it to.
    std::string expected;
    ASSERT_TRUE(Win32PathToLinux(Win32PathFromLinux(program), expected));
    ASSERT_EQ(ERROR_SUCCESS, Set(HKEY_CURRENT_USER, kUserRun, L"QARTEX", line));
    const std::string exec = KeyOf(ReadAll(Entry("QARTEX")), "Exec");
    EXPECT_EQ((std::vector<std::string>{expected, "/S=update", "two words", "50%"}), ExecArguments(exec)) << exec;
}

TEST_F(WinAutostart, OnlyStringValuesOfTheUsersRunKeyWithPlainNamesGetAnEntry)
{
    const std::wstring quoted = L"\"" + Win32PathFromLinux(m_sandbox.Root() + "/Launcher") + L"\"";
    struct Case {
        HKEY root;
        const wchar_t* path;
        const wchar_t* name;
        DWORD type;
    } cases[] = {
        {HKEY_LOCAL_MACHINE, L"SOFTWARE\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\Run", L"QARTEX", REG_SZ},
        {HKEY_LOCAL_MACHINE, kUserRun, L"QARTEX", REG_SZ},
        {HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce", L"QARTEX", REG_SZ},
        {HKEY_CURRENT_USER, kUserRun, L"../outside", REG_SZ},
        {HKEY_CURRENT_USER, kUserRun, L"a/b", REG_SZ},
        {HKEY_CURRENT_USER, kUserRun, L"..", REG_SZ},
        {HKEY_CURRENT_USER, kUserRun, L"", REG_SZ},
        {HKEY_CURRENT_USER, kUserRun, L"Binary", REG_BINARY},
    };
    for (const Case& c : cases) {
        // c.path != kUserRun compares pointers. It is false only for the cases built from the
        // kUserRun array itself, so every other key is created first, because Set does not create
        // keys.
        if (c.root != HKEY_CURRENT_USER || c.path != kUserRun) MakeKey(c.root, c.path);
        // The registry write has to succeed even when no entry may come of it.
        EXPECT_EQ(ERROR_SUCCESS, Set(c.root, c.path, c.name, quoted, c.type)) << Win32ToUtf8(c.name);
    }
    EXPECT_TRUE(Entries().empty());
    // Used as a path, the name "../outside" would land in the user config folder; this checks that
    // it did not.
    EXPECT_FALSE(std::filesystem::exists(Win32UserConfigFolder() + "/outside.desktop"));

    // The key path is matched in any letter case, as the registry's are.
    ASSERT_EQ(ERROR_SUCCESS,
              Set(HKEY_CURRENT_USER, L"SOFTWARE\\MICROSOFT\\Windows\\CurrentVersion\\run", L"QARTEX", quoted));
    EXPECT_EQ((std::vector<std::string>{"QARTEX.desktop"}), Entries());
}

TEST_F(WinAutostart, AValueThatNamesNoLinuxProgramRemovesTheEarlierEntry)
{
    ASSERT_EQ(ERROR_SUCCESS, Set(HKEY_CURRENT_USER, kUserRun, L"QARTEX",
                                 L"\"" + Win32PathFromLinux(m_sandbox.Root() + "/Launcher") + L"\""));
    ASSERT_EQ((std::vector<std::string>{"QARTEX.desktop"}), Entries());
    // With drive D unmapped, each line below names no Linux program: a path on D, a bare name, and
    // empty quotes.
    m_sandbox.UnmapDrive(L'D');
    for (const std::wstring& line :
         {std::wstring(L"\"D:\\Games\\Launcher.exe\""), std::wstring(L"Launcher"), std::wstring(L"\"\"")}) {
        ASSERT_EQ(ERROR_SUCCESS, Set(HKEY_CURRENT_USER, kUserRun, L"QARTEX", line)) << Win32ToUtf8(line);
        EXPECT_TRUE(Entries().empty()) << Win32ToUtf8(line);
    }
}

TEST_F(WinAutostart, AnEntryThatCannotBeWrittenFailsTheSet)
{
    // A file where the autostart folder should be: the login start cannot be made, and
    // the caller hears of it rather than a success.
    std::filesystem::create_directories(Win32UserConfigFolder());
    // A plain file takes the autostart folder's path, so writing the entry has to fail.
    std::ofstream(Win32AutostartFolder()) << "not a folder";
    EXPECT_NE(ERROR_SUCCESS, Set(HKEY_CURRENT_USER, kUserRun, L"QARTEX",
                                 L"\"" + Win32PathFromLinux(m_sandbox.Root() + "/Launcher") + L"\""));
}

} // namespace
