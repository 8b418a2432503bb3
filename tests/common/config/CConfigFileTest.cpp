/*
 * Tests CConfigFile and the ParseConfigText and FormatConfigText functions on real files under a
 * SettingsSandbox root. The tests pin the byte-level read rules, the written form (sections and
 * keys in byte order, CR LF line ends) and the entries that SetValue or the writer refuse. They
 * also pin the save that runs when a store is destroyed: only changed keys are merged into the
 * file as it is then. The exception is a malformed, headerless, empty or deleted file, where the
 * whole store is written. Further tests cover failed writes, two threads saving one file, and the
 * typed accessors.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include <Win32.h>
#include "SettingsSandbox.h"
#include "StringUtil.h"
#include "config/CConfigFile.h"

namespace {

class CConfigFileTest : public ::testing::Test {
protected:
    // Tests write and read files through the Linux path and hand the same file to CConfigFile
    // through its Windows form.
    std::string LinuxPath(const std::string& name) const { return sandbox.Root() + "/" + name; }
    std::wstring WinPath(const std::string& name) const { return sandbox.WinPath(name); }

    SettingsSandbox sandbox;
};

// One file text and one lookup: present says whether the key must exist, and value says what it
// must hold.
struct ParseCase {
    const char* name;
    std::string text;
    const char* section;
    const char* key;
    bool present;
    std::string value;
};

// Reads one file and looks at one key, without creating it (GetString would).
TEST_F(CConfigFileTest, ParsesLinesByTheFileRules)
{
    // Worked rules: "=word" skips the leading '=' and gives key "word" with an empty value. A
    // header keeps the bytes between '[' and its last non-blank byte, so "[Dx" names "D" and "[ C
    // ] " names " C ". The line "x=" is too short to count, while "ab=" counts. Only a line
    // starting with "//" is a comment. A repeated header starts its section afresh.
    const ParseCase cases[] = {
        {"blanks around '=' belong to key and value", "[A]\nk = v\n", "A", "k ", true, " v"},
        {"bare key of a blank-padded line is absent", "[A]\nk = v\n", "A", "k", false, ""},
        {"value keeps every '=' after the first", "[A]\nurl=https://h/p?a=1&b=2\n", "A", "url", true,
         "https://h/p?a=1&b=2"},
        {"Base64 padding survives", "[N]\nd=ab+c/d==\n", "N", "d", true, "ab+c/d=="},
        {"leading '=' bytes are skipped for the key", "[A]\n=word\n", "A", "word", true, ""},
        {"'=' right after the key starts the value", "[A]\nk==v\n", "A", "k", true, "=v"},
        {"two-byte key line is skipped", "[A]\nx=\n", "A", "x", false, ""},
        {"three-byte key line has an empty value", "[A]\nab=\n", "A", "ab", true, ""},
        {"line without '=' is a key with an empty value", "[A]\nplain\n", "A", "plain", true, ""},
        {"semicolon lines are keys", "[A]\n;note=1\n", "A", ";note", true, "1"},
        {"comment only at the start of a line", "[A]\n//k=1\n", "A", "//k", false, ""},
        {"a '//' later in the line is data", "[A]\nk=//x\n", "A", "k", true, "//x"},
        {"CR LF line ends", "[A]\r\nk=v\r\nm=w\r\n", "A", "m", true, "w"},
        {"value of one CR is empty", "[A]\r\nk=\r\r\n", "A", "k", true, ""},
        {"CR inside a value stays", "[A]\nk=a\rb\n", "A", "k", true, "a\rb"},
        {"last line without a line end", "[A]\nk=v", "A", "k", true, "v"},
        {"three-byte header names one letter", "[B]\nkey=1\n", "B", "key", true, "1"},
        {"inner blanks kept, trailing blank and bracket dropped", "[ C ] \nkey=1\n", " C ", "key", true, "1"},
        {"last non-blank byte dropped whatever it is", "[Dx\nkey=1\n", "D", "key", true, "1"},
        {"letter case makes two sections", "[s]\nk=lower\n[S]\nk=upper\n", "s", "k", true, "lower"},
        {"repeated header drops earlier keys", "[A]\nold=1\n[B]\nb=2\n[A]\nnew=3\n", "A", "old", false, ""},
        {"repeated header keeps later keys", "[A]\nold=1\n[A]\nnew=3\n", "A", "new", true, "3"},
        {"later line of the same key wins", "[A]\nk=1\nk=2\n", "A", "k", true, "2"},
        {"empty brackets are skipped", "[A]\n[]\nk=1\n", "A", "k", true, "1"},
        {"bracket and blanks only is skipped", "[A]\n[    \nk=1\n", "A", "k", true, "1"},
        {"line of '=' only has no key", "[A]\n====\n", "A", "", false, ""},
    };
    // One file is reused: each case rewrites case.ini before a new store reads it.
    for (const ParseCase& c : cases) {
        SettingsSandbox::WriteText(LinuxPath("case.ini"), c.text);
        bool loaded = false;
        CConfigFile store(WinPath("case.ini"), loaded);
        ASSERT_TRUE(loaded) << c.name;
        // GetSection followed by find leaves the table as loaded, whereas GetString would add a
        // missing key.
        ConfigKeyTable& table = store.GetSection(c.section);
        auto found = table.find(c.key);
        EXPECT_EQ(c.present, found != table.end()) << c.name;
        if (c.present && found != table.end()) {
            EXPECT_EQ(c.value, found->second) << c.name;
        }
    }
}

TEST_F(CConfigFileTest, GetterCreatesEmptyKeyWithoutMarkingIt)
{
    SettingsSandbox::WriteText(LinuxPath("a.ini"), "[A]\r\nk=1\r\n");
    // This is the file id before the store exists. Had the store replaced the file on destruction,
    // the id would differ.
    unsigned long long before = SettingsSandbox::FileId(LinuxPath("a.ini"));
    {
        bool loaded = false;
        CConfigFile store(WinPath("a.ini"), loaded);
        // Reading a missing key adds it to the section in memory with an empty value, yet this
        // alone does not count as a change.
        EXPECT_EQ("", store.GetString("B", "missing"));
        EXPECT_EQ(1u, store.GetSection("B").count("missing"));
        EXPECT_EQ("1", store.GetString("A", "k"));
        store.SetValue("A", "k", "1"); // the same value: no change
    }
    // The same id and the same text show that neither a key created by reading nor an equal value
    // causes a write.
    EXPECT_EQ(before, SettingsSandbox::FileId(LinuxPath("a.ini")));
    EXPECT_EQ("[A]\r\nk=1\r\n", SettingsSandbox::ReadText(LinuxPath("a.ini")));
}

TEST_F(CConfigFileTest, WritesSectionsAndKeysInByteOrderWithCrLf)
{
    // loaded starts true so the test can see the constructor set it to false for a missing file.
    bool loaded = true;
    {
        CConfigFile store(WinPath("new.ini"), loaded);
        store.SetValue("GAMECONFIG", "re_os", "Windows 10");
        store.SetValue("GAME", "gamesavepath", "D:\\Games\\QARTEX Game\\");
        store.SetValue("DOWNLOAD", "speed", "0");
        store.SetValue("GAME", "Zeta", "upper before lower");
        store.GetSection("EMPTY");
        store.SetValue("NET_TRY", "NetTryData", "ab+c/d==");
        store.SetValue("VC_REDIST", "download_url", "https://h/p?a=1&b=2");
    }
    EXPECT_FALSE(loaded);
    // Byte order puts upper case before lower case ("Zeta" before "gamesavepath") and "GAME"
    // before "GAMECONFIG". The EMPTY section has no keys and is not written.
    const std::string golden = "[DOWNLOAD]\r\n"
                               "speed=0\r\n"
                               "[GAME]\r\n"
                               "Zeta=upper before lower\r\n"
                               "gamesavepath=D:\\Games\\QARTEX Game\\\r\n"
                               "[GAMECONFIG]\r\n"
                               "re_os=Windows 10\r\n"
                               "[NET_TRY]\r\n"
                               "NetTryData=ab+c/d==\r\n"
                               "[VC_REDIST]\r\n"
                               "download_url=https://h/p?a=1&b=2\r\n";
    EXPECT_EQ(golden, SettingsSandbox::ReadText(LinuxPath("new.ini")));

    // Read back, every value is what was written.
    CConfigFile again(WinPath("new.ini"), loaded);
    EXPECT_TRUE(loaded);
    EXPECT_EQ("ab+c/d==", again.GetString("NET_TRY", "NetTryData"));
    EXPECT_EQ("https://h/p?a=1&b=2", again.GetString("VC_REDIST", "download_url"));
    EXPECT_EQ("D:\\Games\\QARTEX Game\\", again.GetString("GAME", "gamesavepath"));
}

struct RefusedEntry {
    const char* name;
    std::string section, key, value;
};

// Line ends and NUL would not read back as written: a value with CR LF "[GAME]" CR LF
// would add a section of its own. Such a change is refused; the old value and the file stay.
TEST_F(CConfigFileTest, SetValueRefusesLineEndsAndNulInSectionKeyOrValue)
{
    const RefusedEntry cases[] = {
        {"CR LF and a header in a value", "GAME_LOG", "path", "logs\r\n[GAME]\r\ngamesavepath=\\\\host\\share\\"},
        {"LF in a value", "GAME_LOG", "path", "a\nb=c"},
        {"CR in a value", "GAME_LOG", "path", "a\rb"},
        {"NUL in a value", "GAME_LOG", "path", std::string("ab\0cd", 5)},
        {"LF in a key", "GAME_LOG", "pa\nth", "x"},
        {"CR in a key", "GAME_LOG", "pa\rth", "x"},
        {"NUL in a key", "GAME_LOG", std::string("pa\0th", 5), "x"},
        {"LF in a section", "GAME\n[X]", "path", "x"},
        {"NUL in a section", std::string("GA\0ME", 5), "path", "x"},
    };
    // Every case starts from this file, and the file must still match it byte for byte once the
    // store is gone.
    const std::string original = "[GAME]\r\ngameversion=1.2.3\r\n[GAME_LOG]\r\npath=OldLogs\r\n";
    for (const RefusedEntry& c : cases) {
        SettingsSandbox::WriteText(LinuxPath("r.ini"), original);
        bool loaded = false;
        {
            CConfigFile store(WinPath("r.ini"), loaded);
            ASSERT_TRUE(loaded) << c.name;
            store.SetValue(c.section, c.key, c.value);
            EXPECT_EQ("OldLogs", store.GetString("GAME_LOG", "path")) << c.name;
            // When a case targets another key, that key must not appear in the section, not even
            // with an empty value.
            if (c.section != "GAME_LOG" || c.key != "path")
                EXPECT_EQ(0u, store.GetSection(c.section).count(c.key)) << c.name;
        }
        EXPECT_EQ(original, SettingsSandbox::ReadText(LinuxPath("r.ini"))) << c.name;
    }
}

TEST_F(CConfigFileTest, SaveMergesOnlyChangedKeysIntoTheFileAsItIsNow)
{
    SettingsSandbox::WriteText(LinuxPath("m.ini"), "[A]\r\na=1\r\nb=1\r\n// a comment\r\n");
    bool loaded = false;
    {
        CConfigFile mine(WinPath("m.ini"), loaded);
        // mine changes b and only reads read_only_key, and that key must not reach the file.
        mine.SetValue("A", "b", "mine");
        mine.GetString("A", "read_only_key");
        {
            // other opens the same file while mine is alive. Being destroyed first, it saves a and
            // the new section Z.
            CConfigFile other(WinPath("m.ini"), loaded);
            other.SetValue("A", "a", "other");
            other.SetValue("Z", "new", "z");
        }
    }
    // mine's later save merges only b into the file that other left, so other's changes stay. The
    // comment line is not kept.
    EXPECT_EQ("[A]\r\na=other\r\nb=mine\r\n[Z]\r\nnew=z\r\n", SettingsSandbox::ReadText(LinuxPath("m.ini")));
}

TEST_F(CConfigFileTest, SameKeyChangedTwiceKeepsTheLastSave)
{
    SettingsSandbox::WriteText(LinuxPath("m.ini"), "[A]\r\nk=0\r\n");
    bool loaded = false;
    {
        // Both stores load k=0. second saves explicitly and is destroyed first, then first is
        // destroyed last, so its k=first is what remains.
        CConfigFile first(WinPath("m.ini"), loaded);
        first.SetValue("A", "k", "first");
        CConfigFile second(WinPath("m.ini"), loaded);
        second.SetValue("A", "k", "second");
        second.Save("");
    }
    EXPECT_EQ("[A]\r\nk=first\r\n", SettingsSandbox::ReadText(LinuxPath("m.ini")));
}

TEST_F(CConfigFileTest, WritesWholeStoreWhenFileIsMalformedHeaderlessOrGone)
{
    struct Case {
        const char* name;
        const char* text; // null: the file is deleted before the save
    };
    // Each text replaces the file between load and save, so the save meets a file it never read.
    const Case cases[] = {
        {"key before the first header", "stray=1\r\n[A]\r\nx=file\r\n"},
        {"no header at all", "just=keys\r\n"},
        {"empty file", ""},
        {"deleted", nullptr},
    };
    for (const Case& c : cases) {
        SettingsSandbox::WriteText(LinuxPath("w.ini"), "[A]\r\nx=old\r\n");
        bool loaded = false;
        {
            CConfigFile store(WinPath("w.ini"), loaded);
            // readonly exists only because it was read. It reaches the file here because in these
            // cases the whole store is written.
            store.GetString("A", "readonly");
            store.SetValue("B", "y", "2");
            if (c.text)
                SettingsSandbox::WriteText(LinuxPath("w.ini"), c.text);
            else
                std::remove(LinuxPath("w.ini").c_str());
        }
        // Every case gives the store as loaded plus its one change, whatever the disk held at save
        // time.
        EXPECT_EQ("[A]\r\nreadonly=\r\nx=old\r\n[B]\r\ny=2\r\n", SettingsSandbox::ReadText(LinuxPath("w.ini")))
            << c.name;
    }
}

TEST_F(CConfigFileTest, MalformedFileLoadsAndNextChangingSaveDropsTheStrayLine)
{
    // stray=1 comes before any header, which makes the file malformed but still loadable.
    SettingsSandbox::WriteText(LinuxPath("bad.ini"), "stray=1\r\n[A]\r\nk=v\r\n");
    bool loaded = false;
    {
        CConfigFile store(WinPath("bad.ini"), loaded);
        EXPECT_TRUE(loaded);
        EXPECT_EQ("v", store.GetString("A", "k"));
    }
    // A store that changed nothing leaves the malformed file exactly as it was.
    EXPECT_EQ("stray=1\r\n[A]\r\nk=v\r\n", SettingsSandbox::ReadText(LinuxPath("bad.ini")));
    {
        CConfigFile store(WinPath("bad.ini"), loaded);
        store.SetValue("A", "k", "w");
    }
    // A change makes the save write the whole store, so the stray line, which belongs to no
    // section, is gone.
    EXPECT_EQ("[A]\r\nk=w\r\n", SettingsSandbox::ReadText(LinuxPath("bad.ini")));
}

TEST_F(CConfigFileTest, MissingFileLoadsEmptyAndIsNotCreatedByReading)
{
    bool loaded = true;
    {
        CConfigFile store(WinPath("none.ini"), loaded);
        // A typed getter on a missing file returns empty, and since only reading happened, no file
        // is created.
        EXPECT_EQ("", store.GetAutoStart());
    }
    EXPECT_FALSE(loaded);
    EXPECT_FALSE(SettingsSandbox::Exists(LinuxPath("none.ini")));
}

TEST_F(CConfigFileTest, DefaultStoreCreatesFolderAndFileAndFirstSaveWritesReadKeys)
{
    EXPECT_FALSE(SettingsSandbox::Exists(sandbox.DefaultConfLinux()));
    {
        // The default constructor creates the sandbox's default.conf, empty, right away.
        CConfigFile store;
        EXPECT_TRUE(store.IsLoaded());
        EXPECT_TRUE(SettingsSandbox::Exists(sandbox.DefaultConfLinux()));
        EXPECT_EQ("", SettingsSandbox::ReadText(sandbox.DefaultConfLinux()));
        // GetLanguage adds "language=" in memory. Because the file is empty, the save writes the
        // whole store, read key included.
        store.GetLanguage();
        store.SetAutoStart("true");
    }
    EXPECT_EQ("[SETTING]\r\nauto_start=true\r\nlanguage=\r\n", SettingsSandbox::ReadText(sandbox.DefaultConfLinux()));

    // The explicit-path constructor with an empty path is the same file.
    bool loaded = false;
    // An empty explicit path opens the same default file.
    CConfigFile same(L"", loaded);
    EXPECT_TRUE(loaded);
    EXPECT_EQ("true", same.GetAutoStart());
}

TEST_F(CConfigFileTest, FailedWriteLeavesFileAndNoTemporaryFile)
{
    SettingsSandbox::WriteText(LinuxPath("ro.ini"), "[A]\r\nk=1\r\n");
    // A read-only file makes the save fail.
    ASSERT_TRUE(SetFileAttributesW(WinPath("ro.ini").c_str(), FILE_ATTRIBUTE_READONLY));
    bool loaded = false;
    {
        CConfigFile store(WinPath("ro.ini"), loaded);
        store.SetValue("A", "k", "2");
    }
    SetFileAttributesW(WinPath("ro.ini").c_str(), FILE_ATTRIBUTE_NORMAL);
    EXPECT_EQ("[A]\r\nk=1\r\n", SettingsSandbox::ReadText(LinuxPath("ro.ini")));
    // Only ro.ini remains in the root, so the failed write leaves no temporary file behind.
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(sandbox.Root())) files += entry.is_regular_file();
    EXPECT_EQ(1, files);
}

TEST_F(CConfigFileTest, StoresOnTwoThreadsKeepEachOthersKeys)
{
    SettingsSandbox::WriteText(LinuxPath("t.ini"), "[T]\r\nbase=1\r\n");
    const int rounds = 1000;
    // Each round opens a fresh store, sets its own key and saves on destruction, so the two
    // threads keep loading and merging into one file.
    auto worker = [this, rounds](const std::string& key) {
        for (int i = 1; i <= rounds; ++i) {
            bool loaded = false;
            CConfigFile store(WinPath("t.ini"), loaded);
            store.SetValue("T", key, std::to_string(i));
        }
    };
    std::thread a(worker, "a");
    std::thread b(worker, "b");
    a.join();
    b.join();
    bool loaded = false;
    CConfigFile result(WinPath("t.ini"), loaded);
    ASSERT_TRUE(loaded);
    // Both keys reach 1000 and base survives, which shows no save wiped out the other thread's
    // key.
    EXPECT_EQ("1000", result.GetString("T", "a"));
    EXPECT_EQ("1000", result.GetString("T", "b"));
    EXPECT_EQ("1", result.GetString("T", "base"));
}

TEST_F(CConfigFileTest, TypedAccessorsUseTheirExactSectionsAndKeys)
{
    {
        CConfigFile store;
        store.SetAutoStart("true");
        store.SetStartAfterGame("false");
        store.SetCloseType("2");
        store.SetSpeedLimit("512");
        store.SetUserUrl("u");
        store.SetPrivacyUrl("p");
        store.SetLanguage("ko");
        store.SetNetTryData("n");
        store.SetSlentSwitch("1");
        store.SetAutoDownPath("D:\\Auto\\");
        store.SetEnableAutoDown("0");
        store.SetReserveGameSwitch("1");
        store.SetFirstPopFeatureDonwDlg("0");
        store.SetGameSavePath("D:\\G\\");
    }
    // Each setter's section and key appear in byte order: FEATURE_DOWN, GAME, NET_TRY, then
    // SETTING.
    EXPECT_EQ("[FEATURE_DOWN]\r\nAutoDownPath=D:\\Auto\\\r\nEnableAutoDown=0\r\nFirstPopFeatureDonwDlg=0\r\n"
              "ReserveGameSwitch=1\r\n"
              "[GAME]\r\ngamesavepath=D:\\G\\\r\n"
              "[NET_TRY]\r\nNetTryData=n\r\nSlentSwitch=1\r\n"
              "[SETTING]\r\nauto_start=true\r\nclose_type=2\r\nlanguage=ko\r\nprivacy_url=p\r\nspeed_limit=512\r\n"
              "start_after_game=false\r\nuser_url=u\r\n",
              SettingsSandbox::ReadText(sandbox.DefaultConfLinux()));

    // This file is written in no particular order and has a lower-case net_try section, which the
    // typed getter must not match.
    SettingsSandbox::WriteText(sandbox.DefaultConfLinux(),
                               "[VC_REDIST]\r\nswitch=0\r\nversion1=1\r\nversion2=2\r\nversion3=3\r\nversion4=4\r\n"
                               "download_url=d\r\nflag=5\r\n[GAME_LOG]\r\nswitch=1\r\npath=Logs\r\n"
                               "[GAMECONFIG]\r\nlow_storage=40GB\r\n[net_try]\r\nslentswitch=9\r\n");
    CConfigFile store;
    EXPECT_EQ("0", store.GetVcRedistSwitch());
    EXPECT_EQ("1", store.GetVcRedistVersion1());
    EXPECT_EQ("2", store.GetVcRedistVersion2());
    EXPECT_EQ("3", store.GetVcRedistVersion3());
    EXPECT_EQ("4", store.GetVcRedistVersion4());
    EXPECT_EQ("d", store.GetVcRedistDownloadUrl());
    EXPECT_EQ("5", store.GetVcRedistFlag());
    EXPECT_EQ("1", store.GetGameLogSwitch());
    EXPECT_EQ("Logs", store.GetGameLogPath());
    EXPECT_EQ("40GB", store.GetLowStorage());
    EXPECT_EQ("", store.GetSlentSwitch()); // the lower-case spelling is another key
}

} // namespace

struct RoundTripCase {
    const char* name;
    ConfigSectionMap sections;
    // What the written text reads back as: the sections less what cannot be written.
    ConfigSectionMap expected;
};

// The writer's text reads back as what it was given, less what it left out; it never
// turns a key into a header or moves keys into another section.
TEST_F(CConfigFileTest, WrittenTextReadsBackAsTheSectionsItWasGiven)
{
    // The writer must drop what the reader would misread: a key that reads as a header, a comment
    // or a split at '='; an empty key; a one-byte key with an empty value, whose two-byte line the
    // reader skips; any line end or NUL; an empty section name or one with line ends; and a
    // section left with no writable key. The last case keeps unusual but readable bytes.
    const RoundTripCase cases[] = {
        {"plain keys", {{"A", {{"k", "v"}, {"x", "1"}}}}, {{"A", {{"k", "v"}, {"x", "1"}}}}},
        {"a key like a header is left out", {{"A", {{"[X]", "v"}, {"k", "1"}}}}, {{"A", {{"k", "1"}}}}},
        {"a key of a leading '=' is left out", {{"A", {{"=k", "v"}, {"k", "1"}}}}, {{"A", {{"k", "1"}}}}},
        {"a key holding '=' is left out", {{"A", {{"a=b", "v"}, {"k", "1"}}}}, {{"A", {{"k", "1"}}}}},
        {"a comment-like key is left out", {{"A", {{"//k", "v"}, {"k", "1"}}}}, {{"A", {{"k", "1"}}}}},
        {"an empty key is left out", {{"A", {{"", "value"}, {"k", "1"}}}}, {{"A", {{"k", "1"}}}}},
        {"a one-byte key without value is left out", {{"A", {{"x", ""}, {"k", "1"}}}}, {{"A", {{"k", "1"}}}}},
        {"line ends and NUL are left out",
         {{"A", {{"k", "a\r\n[B]\r\nb=1"}, {"n", std::string("a\0b", 3)}, {"c\r", "1"}, {"ok", "1"}}}},
         {{"A", {{"ok", "1"}}}}},
        {"an empty section is left out", {{"", {{"k", "1"}}}, {"B", {{"b", "2"}}}}, {{"B", {{"b", "2"}}}}},
        {"a section with a line end is left out",
         {{"A\r\n[B]", {{"k", "1"}}}, {"C", {{"c", "3"}}}},
         {{"C", {{"c", "3"}}}}},
        {"a section of unwritable keys only is left out",
         {{"A", {{"[X]", "v"}}}, {"B", {{"b", "2"}}}},
         {{"B", {{"b", "2"}}}}},
        {"odd but faithful bytes stay",
         {{"[S] ", {{"/k", "//x"}, {"k ", " v"}, {"u", "=v"}, {";c", "[X]"}, {"t", "a\tb"}}}},
         {{"[S] ", {{"/k", "//x"}, {"k ", " v"}, {"u", "=v"}, {";c", "[X]"}, {"t", "a\tb"}}}}},
    };
    for (const RoundTripCase& c : cases) {
        ConfigSectionMap read;
        // Formatting then parsing must give a well-formed text and exactly the expected map.
        ConfigTextInfo info = ParseConfigText(FormatConfigText(c.sections), read);
        EXPECT_FALSE(info.malformed) << c.name;
        EXPECT_EQ(c.expected, read) << c.name;
    }
}

struct SpoiledFileCase {
    const char* name;
    std::string text;
    const char* section;
    const char* key;
    const char* value;
};

// Files on disk read as before; saving them after a change keeps every other key
// where it was, and the next load sees a well-formed file.
TEST_F(CConfigFileTest, SavingAFileWithUnwritableEntriesKeepsTheOtherKeysInPlace)
{
    // "=[X]=v" reads as key "[X]" with value "v", because leading '=' bytes are skipped. The
    // writer cannot write such a key, so the save must drop it without moving k or b.
    const SpoiledFileCase cases[] = {
        {"a key read from '=[X]=v'", "[A]\r\n=[X]=v\r\nk=1\r\n[B]\r\nb=2\r\n", "A", "k", "1"},
        {"a section read from '[x '", "[x \r\nk=1\r\n[B]\r\nb=2\r\n", "B", "b", "2"},
    };
    for (const SpoiledFileCase& c : cases) {
        SettingsSandbox::WriteText(LinuxPath("s.ini"), c.text);
        bool loaded = false;
        {
            CConfigFile store(WinPath("s.ini"), loaded);
            ASSERT_TRUE(loaded) << c.name;
            // The change forces a save of a file that holds an entry the writer cannot write.
            store.SetValue("C", "changed", "1");
        }
        const std::string written = SettingsSandbox::ReadText(LinuxPath("s.ini"));
        ConfigSectionMap read;
        // The saved text reads back well formed, with the untouched key in its section and the new
        // key present.
        EXPECT_FALSE(ParseConfigText(written, read).malformed) << c.name << ": " << written;
        EXPECT_EQ(c.value, read[c.section][c.key]) << c.name << ": " << written;
        EXPECT_EQ("1", read["C"]["changed"]) << c.name;
        // No section named "X]" comes out of the dropped entry.
        EXPECT_EQ(0u, read.count("X]")) << c.name;

        // A second store's change merges into that file instead of replacing it whole.
        {
            // A second store, now on the well-formed file, merges its key in.
            CConfigFile other(WinPath("s.ini"), loaded);
            other.SetValue("C", "other", "2");
        }
        ConfigSectionMap again;
        ParseConfigText(SettingsSandbox::ReadText(LinuxPath("s.ini")), again);
        EXPECT_EQ(c.value, again[c.section][c.key]) << c.name;
        EXPECT_EQ("1", again["C"]["changed"]) << c.name;
        EXPECT_EQ("2", again["C"]["other"]) << c.name;
    }
}

struct SetValueCase {
    const char* name;
    std::string section, key, value;
    bool stored;
};

// SetValue takes only what the file can hold; a refused change leaves store and file.
TEST_F(CConfigFileTest, SetValueTakesOnlyEntriesTheFileCanHold)
{
    // A key must be non-empty and must not look like a header, a comment or a line starting with
    // '=', and a one-byte key needs a value. The section name must be non-empty. Values may start
    // with '=', '[' or "//".
    const SetValueCase cases[] = {
        {"a key like a header", "A", "[X]", "v", false},   {"a key of a leading '='", "A", "=k", "v", false},
        {"a key holding '='", "A", "a=b", "v", false},     {"a comment-like key", "A", "//k", "v", false},
        {"an empty key", "A", "", "value", false},         {"a one-byte key with an empty value", "A", "x", "", false},
        {"an empty section", "", "key", "v", false},       {"a one-byte key with a value", "A", "x", "1", true},
        {"a key of one slash", "A", "/k", "v", true},      {"a value of a leading '=' or '['", "A", "k", "=[X]", true},
        {"a value like a comment", "A", "k", "//x", true},
    };
    for (const SetValueCase& c : cases) {
        SettingsSandbox::WriteText(LinuxPath("v.ini"), "[A]\r\nold=1\r\n");
        bool loaded = false;
        {
            CConfigFile store(WinPath("v.ini"), loaded);
            store.SetValue(c.section, c.key, c.value);
            // This checks whether SetValue took the entry into memory.
            EXPECT_EQ(c.stored, store.GetSection(c.section).count(c.key) == 1) << c.name;
            // This valid second change makes the store save in every case, so the file can show
            // whether the tested entry reached the disk.
            store.SetValue("A", "mark", "1");
        }
        ConfigSectionMap read;
        ParseConfigText(SettingsSandbox::ReadText(LinuxPath("v.ini")), read);
        EXPECT_EQ(c.stored, read[c.section].count(c.key) == 1) << c.name;
        if (c.stored) EXPECT_EQ(c.value, read[c.section][c.key]) << c.name;
        // The key already in the file survives the merge in every case.
        EXPECT_EQ("1", read["A"]["old"]) << c.name;
    }
}
