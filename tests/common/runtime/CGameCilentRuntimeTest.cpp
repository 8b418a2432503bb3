/*
 * Tests how CGameCilentRuntime loads, saves and derives its settings inside a SettingsSandbox. The
 * runtime reads the sandbox's default settings file when it is constructed, and SaveConfig,
 * ApplyCloudConfig and SaveFeatureDownConfig write that file back. The game version file, with its
 * numbered DLC sections, is written and read through WriteGameVersionFile and ReadGameVersionFile,
 * or by SaveConfig inside the folder named by gamesavepath. Expected files are compared as exact
 * text, which fixes the byte order of sections and keys, and file ids show whether a save rewrote
 * a file at all.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include <Win32.h>
#include "../config/SettingsSandbox.h"
#include "PathUtil.h"
#include "StringUtil.h"
#include "runtime/CGameCilentRuntime.h"

namespace {

class CGameCilentRuntimeTest : public ::testing::Test {
protected:
    // The settings file the runtime reads on construction, as a sandbox path the test can read and
    // write directly.
    std::string Conf() const { return sandbox.DefaultConfLinux(); }
    void WriteConf(const std::string& text) const { SettingsSandbox::WriteText(Conf(), text); }
    // The game folder D:\Games\QARTEX Game\ of the sandbox, in Linux form.
    std::string GameDir() const { return sandbox.Root() + "/d/Games/QARTEX Game"; }
    // The adjacent literals join at compile time, so the version file is named after the game code
    // with _config.ini appended.
    std::string VersionFile() const { return GameDir() + "/" LAUNCHER_GAME_CODE_TEXT "_config.ini"; }

    SettingsSandbox sandbox;
};

TEST_F(CGameCilentRuntimeTest, WithoutSettingsFileEveryValueHasItsDefault)
{
    CGameCilentRuntime runtime;
    // The leading L"" makes the whole joined literal wide; the default auto-download folder is
    // "<code> Game\" beside the module.
    const std::wstring autoDown = GetModuleDir() + L"" LAUNCHER_GAME_CODE_TEXT L" Game\\";
    struct Case {
        const char* name;
        std::wstring actual;
        std::wstring expected;
    };
    // Each value is turned into text, so one loop can compare them all and name the failing key.
    const Case cases[] = {
        {"VC_REDIST switch", std::to_wstring(runtime.m_vcRedistSwitch), L"1"},
        {"VC_REDIST version1", std::to_wstring(runtime.m_vcRedistVersion1), L"14"},
        {"VC_REDIST version2", std::to_wstring(runtime.m_vcRedistVersion2), L"40"},
        {"VC_REDIST version3", std::to_wstring(runtime.m_vcRedistVersion3), L"33810"},
        {"VC_REDIST version4", std::to_wstring(runtime.m_vcRedistVersion4), L"0"},
        {"VC_REDIST flag", std::to_wstring(runtime.m_vcRedistFlag), L"1"},
        {"VC_REDIST download_url", runtime.m_vcRedistDownloadUrl, Utf8ToWString(LAUNCHER_VC_REDIST_URL_TEXT)},
        {"FEATURE_DOWN EnableAutoDown", std::to_wstring(runtime.m_enableAutoDown), L"1"},
        {"FEATURE_DOWN ReserveGameSwitch", std::to_wstring(runtime.m_reserveGameSwitch), L"0"},
        {"FEATURE_DOWN FirstPopFeatureDonwDlg", std::to_wstring(runtime.m_firstPopFeatureDonwDlg), L"1"},
        {"FEATURE_DOWN AutoDownPath", Utf8ToWString(runtime.m_autoDownPath), autoDown},
        {"NET_TRY SlentSwitch", std::to_wstring(runtime.m_slentSwitch.load()), L"0"},
        {"NET_TRY NetTryData", Utf8ToWString(runtime.GetNetTryData()), L""},
        {"GAME_LOG switch", std::to_wstring(runtime.m_gameLogSwitch.load()), L"0"},
        {"GAME_LOG path", Utf8ToWString(runtime.GetSharedText()), L""},
        {"open for download", runtime.m_openForDownload ? L"true" : L"false", L"true"},
        {"GAME gamesavepath", runtime.m_gameSavePath, L""},
        {"game version", runtime.m_gameVersion, L""},
        {"GAME gamepackagepath", runtime.m_gamePackagePath, L""},
        {"GAME gamepackagemd5", runtime.m_gamePackageMd5, L""},
        {"DOWNLOAD speed", runtime.m_downloadSpeed, L""},
        {"BGIMAGE imagepath", runtime.m_bgImagePath, L""},
        {"GAMECONFIG re_os", runtime.m_reOs, L""},
        {"GAMECONFIG low_storage", runtime.m_lowStorage, L""},
        {"SETTING auto_start", runtime.m_autoStart, L""},
        {"SETTING start_after_game", runtime.m_startAfterGame, L""},
        {"SETTING close_type", runtime.m_closeType, L""},
        {"SETTING speed_limit", runtime.m_speedLimit, L""},
        {"SETTING user_url", runtime.m_userUrl, L""},
        {"SETTING privacy_url", runtime.m_privacyUrl, L""},
        {"SETTING language", runtime.m_language, L""},
    };
    for (const Case& c : cases) EXPECT_EQ(c.expected, c.actual) << c.name;
    EXPECT_TRUE(runtime.m_dlcList.empty());
    // Loading wrote nothing into the new, empty settings file.
    EXPECT_EQ("", SettingsSandbox::ReadText(Conf()));
}

TEST_F(CGameCilentRuntimeTest, StoredValuesAreReadAsTextsNumbersAndBase64)
{
    WriteConf("[NET_TRY]\r\nNetTryData=ab-c_d\r\nSlentSwitch=1x\r\n"
              "[FEATURE_DOWN]\r\nEnableAutoDown=0\r\nReserveGameSwitch=x\r\nAutoDownPath=E:\\Auto\\\r\n"
              "[SETTING]\r\nlanguage=\xED\x95\x9C\r\nspeed_limit=512\r\n"
              "[VC_REDIST]\r\nversion3=-1\r\n");
    CGameCilentRuntime runtime;
    // The stored URL-safe form comes back as standard base64: '-' and '_' become '+' and '/', and
    // the 6 characters of "ab-c_d" are padded with "==" to 8.
    EXPECT_EQ("ab+c/d==", runtime.GetNetTryData());
    // The leading digits are taken and the trailing 'x' is ignored.
    EXPECT_EQ(1, runtime.m_slentSwitch.load());
    EXPECT_EQ(0, runtime.m_enableAutoDown);
    // A value with no digits reads as 0.
    EXPECT_EQ(0, runtime.m_reserveGameSwitch);
    EXPECT_EQ("E:\\Auto\\", runtime.m_autoDownPath);
    // The three UTF-8 bytes of the language value are read as one wide character.
    EXPECT_EQ(L"\xD55C", runtime.m_language);
    EXPECT_EQ(L"512", runtime.m_speedLimit);
    // A negative number is kept as written.
    EXPECT_EQ(-1, runtime.m_vcRedistVersion3);
    // version1 is absent from the file and keeps its default.
    EXPECT_EQ(14, runtime.m_vcRedistVersion1);
}

TEST_F(CGameCilentRuntimeTest, SaveWritesBackOnlyChangedSettingsAndLeavesCloudKeys)
{
    WriteConf("[GAME_LOG]\r\npath=Logs\r\nswitch=1\r\n[NET_TRY]\r\nNetTryData=ab-c_d\r\n"
              "[VC_REDIST]\r\nswitch=0\r\n");
    CGameCilentRuntime runtime;
    // Changes to a cloud value, the log path and the language; of these, only the language may
    // reach the file.
    runtime.m_vcRedistSwitch = 5;
    runtime.SetSharedText("Other");
    runtime.m_language = L"ko";
    runtime.SaveConfig();
    const std::string text = SettingsSandbox::ReadText(Conf());
    // The GAME_LOG and VC_REDIST values on disk stay as written, although both were changed in
    // memory.
    EXPECT_NE(std::string::npos, text.find("[GAME_LOG]\r\npath=Logs\r\nswitch=1\r\n"));
    EXPECT_NE(std::string::npos, text.find("[VC_REDIST]\r\nswitch=0\r\n"));
    // The base64 value is written back in its standard form, not in the URL-safe form it was read
    // from.
    EXPECT_NE(std::string::npos, text.find("NetTryData=ab+c/d==\r\n"));
    EXPECT_NE(std::string::npos, text.find("language=ko\r\n"));
    // A section that was absent is created, so the feature-download keys now exist.
    EXPECT_NE(std::string::npos, text.find("[FEATURE_DOWN]\r\nAutoDownPath="));

    // A second save of the same values leaves the file untouched.
    unsigned long long before = SettingsSandbox::FileId(Conf());
    runtime.SaveConfig();
    // A fresh runtime that loads this file and saves it again also finds nothing changed, so load
    // and save agree on every value.
    CGameCilentRuntime reloaded;
    reloaded.SaveConfig();
    EXPECT_EQ(before, SettingsSandbox::FileId(Conf()));
}

TEST_F(CGameCilentRuntimeTest, ApplyCloudConfigWritesOnlyTheCloudValues)
{
    WriteConf("[SETTING]\r\nlanguage=en\r\n");
    CGameCilentRuntime runtime;
    // A changed language is not written by ApplyCloudConfig: the file keeps "en".
    runtime.m_language = L"vi";
    {
        std::lock_guard<std::mutex> guard(runtime.m_cloudLock);
        runtime.m_vcRedistSwitch = 0;
        runtime.m_vcRedistVersion3 = 35000;
        runtime.m_vcRedistDownloadUrl = L"https://example.test/vc";
    }
    runtime.m_gameLogSwitch = 1;
    ASSERT_TRUE(runtime.SetSharedText("Game\\Logs"));
    runtime.ApplyCloudConfig();
    // The whole file comes out in byte order of sections and keys. Every VC_REDIST key is written,
    // including flag, version1, version2 and version4 still at their defaults.
    EXPECT_EQ("[GAME_LOG]\r\npath=Game\\Logs\r\nswitch=1\r\n"
              "[SETTING]\r\nlanguage=en\r\n"
              "[VC_REDIST]\r\ndownload_url=https://example.test/vc\r\nflag=1\r\nswitch=0\r\nversion1=14\r\n"
              "version2=40\r\nversion3=35000\r\nversion4=0\r\n",
              SettingsSandbox::ReadText(Conf()));
}

TEST_F(CGameCilentRuntimeTest, FeatureDownValuesGoIntoAGivenStoreOrAStoreOfTheirOwn)
{
    CGameCilentRuntime runtime;
    runtime.m_enableAutoDown = 0;
    runtime.m_reserveGameSwitch = 1;
    runtime.m_firstPopFeatureDonwDlg = 0;
    runtime.m_autoDownPath = "D:\\Pre\\";
    // With no store given, the values go to the default settings file, with keys sorted by name.
    runtime.SaveFeatureDownConfig(nullptr);
    EXPECT_EQ("[FEATURE_DOWN]\r\nAutoDownPath=D:\\Pre\\\r\nEnableAutoDown=0\r\nFirstPopFeatureDonwDlg=0\r\n"
              "ReserveGameSwitch=1\r\n",
              SettingsSandbox::ReadText(Conf()));
}

TEST_F(CGameCilentRuntimeTest, GameVersionFileWithTwoDlcsIsWrittenInByteOrderAndReadBack)
{
    // gamesavepath maps to GameDir() inside the sandbox; the folder is created so the version file
    // has a place to go.
    WriteConf("[GAME]\r\ngamesavepath=D:\\Games\\QARTEX Game\\\r\n");
    std::filesystem::create_directories(GameDir());
    {
        CGameCilentRuntime runtime;
        EXPECT_EQ(L"", runtime.m_gameVersion);
        runtime.m_gameVersion = L"1.2.0";
        // Two DLCs become DLC1 and DLC2 in list order, with DLCNUM holding the count.
        runtime.m_dlcList = {{"1.0.1", "dlc-one"}, {"2.0", "dlc-two"}};
        runtime.SaveConfig();
    }
    const std::string golden = "[COUNT]\r\nDLCNUM=2\r\n"
                               "[DLC1]\r\nproduct_id=dlc-one\r\nversion=1.0.1\r\n"
                               "[DLC2]\r\nproduct_id=dlc-two\r\nversion=2.0\r\n"
                               "[GAME]\r\ngameversion=1.2.0\r\n";
    // Sections and keys come out in byte order: COUNT, DLC1, DLC2, GAME, with product_id before
    // version.
    EXPECT_EQ(golden, SettingsSandbox::ReadText(VersionFile()));

    // The version file is read on construction through the gamesavepath stored in the settings
    // file.
    CGameCilentRuntime loaded;
    EXPECT_EQ(L"1.2.0", loaded.m_gameVersion);
    ASSERT_EQ(2u, loaded.m_dlcList.size());
    EXPECT_EQ("1.0.1", loaded.m_dlcList[0].version);
    EXPECT_EQ("dlc-one", loaded.m_dlcList[0].product_id);
    EXPECT_EQ("2.0", loaded.m_dlcList[1].version);
    EXPECT_EQ("dlc-two", loaded.m_dlcList[1].product_id);

    // Saving the same values again does not touch the file.
    unsigned long long before = SettingsSandbox::FileId(VersionFile());
    loaded.SaveConfig();
    EXPECT_EQ(before, SettingsSandbox::FileId(VersionFile()));
}

TEST_F(CGameCilentRuntimeTest, TwelveDlcsAreWrittenInByteOrderAndReadByNumber)
{
    CGameCilentRuntime runtime;
    // Twelve entries, v1/p1 to v12/p12, so the section numbers reach two digits.
    for (int i = 1; i <= 12; ++i) runtime.m_dlcList.push_back({"v" + std::to_string(i), "p" + std::to_string(i)});
    const std::wstring path = sandbox.WinPath("dlc12.ini");
    runtime.WriteGameVersionFile(path, L"3.0");
    const std::string text = SettingsSandbox::ReadText(sandbox.Root() + "/dlc12.ini");
    size_t d1 = text.find("[DLC1]"), d10 = text.find("[DLC10]"), d12 = text.find("[DLC12]"), d2 = text.find("[DLC2]");
    // Names sort as bytes: DLC1 is a prefix of DLC10 and comes first, and DLC12 precedes DLC2
    // because '1' < '2'.
    EXPECT_TRUE(d1 < d10 && d10 < d12 && d12 < d2) << text;

    std::wstring version;
    runtime.m_dlcList.clear();
    // Entries are read by number from 1 to DLCNUM, so the list is back in 1..12 order despite the
    // order in the file.
    runtime.ReadGameVersionFile(version, path);
    EXPECT_EQ(L"3.0", version);
    ASSERT_EQ(12u, runtime.m_dlcList.size());
    for (int i = 1; i <= 12; ++i) EXPECT_EQ("v" + std::to_string(i), runtime.m_dlcList[i - 1].version);
}

TEST_F(CGameCilentRuntimeTest, DlcCountDecidesHowManyEntriesAreRead)
{
    struct Case {
        const char* count;
        size_t entries;
    };
    // Only a positive count reads entries. Negative, zero, empty and non-numeric counts read none,
    // and the largest int reads exactly 9999.
    const Case cases[] = {{"3", 3}, {"-1", 0}, {"0", 0}, {"", 0}, {"word", 0}, {"1", 1}, {"2147483647", 9999}};
    CGameCilentRuntime runtime;
    for (const Case& c : cases) {
        SettingsSandbox::WriteText(sandbox.Root() + "/v.ini",
                                   std::string("[GAME]\r\ngameversion=1.0\r\n[COUNT]\r\nDLCNUM=") + c.count +
                                       "\r\n[DLC1]\r\nversion=a\r\nproduct_id=b\r\n");
        // The list and the version start stale to show that reading replaces them rather than
        // appending.
        runtime.m_dlcList = {{"stale", "stale"}};
        std::wstring version = L"stale";
        runtime.ReadGameVersionFile(version, sandbox.WinPath("v.ini"));
        EXPECT_EQ(L"1.0", version);
        ASSERT_EQ(c.entries, runtime.m_dlcList.size()) << c.count;
        if (c.entries >= 1) {
            EXPECT_EQ("a", runtime.m_dlcList[0].version);
        }
        // DLC2 and DLC3 are missing from the file, yet they still become entries with empty
        // fields.
        if (c.entries >= 3) {
            EXPECT_EQ("", runtime.m_dlcList[1].version);
            EXPECT_EQ("", runtime.m_dlcList[2].product_id);
        }
    }
}

TEST_F(CGameCilentRuntimeTest, UnreadableVersionFileMeansNoInstalledGame)
{
    CGameCilentRuntime runtime;
    runtime.m_dlcList = {{"x", "y"}};
    std::wstring version = L"9.9";
    // A missing file clears both the version and the DLC list.
    runtime.ReadGameVersionFile(version, sandbox.WinPath("missing.ini"));
    EXPECT_EQ(L"", version);
    EXPECT_TRUE(runtime.m_dlcList.empty());

    // Another program holds the file open without read sharing.
    SettingsSandbox::WriteText(sandbox.Root() + "/locked.ini", "[GAME]\r\ngameversion=1.0\r\n");
    // Share mode 0 denies any other open, so the runtime's read fails while this handle is held.
    HANDLE locked = CreateFileW(sandbox.WinPath("locked.ini").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, locked);
    version = L"9.9";
    runtime.ReadGameVersionFile(version, sandbox.WinPath("locked.ini"));
    CloseHandle(locked);
    EXPECT_EQ(L"", version);
}

TEST_F(CGameCilentRuntimeTest, EmptyVersionWritesNoFileAndEmptyGameFolderReadsNone)
{
    CGameCilentRuntime runtime;
    runtime.m_dlcList = {{"1", "p"}};
    // An empty version writes no file, even with DLCs in the list.
    runtime.WriteGameVersionFile(sandbox.WinPath("v.ini"), L"");
    EXPECT_FALSE(SettingsSandbox::Exists(sandbox.Root() + "/v.ini"));

    // With no game folder, saving writes no version file anywhere.
    runtime.m_gameVersion = L"1.0";
    runtime.SaveConfig();
    EXPECT_EQ(std::string::npos, SettingsSandbox::ReadText(Conf()).find("gameversion"));
    // Counts regular files in the whole sandbox; the settings file written by SaveConfig must be
    // the only one.
    int files = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(sandbox.Root()))
        files += entry.is_regular_file();
    EXPECT_EQ(1, files);
}

TEST_F(CGameCilentRuntimeTest, OtherSectionsOfAVersionFileStayAndLongerListsRemain)
{
    SettingsSandbox::WriteText(
        sandbox.Root() + "/v.ini",
        "[COUNT]\r\nDLCNUM=3\r\n[DLC3]\r\nversion=old\r\n[GAME]\r\ngameversion=1.0\r\nother=keep\r\n"
        "[ZZZ]\r\nx=1\r\n");
    CGameCilentRuntime runtime;
    runtime.m_dlcList = {{"n1", "p1"}};
    // One DLC over a file that lists three: DLCNUM drops to 1 and DLC1 is written. DLC3, the other
    // GAME key and the unrelated ZZZ section stay as they were.
    runtime.WriteGameVersionFile(sandbox.WinPath("v.ini"), L"2.0");
    EXPECT_EQ("[COUNT]\r\nDLCNUM=1\r\n[DLC1]\r\nproduct_id=p1\r\nversion=n1\r\n[DLC3]\r\nversion=old\r\n"
              "[GAME]\r\ngameversion=2.0\r\nother=keep\r\n[ZZZ]\r\nx=1\r\n",
              SettingsSandbox::ReadText(sandbox.Root() + "/v.ini"));
}

TEST_F(CGameCilentRuntimeTest, PersistentDataFolderPrefersTheGameLogFolderThenLocalPersistentData)
{
    CGameCilentRuntime runtime;
    // With no game folder set, the result is a fixed folder whose last 20 characters are checked
    // below.
    std::wstring fallback = runtime.GetGamePersistentDataDir();
    ASSERT_GE(fallback.size(), 20u);
    EXPECT_EQ(L"\\Tolvy\\Korvath Reign", fallback.substr(fallback.size() - 20));

    // The log switch is on and points at Logs, but neither folder exists yet, so the fallback
    // stays.
    runtime.m_gameSavePath = L"D:\\Games\\QARTEX Game\\";
    runtime.m_gameLogSwitch = 1;
    ASSERT_TRUE(runtime.SetSharedText("Logs"));
    EXPECT_EQ(fallback, runtime.GetGamePersistentDataDir());

    std::filesystem::create_directories(GameDir() + "/LocalPersistentData");
    // Once LocalPersistentData exists inside the game folder, it is used, with a trailing
    // backslash.
    EXPECT_EQ(L"D:\\Games\\QARTEX Game\\LocalPersistentData\\", runtime.GetGamePersistentDataDir());

    std::filesystem::create_directories(GameDir() + "/Logs");
    // The log folder wins only while the switch is on and the folder exists.
    EXPECT_EQ(L"D:\\Games\\QARTEX Game\\Logs\\", runtime.GetGamePersistentDataDir());

    runtime.m_gameLogSwitch = 0;
    // With logging switched off, LocalPersistentData is used again even though Logs exists.
    EXPECT_EQ(L"D:\\Games\\QARTEX Game\\LocalPersistentData\\", runtime.GetGamePersistentDataDir());
    EXPECT_TRUE(IsKnownGameId());
}

TEST_F(CGameCilentRuntimeTest, GameLogFolderFromOutsideMustStayInsideTheGameFolder)
{
    struct Case {
        const char* path;
        bool safe;
    };
    const Case cases[] = {
        {"Logs", true},   {"Game\\Logs", true},    {"a/b/c", true},          {"./Logs", true},     {"..", false},
        {"..\\x", false}, {"Logs\\..\\..", false}, {"a/../b", false},        {"\\Windows", false}, {"/etc", false},
        {"C:\\x", false}, {"C:x", false},          {"\\\\server\\s", false}, {"...", false},       {"a\\. .\\b", false},
        {"", false},
    };
    for (const Case& c : cases) EXPECT_EQ(c.safe, IsSafeRelativePath(c.path)) << c.path;

    CGameCilentRuntime runtime;
    ASSERT_TRUE(runtime.SetSharedText("Logs"));
    // A rejected path is refused, and the stored text is left empty rather than kept at "Logs".
    EXPECT_FALSE(runtime.SetSharedText("..\\..\\Users"));
    EXPECT_EQ("", runtime.GetSharedText());
    // SetSharedText accepts an empty text, although IsSafeRelativePath rejects the empty path.
    EXPECT_TRUE(runtime.SetSharedText(""));

    // A hand-edited settings file cannot point the data folder outside the game folder.
    std::filesystem::create_directories(sandbox.Root() + "/d/Games/Outside");
    WriteConf("[GAME_LOG]\r\npath=..\\Outside\r\nswitch=1\r\n[GAME]\r\ngamesavepath=D:\\Games\\QARTEX Game\\\r\n");
    CGameCilentRuntime edited;
    // The loaded ..\Outside path is not used: the resulting folder does not mention Outside at
    // all.
    EXPECT_EQ(std::wstring::npos, edited.GetGamePersistentDataDir().find(L"Outside"));
}

TEST_F(CGameCilentRuntimeTest, GetInstanceGivesOneLoadedRuntime)
{
    WriteConf("[SETTING]\r\nclose_type=2\r\n");
    CGameCilentRuntime::ResetInstance(); // as before this program's first use
    CGameCilentRuntime* first = CGameCilentRuntime::GetInstance();
    // Repeated calls return the same object, which was loaded from the settings file written just
    // above.
    EXPECT_EQ(first, CGameCilentRuntime::GetInstance());
    EXPECT_EQ(L"2", first->m_closeType);
}

} // namespace
