/*
 * Checks the skin archive built into the test program. SetUp pulls resource 132 of type ZIPRES out
 * of the executable, hands its bytes to the shared CSkinSource and has a fresh CResourceRegistry
 * load res.xml, so each test starts from the same registry. The tests then look up image, layout
 * and language ids through that registry. They read the files behind those ids with Raw and parse
 * each language table into JSON with Table. Placeholders reduces a text to its printf conversions,
 * so every translation can be compared with English by the conversions it must keep in order
 * rather than by its words.
 */
#include <gtest/gtest.h>
#include <json/json.h>

#include <memory>
#include <cstring>
#include <set>

#include <Win32.h>
#include <WinResource.h>
#include "StringUtil.h"
#include "resource/CResourceRegistry.h"
#include "resource/CSkinSource.h"

// The skin as the program carries it: the archive registered as resource "ZIPRES" 132.
namespace {

// The twelve codes whose tables must exist, each expected at lang/<code>.js; "en" is the reference
// the other tables are compared with.
const char* const kLanguageCodes[] = {"en", "de", "es", "fr", "id", "pt", "th", "vi", "ko", "ja", "zh-Hans", "zh-Hant"};

// Ids that GetImagePath must resolve to a PNG file under img/; they are looked up as wide strings,
// so each passes through W first.
const char* const kImageIds[] = {"img_main_btn_close",
                                 "img_main_btn_mini",
                                 "img_btn_1_normal",
                                 "img_btn_1_hover",
                                 "btn_bottom",
                                 "ann_left_btn",
                                 "ann_right_btn",
                                 "ann_left_btn_click_image",
                                 "ann_right_btn_click_image",
                                 "option_btn",
                                 "option_btn_white",
                                 "test_image0",
                                 "test_image1",
                                 "test_image2",
                                 "test_image3",
                                 "test_image4",
                                 "img_game_logo",
                                 "img_tab_left",
                                 "img_tab_right",
                                 "img_launcher_bg",
                                 "menu_bk",
                                 "topbar",
                                 "bottombar"};

const char* const kLayoutIds[] = {"XML_ANN",
                                  "XML_TOOLBAR",
                                  "XML_ANN_LIST",
                                  "XML_LAUNCHER",
                                  "XML_TRAY_WND",
                                  "XML_MENU_TOOLBAR",
                                  "XML_SET",
                                  "XML_MSG_BOX",
                                  "XML_MSG_BOX_INSET",
                                  "XML_UPDATE_MSG_BOX",
                                  "XML_VCREDIST_UPDATE_MSG_BOX",
                                  "XML_VCREDIST_UPDATE_CONFIRM_BOX",
                                  "XML_GAME_UPDATE_POP_DLG",
                                  "XML_FEATURE_DOWN",
                                  "XML_LANG_LIST",
                                  "XML_NETTRY_WGT",
                                  "XML_STYLE"};

// The full set of text ids: the English table must hold these and nothing else. The test counts
// 122 distinct entries, so a duplicated or dropped id here fails before any table is compared.
const char* const kTextIds[] = {"OPEN",
                                "EXIT",
                                "START_DOWNLOAD",
                                "CONTINUE_DOWNLOADING",
                                "PAUSE_DOWNLOAD",
                                "UPDATE_GAME",
                                "UPDATE_PAUSE",
                                "PLAY_NOW",
                                "CANNOT_DOWNLOAD",
                                "DOWNLOADING_SPEED",
                                "ESTIMATED_REMAINING_TIME",
                                "UNCOMPRESS_GAME",
                                "LAUNCHER_INSTALLING",
                                "COMPARE_MD5",
                                "SETTING",
                                "RETRY",
                                "LAUNCHER_CHECKING_POLICY",
                                "MINIMIZE",
                                "CLOSE",
                                "GENERAL_SETTING",
                                "GAME_RESOURCE",
                                "VERSION_INFO",
                                "LAUNCH_SETTING",
                                "LAUNCH_WHEN_START",
                                "CLOSE_SETTING",
                                "MINMIZE_TO_SYSTEM_DISK",
                                "QUIT_LAUNCHER",
                                "DOWNLOAD_SPEED_SETTING",
                                "DOWNLOAD_SPEED_NO_LIMIT",
                                "DOWNLOAD_SPEED_LIMIT_UNIT",
                                "CANCEL",
                                "OK",
                                "HINT",
                                "GAME_REPAIR",
                                "ONEKEY_REPIR",
                                "LAUNCHER_VERSION",
                                "GAME_VERSION",
                                "CHECK_VERSION",
                                "ABOUT",
                                "PRIVACY_TERMS",
                                "USER_AGREEMENT",
                                "LAU_GAMEDIR_GAME_INSTALL_PATH",
                                "LAUNCHER_LANG",
                                "LAU_SETTING_LOGDIR_OPEN_TITLE",
                                "LAU_SETTING_LOGDIR_OPEN_GAME_BTN",
                                "LAU_SETTING_LOGDIR_OPEN_BTN",
                                "LAU_SETTING_ACCOUNT_CLEAR_TITLE",
                                "LAU_SETTING_ACCOUNT_CLEAR_BTN",
                                "LAU_SETTING_ACCOUNT_CLEAR_TIPS",
                                "LAU_SETTING_FIND_LOCAL_GAME",
                                "LAU_GAMEDIR_GAME_INSTALL_PATH_TIPS",
                                "SELECT_INSTALL_PATH",
                                "SAVE_ONLY",
                                "RESTART_NOW",
                                "CHANGE_LOCAL_LANG",
                                "LAUNCHER_UPDATE_TIPS",
                                "LUANCHER_UPDATE_VERSION",
                                "LUANCHER_VERSION",
                                "LAUNCHER_DOWNLOAD_PROGRESS",
                                "LAUNCHER_SHOW_AFTER_GAME",
                                "ANN_GET_MORE",
                                "REPAIR_SIZE",
                                "REPAIR_FILES",
                                "VC_CANCEL",
                                "VC_OK",
                                "VC_REDIST_UPDATE_TIP1",
                                "VC_REDIST_UPDATE_TIP2",
                                "VC_REDIST_UPDATE_CONFIRM_TIP1",
                                "VC_CONFIRM_REJECT",
                                "VC_CONFIRM_ACCEPT",
                                "HINT_INSTALL",
                                "GAME_INSTALL_FILE_FAILED_EXCEPTION",
                                "CURL_DOWNLOAD_ERROR_FULL_DISK",
                                "CURL_DOWNLOAD_ERROR",
                                "CANT_SEND_HTTP_CONNECT",
                                "CANT_FIND_HOMEPAGE_CONFIG",
                                "NO_VERSION",
                                "COMMON_DOWNLOAD_ERROR",
                                "UNCOMPRESS_ING",
                                "TIME_OVER_ONEDAY",
                                "ASSET_REPAIR",
                                "ASSET_REPAIR_DONE",
                                "ASSET_REPAIR_DOWNLOAD_FAILD",
                                "ASSET_REPAIR_CONFIG_FAILD",
                                "LAUNCHER_UPDATE",
                                "COMMON_NONE",
                                "DLG_ERROR_POP",
                                "START_ERROR_CODE",
                                "DLG_POP_CONFIRM",
                                "DOWNLOAD_SERVER_ERROR",
                                "ALL_DATA_NORMAL",
                                "CHECK_FILE_RESOURCES",
                                "FILE_ERROR",
                                "NEED_REDOWN_FILE",
                                "TIP_DONWQUEUE_NOT_CONTENT",
                                "TIPTITLE_START_ERROR",
                                "TIP_STARTEXE_NOTFOUND",
                                "TIP_OUT_DISKSPACE",
                                "GAME_UPGRADE",
                                "GAMEVERSION_UPDATE_POP_TIPS",
                                "GAME_CHECKING_POLICY",
                                "GAME_INSTALL_FILE_EXCEPTION",
                                "LAU_SETTING_ACCOUNT_CLEAR_SUCCESS",
                                "LAU_SETTING_LOGDIR_OPEN_TIPS",
                                "LAU_SET_GAME_NOT_INSTALL",
                                "SELECT_INSTALL_PATH_ERROR",
                                "NET_TRY_TEXT",
                                "NET_TRY_START",
                                "NET_TRY_TIP",
                                "NET_TRY_CHECKING",
                                "NET_TRY_RE",
                                "COPY_NETTRY_OUT",
                                "SET_NOTIFY_OPTION",
                                "ENABLE_AUTO_DOWN_TITLE",
                                "ENABLE_AUTO_DOWN_TEXT",
                                "AUTO_DOWN_PATH",
                                "AUTO_DOWN_TIP_TITLE",
                                "RESERVER_GAME",
                                "RESERVERED_GAME",
                                "CANCEL_RESERVER_TIP",
                                "FEATURE_DOWN_MGR",
                                "FEATURE_DOWN_TIP2"};

// Widens a UTF-8 id or code for the registry's wide-string lookups; the result is a temporary, so
// c_str() of it is valid only within the full expression that uses it.
std::wstring W(const char* text)
{
    return Utf8ToWString(text);
}

// The printf conversions of a text in order (%% included): flags, width, precision,
// size prefix and type, as the formatter reads them; a lone '%' counts as itself.
std::vector<std::string> Placeholders(const std::string& text)
{
    std::vector<std::string> found;
    // Each pass starts at the next '%' at or after i, where i is just past the previous
    // conversion, so a conversion's own characters are never scanned twice.
    for (size_t i = text.find('%'); i != std::string::npos; i = text.find('%', i)) {
        size_t end = i + 1;
        // A doubled percent is an escaped literal, recorded as "%%" with both characters skipped,
        // so "%d%%" yields "%d" and then "%%".
        if (end < text.size() && text[end] == '%') {
            found.push_back("%%");
            i = end + 1;
            continue;
        }
        // Flags come first, then width digits. When the flags run to the end, find_first_not_of
        // gives npos, and the width search restarts from size() so that it also stays npos.
        end = text.find_first_not_of("-+ #0", end);
        end = text.find_first_not_of("0123456789", end == std::string::npos ? text.size() : end);
        // Precision is a '.' followed by digits. Traced through "%0.1lf": the '0' is skipped as a
        // flag, no width digits follow, and the '.' and '1' are taken, leaving end on the 'l'.
        if (end != std::string::npos && text[end] == '.') end = text.find_first_not_of("0123456789", end + 1);
        if (end != std::string::npos) {
            // Where prefixes share letters, the longer one is tried first, so "ll" wins over "l"
            // and "hh" over "h"; in "%0.1lf" only "l" matches and end moves to the 'f'.
            for (const char* size : {"I64", "ll", "hh", "l", "h", "L"}) {
                if (text.compare(end, strlen(size), size) == 0) {
                    end += strlen(size);
                    break;
                }
            }
        }
        // A '%' at the very end has nothing after it: end becomes size() and stop stays there, so
        // the lone "%" is recorded and the loop then finds no further '%'.
        if (end == std::string::npos) end = text.size();
        // The character at end is the conversion type and belongs to the placeholder; when the
        // text ran out there is none to include.
        size_t stop = end < text.size() ? end + 1 : end;
        found.push_back(text.substr(i, stop - i));
        i = stop;
    }
    return found;
}

class SkinArchiveTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A null module searches the running executable's own resources, where the skin is linked
        // in as ZIPRES 132.
        HRSRC found = FindResourceW(nullptr, MAKEINTRESOURCEW(132), L"ZIPRES");
        ASSERT_NE(nullptr, found);
        // For a resource of the loaded executable, the locked pointer stays valid while the module
        // is loaded; no unlock or free call is needed.
        const void* bytes = LockResource(LoadResource(nullptr, found));
        DWORD size = SizeofResource(nullptr, found);
        ASSERT_NE(nullptr, bytes);
        // A bare size floor: an empty or truncated resource fails here instead of in a confusing
        // lookup later.
        ASSERT_GT(size, 1000u);
        // The archive is handed to the shared skin source before the registry loads res.xml, and
        // every SetUp hands it over again.
        ASSERT_TRUE(CSkinSource::Instance().SetResourceZip(bytes, size));
        // A fatal failure anywhere in SetUp skips the test body, so no test runs against a
        // half-loaded registry.
        ASSERT_TRUE(registry.LoadResource(L"res.xml", nullptr));
    }

    // The raw text of a skin file; "" when it cannot be read.
    std::string Raw(LPCWSTR path)
    {
        DWORD size = 0;
        BYTE* data = nullptr;
        // An unreadable path yields "", which makes prefix checks such as the PNG signature fail
        // instead of reading a null buffer.
        if (!registry.ReadRawFile(path, size, data) || !data) return std::string();
        // ReadRawFile hands back a buffer the caller owns; unique_ptr<BYTE[]> frees it with
        // delete[] once the string copy is made.
        std::unique_ptr<BYTE[]> owner(data);
        // The buffer must carry one zero byte past size, so it can also be read as a C string;
        // this check holds every read file to that rule.
        EXPECT_EQ(0u, data[size]);
        return std::string(reinterpret_cast<char*>(data), size);
    }

    Json::Value Table(const char* code)
    {
        LPCWSTR path = registry.GetXmlPath(W(code).c_str());
        Json::Value root;
        // An unknown code returns a null value, which the callers' isObject assertions reject.
        if (!path) return root;
        std::string text = Raw(path);
        Json::CharReaderBuilder builder;
        std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
        std::string errors;
        // Neither the parse result nor the error text is checked here; callers rely on isObject to
        // reject anything that did not come out as a JSON object.
        reader->parse(text.data(), text.data() + text.size(), &root, &errors);
        return root;
    }

    // Loaded anew for every test by SetUp; Raw and Table both read through it.
    CResourceRegistry registry;
};

TEST_F(SkinArchiveTest, EveryImageIdNamesAPictureInTheArchive)
{
    // Each id must resolve, lie under img/ and name a file that starts with the eight-byte PNG
    // signature. A result of 0 from rfind(x, 0) is a prefix test, because a search starting at 0
    // can only match there.
    for (const char* id : kImageIds) {
        LPCWSTR path = registry.GetImagePath(W(id).c_str());
        ASSERT_NE(nullptr, path) << id;
        EXPECT_EQ(0u, std::wstring(path).rfind(L"img/", 0)) << id;
        EXPECT_EQ(0u, Raw(path).rfind("\x89PNG\r\n\x1a\n", 0)) << id;
    }
    // A layout id does not resolve as an image: the image and xml lookups answer separate id sets.
    EXPECT_EQ(nullptr, registry.GetImagePath(L"XML_LAUNCHER"));
}

TEST_F(SkinArchiveTest, EveryLayoutIdAndLanguageCodeHasItsPath)
{
    for (const char* id : kLayoutIds) {
        LPCWSTR path = registry.GetXmlPath(W(id).c_str());
        ASSERT_NE(nullptr, path) << id;
        std::wstring text = path;
        EXPECT_EQ(0u, text.rfind(L"xml/", 0)) << id;
        // The path must end in .xml: the last ".xml" has to sit exactly four characters before the
        // end.
        EXPECT_EQ(text.size() - 4, text.rfind(L".xml")) << id;
    }
    // Exact paths for two ids whose file names differ in form, one lower case with underscores and
    // one in mixed case.
    EXPECT_STREQ(L"xml/update_msg_box.xml", registry.GetXmlPath(L"XML_UPDATE_MSG_BOX"));
    EXPECT_STREQ(L"xml/NetTryWgt.xml", registry.GetXmlPath(L"XML_NETTRY_WGT"));
    // Comparing a std::wstring with the returned pointer compares text, so each code must map to
    // exactly lang/<code>.js.
    for (const char* code : kLanguageCodes)
        EXPECT_EQ(L"lang/" + W(code) + L".js", registry.GetXmlPath(W(code).c_str())) << code;
    EXPECT_STREQ(L"lang/ja.js", registry.GetXmlPath(L"ja"));
    // Lookups are exact: an unlisted code, a code in another letter case and an image id all give
    // nullptr.
    EXPECT_EQ(nullptr, registry.GetXmlPath(L"cn"));
    EXPECT_EQ(nullptr, registry.GetXmlPath(L"EN"));
    EXPECT_EQ(nullptr, registry.GetXmlPath(L"img_launcher_bg"));
}

TEST_F(SkinArchiveTest, EnglishTableHoldsExactlyTheTextIdsAndTheFormatTexts)
{
    Json::Value english = Table("en");
    ASSERT_TRUE(english.isObject());
    // A set drops duplicates, so 122 here proves kTextIds repeats no id; the next check requires
    // the English member names to equal that set exactly.
    std::set<std::string> ids(std::begin(kTextIds), std::end(kTextIds));
    ASSERT_EQ(122u, ids.size());
    std::vector<std::string> members = english.getMemberNames();
    EXPECT_EQ(ids, std::set<std::string>(members.begin(), members.end()));

    // English is loaded into the fixture's registry, so GetText returns the texts exactly as they
    // will be handed to a formatter.
    ASSERT_TRUE(registry.LoadLanguage(Raw(registry.GetXmlPath(L"en"))));
    // Texts with conversions are pinned verbatim, together with two plain texts and ANN_GET_MORE,
    // whose inline markup must come through loading unchanged.
    const std::pair<const wchar_t*, const wchar_t*> formats[] = {
        {L"UNCOMPRESS_GAME", L"Extracting: %s"},
        {L"UNCOMPRESS_ING", L"Extracting: %d%%"},
        {L"LUANCHER_UPDATE_VERSION", L"Current Version: %s Latest Version: %s"},
        {L"LUANCHER_VERSION", L"Current Version: %s"},
        {L"LAUNCHER_DOWNLOAD_PROGRESS", L"Download Progress: %d%%"},
        {L"GAME_INSTALL_FILE_FAILED_EXCEPTION", L"Insufficient disk space. Please free up %0.1lfMB and try again."},
        {L"TIP_OUT_DISKSPACE",
         L"Insufficient space. Please free up enough disk space and try again. Required: %0.1lf MB."},
        {L"CURL_DOWNLOAD_ERROR", L"Download failed due to network error : %lu"},
        {L"CANT_SEND_HTTP_CONNECT", L"Server connection failed. Please check your network and try again (%d)."},
        {L"DOWNLOAD_SERVER_ERROR", L"Download server error. (%d)"},
        {L"START_ERROR_CODE", L"Failed to start, error code: %d, %s"},
        {L"TIP_STARTEXE_NOTFOUND", L"%s\r\nGame launcher file not found. Please check if it was deleted"},
        {L"ENABLE_AUTO_DOWN_TEXT", L"Allow %s to be auto-downloaded to my device."},
        {L"ANN_GET_MORE", L"<a more_btn><c #B5B5B5><f 12>View More</f></c></a>"},
        {L"NO_VERSION", L"N/A"},
        {L"TIME_OVER_ONEDAY", L"Over 1d"},
    };
    for (const auto& format : formats) EXPECT_EQ(format.second, registry.GetText(format.first)) << format.first;
    // Formatting with 42 shows the escaped "%%" coming out as a single '%'.
    EXPECT_EQ(L"Extracting: 42%", FormatWString(registry.GetText(L"UNCOMPRESS_ING").c_str(), 42));
    // A self-check of Placeholders on a flag with precision and size prefix, an escaped percent, a
    // size prefix alone and a trailing lone '%'.
    EXPECT_EQ(std::vector<std::string>({"%0.1lf", "%d", "%%", "%s", "%lu", "%"}),
              Placeholders("a %0.1lfMB %d%% %s. %lu %"));
}

TEST_F(SkinArchiveTest, EveryTableTranslatesEveryIdWithTheEnglishPlaceholders)
{
    Json::Value english = Table("en");
    ASSERT_TRUE(english.isObject());
    for (const char* code : kLanguageCodes) {
        Json::Value table = Table(code);
        ASSERT_TRUE(table.isObject()) << code;
        // jsoncpp keeps object members sorted by name, so equal name lists mean the same ids
        // whatever their order in each file.
        EXPECT_EQ(english.getMemberNames(), table.getMemberNames()) << code;
        for (const std::string& id : english.getMemberNames()) {
            ASSERT_TRUE(table[id].isString()) << code << " " << id;
            std::string text = table[id].asString();
            EXPECT_FALSE(text.empty()) << code << " " << id;
            // Conversions must match English in kind and order; START_ERROR_CODE, for example,
            // must keep "%d" before "%s", because the arguments are passed in that order.
            EXPECT_EQ(Placeholders(english[id].asString()), Placeholders(text)) << code << " " << id;
        }
        if (std::string(code) != "en") {
            // Translated, not copied: most texts differ from the English ones.
            int same = 0;
            // Counts the ids whose text is identical to English; each comparison of Json values
            // adds 1 or 0.
            for (const std::string& id : english.getMemberNames()) same += table[id] == english[id];
            // Fewer than 10 of the 122 texts may stay identical, which allows a few shared texts
            // but catches a table copied from English.
            EXPECT_LT(same, 10) << code;
        }
        // The link of the announcement panel keeps its markup in every language.
        EXPECT_EQ(0u, table["ANN_GET_MORE"].asString().rfind("<a more_btn><c #B5B5B5><f 12>", 0)) << code;

        // A fresh registry for each code, so nothing loaded for an earlier language can answer for
        // this one.
        CResourceRegistry texts;
        ASSERT_TRUE(texts.LoadLanguage(Raw(registry.GetXmlPath(W(code).c_str())))) << code;
        // Every id must come back as some text other than the id itself.
        for (const char* id : kTextIds) EXPECT_NE(W(id), texts.GetText(W(id).c_str())) << code << " " << id;
    }
}

} // namespace
