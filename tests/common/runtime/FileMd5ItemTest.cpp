/*
 * Checks how unpack records are turned into text and stored. Each record becomes styled JSON and
 * is AES-encrypted with the key from program settings. The result is written as one hex line per
 * record. Reading turns each line back into a record, even when the line is damaged. The fixture
 * sets the key before every test, and SettingsSandbox gives both path forms of one file: the
 * Windows form goes to the code under test, and the Linux form is used to read or plant the raw
 * bytes.
 */
#include <gtest/gtest.h>

#include <Win32.h>
#include "../config/SettingsSandbox.h"
#include "CAes.h"
#include "CProgramSettings.h"
#include "runtime/CGameCilentRuntime.h"
#include "runtime/FileMd5Item.h"

namespace {

// Sixteen characters, as aes-128 needs; WithoutCipherKeyTheOldFileStays swaps it for a shorter key
// to show that a write is then dropped.
const char kMd5TestKey[] = "0123456789ABCDEF";

class FileMd5ItemTest : public ::testing::Test {
protected:
    // Runs before each test, so every write and read in a test uses this key unless the test sets
    // another.
    void SetUp() override { CProgramSettings::Instance().Set(kAesKeySetting, kMd5TestKey); }

    // Raw file access goes through this Linux path, because the sandbox's helpers read and write
    // bytes on the host side.
    std::string Linux(const std::string& name) const { return sandbox.Root() + "/" + name; }
    // The code under test only ever sees this Windows-style path.
    std::wstring Win(const std::string& name) const { return sandbox.WinPath(name); }

    SettingsSandbox sandbox;
};

// Builds a record field by field, so tests can state every field and compare each one after a
// round trip.
FileMd5Item Record(const std::string& url, const std::string& name, const std::string& md5)
{
    FileMd5Item item;
    item.strurl = url;
    item.name = name;
    item.md5 = md5;
    return item;
}

// The two fixed records share the same name prefix and have 32-character md5 texts, so their JSON
// forms differ only after that prefix.
const FileMd5Item kFirst = Record("https://cdn.example.test/pkg/game_1.2.3.7z", "D:\\Games\\QARTEX Game\\game_1.2.3.7z",
                                  "0123456789abcdef0123456789abcdef");
const FileMd5Item kSecond = Record("https://cdn.example.test/pkg/patch.7z", "D:\\Games\\QARTEX Game\\patch.7z",
                                   "fedcba9876543210fedcba9876543210");

TEST_F(FileMd5ItemTest, JsonTextIsTheStyledFormInKeyOrder)
{
    // Keys come out sorted as md5, name, strurl, indented by three spaces with " : " between key
    // and value. Backslashes appear doubled here twice over, once for JSON escaping and once for
    // the C++ literal.
    EXPECT_EQ("{\n"
              "   \"md5\" : \"0123456789abcdef0123456789abcdef\",\n"
              "   \"name\" : \"D:\\\\Games\\\\QARTEX Game\\\\game_1.2.3.7z\",\n"
              "   \"strurl\" : \"https://cdn.example.test/pkg/game_1.2.3.7z\"\n"
              "}\n",
              BuildFileMd5ItemJson(kFirst));
    // A default record still writes all three keys, each with an empty string.
    EXPECT_EQ("{\n   \"md5\" : \"\",\n   \"name\" : \"\",\n   \"strurl\" : \"\"\n}\n",
              BuildFileMd5ItemJson(FileMd5Item()));
}

TEST_F(FileMd5ItemTest, ParsesObjectsAndGivesEmptyTextsForEverythingElse)
{
    FileMd5Item item = Record("keep", "keep", "keep");
    // Text that is not JSON makes the parse return false and leaves the record as it was, so the
    // caller keeps its old values.
    EXPECT_FALSE(ParseFileMd5ItemJson("not json", item));
    EXPECT_EQ("keep", item.md5);

    EXPECT_TRUE(ParseFileMd5ItemJson(BuildFileMd5ItemJson(kSecond), item));
    EXPECT_EQ(kSecond.strurl, item.strurl);
    EXPECT_EQ(kSecond.name, item.name);
    EXPECT_EQ(kSecond.md5, item.md5);

    // Each of these parses as JSON but is not an object with three string members. An array, a
    // bare string, members of the wrong kind and an empty object all return true and blank every
    // field, so leftover values never survive.
    const char* odd[] = {"[1,2]", "\"text\"", "{\"md5\":[1],\"name\":{\"a\":1},\"strurl\":5}", "{}"};
    for (const char* json : odd) {
        item = Record("x", "x", "x");
        EXPECT_TRUE(ParseFileMd5ItemJson(json, item)) << json;
        EXPECT_EQ("", item.strurl) << json;
        EXPECT_EQ("", item.name) << json;
        EXPECT_EQ("", item.md5) << json;
    }
}

TEST_F(FileMd5ItemTest, TwoRecordsGiveTheGoldenFileAndReadBack)
{
    // The return value is the number of records handed in, here 2.
    EXPECT_EQ(2, WriteFileMd5List(Win("data1.2.3"), {kFirst, kSecond}));
    // Computed with `openssl enc -aes-128-ecb -nopad` on the padded JSON texts.
    const std::string golden =
        "B6E8E70A40C7748FAF1FE81ABFB1BE7AE0E827DC5D0FB69FA7F26ADE27C47AFEBEBC901893B26DF4DE4680410069E4E1"
        "471E193912E44505BA4D87EDB3585FF3E3E85166D56F843EC0E8E57773CE45CF11D47A01F3C016FF7A6A5BB7FDDEC3D8"
        "1AF5FF6DBC44FB3E103DBEE5804A887022E125B04FEF019FBAE1831182BFC3B79A1AE0E0C91EADA8CC082FA51C8BE7A6"
        "71B644E53508FD7D47F7A939410A79DC3DEEEAA983971A68BF483604DD2331BA"
        "\r\n"
        "28E3AA3DA4CD3D270AEFAE821AD5C36DF64B213D99A64DD45361A120F0E631755C0073AF4244F43EF1A04F0E4671A456"
        "471E193912E44505BA4D87EDB3585FF3E3E85166D56F843EC0E8E57773CE45CFF0EED15AC258BFF6A45A26DC874CFACA"
        "6EA53E504A82A53A6425838739173590003D58970B50976AECDDF3823785FA3195374A3266D1B4FE2EADAFAC914C0659"
        "F097CC983538514C7E9D356FCFAD1C38"
        "\r\n";
    // A byte-for-byte comparison, so any change to the JSON layout, padding, hex case or CRLF line
    // ends fails here.
    EXPECT_EQ(golden, SettingsSandbox::ReadText(Linux("data1.2.3")));

    // Reading through the runtime object gives the same records as the free function.
    CGameCilentRuntime runtime;
    std::vector<FileMd5Item> records = {Record("old", "old", "old")};
    // The stale "old" entry is replaced, not appended to: afterwards the list holds exactly the
    // two records from the file.
    EXPECT_EQ(2, runtime.ReadFileMd5List(Win("data1.2.3"), records));
    ASSERT_EQ(2u, records.size());
    EXPECT_EQ(kFirst.strurl, records[0].strurl);
    EXPECT_EQ(kFirst.name, records[0].name);
    EXPECT_EQ(kFirst.md5, records[0].md5);
    EXPECT_EQ(kSecond.strurl, records[1].strurl);
    EXPECT_EQ(kSecond.md5, records[1].md5);
}

TEST_F(FileMd5ItemTest, EmptyListGivesEmptyFileAndMissingFileNoRecords)
{
    // An empty list still creates the file, with no bytes in it.
    EXPECT_EQ(0, WriteFileMd5List(Win("data"), {}));
    EXPECT_TRUE(SettingsSandbox::Exists(Linux("data")));
    EXPECT_EQ("", SettingsSandbox::ReadText(Linux("data")));

    std::vector<FileMd5Item> records = {kFirst};
    // An empty file and a missing file both clear the output list and give 0.
    EXPECT_EQ(0, ReadFileMd5Records(Win("data"), records));
    EXPECT_TRUE(records.empty());
    records = {kFirst};
    EXPECT_EQ(0, ReadFileMd5Records(Win("missing"), records));
    EXPECT_TRUE(records.empty());
}

TEST_F(FileMd5ItemTest, DamagedLinesGiveEmptyRecordsAndReadingGoesOn)
{
    // Saves the bytes of one valid record line, to place after three damaged lines.
    WriteFileMd5List(Win("data"), {kFirst});
    std::string good = SettingsSandbox::ReadText(Linux("data"));
    std::string notJson;
    // A correctly encrypted line whose JSON is an array rather than an object.
    CAes(kMd5TestKey).Encrypt(notJson, "[\"an array\"]");
    // In order: a blank line, a line that is not hex, the encrypted array and the good line. Each
    // damaged kind gives one empty record, and the count of 4 shows none of them is skipped and
    // reading does not stop.
    SettingsSandbox::WriteText(Linux("data"), "\r\n" + std::string("ZZZZ\r\n") + notJson + "\r\n" + good);
    std::vector<FileMd5Item> records;
    EXPECT_EQ(4, ReadFileMd5Records(Win("data"), records));
    ASSERT_EQ(4u, records.size());
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ("", records[i].strurl);
        EXPECT_EQ("", records[i].md5);
    }
    EXPECT_EQ(kFirst.md5, records[3].md5);
}

TEST_F(FileMd5ItemTest, LongRecordsAreReadBack)
{
    FileMd5Item longRecord = Record("https://cdn.example.test/" + std::string(600, 'p') + ".7z",
                                    "D:\\Games\\" + std::string(300, 'n'), "00112233445566778899aabbccddeeff");
    // Makes sure this record's JSON passes 495 bytes, so the round trip covers lines longer than
    // that.
    ASSERT_GT(BuildFileMd5ItemJson(longRecord).size(), 495u);
    WriteFileMd5List(Win("data"), {kFirst, longRecord, kSecond});
    std::vector<FileMd5Item> records;
    EXPECT_EQ(3, ReadFileMd5Records(Win("data"), records));
    ASSERT_EQ(3u, records.size());
    EXPECT_EQ(longRecord.strurl, records[1].strurl);
    EXPECT_EQ(longRecord.name, records[1].name);
    EXPECT_EQ(kSecond.md5, records[2].md5);
}

TEST_F(FileMd5ItemTest, WithoutCipherKeyTheOldFileStays)
{
    WriteFileMd5List(Win("data"), {kFirst});
    std::string before = SettingsSandbox::ReadText(Linux("data"));
    // A five-character key: the write still reports 2 records, yet the file keeps its earlier
    // bytes rather than being emptied or half-written.
    CProgramSettings::Instance().Set(kAesKeySetting, "short");
    EXPECT_EQ(2, WriteFileMd5List(Win("data"), {kFirst, kSecond}));
    EXPECT_EQ(before, SettingsSandbox::ReadText(Linux("data")));
}

TEST_F(FileMd5ItemTest, RecordFileNameTakesOnlyVersionLikeText)
{
    // The path is docs/<game code>/DATA/data<version> under the sandbox, and asking for it also
    // creates the DATA folder.
    std::wstring path = GetFileMd5ListPath(L"1.2.3");
    std::wstring expected = Win32PathFromLinux(sandbox.Root() + "/docs/" LAUNCHER_GAME_CODE_TEXT "/DATA/data1.2.3");
    EXPECT_EQ(expected, path);
    EXPECT_TRUE(SettingsSandbox::Exists(sandbox.Root() + "/docs/" LAUNCHER_GAME_CODE_TEXT "/DATA"));
    // Letters, digits, dots, underscores and hyphens are accepted.
    EXPECT_EQ(Win32PathFromLinux(sandbox.Root() + "/docs/" LAUNCHER_GAME_CODE_TEXT "/DATA/data2.0_beta-1"),
              GetFileMd5ListPath(L"2.0_beta-1"));
    // Empty text, parent steps, either slash, a trailing blank, a drive colon, a non-ASCII
    // character and a wildcard each give an empty path instead of a file name.
    const wchar_t* refused[] = {L"", L"..\\..\\x", L"1/2", L"1\\2", L"1.0 ", L"C:1", L"1.0\x4E00", L"a*b"};
    for (const wchar_t* version : refused) EXPECT_EQ(L"", GetFileMd5ListPath(version));
}

} // namespace
