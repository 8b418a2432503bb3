/*
 * Feeds two over-deep JSON texts to each parser that reads text from outside the program. For each
 * one it checks that the parser neither throws nor leaves partial results. Each case wraps one
 * parser in a lambda that presets its outputs to marker values. The lambda returns true only when
 * the parser reported failure and the outputs are in the expected state. Before each test the
 * fixture stores the test AES key in the program settings, and its settings sandbox gives the
 * file-reading case a directory for its encrypted input.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include <Win32.h>
#include "../config/SettingsSandbox.h"
#include "CAes.h"
#include "CProgramSettings.h"
#include "cloud/CloudAnswer.h"
#include "models/ItemLinkJson.h"
#include "models/JsonRead.h"
#include "models/ServiceReplyParser.h"
#include "resource/CResourceRegistry.h"
#include "runtime/CGameCilentRuntime.h"
#include "runtime/FileMd5Item.h"

namespace {

// The same text is the AES key setting written in SetUp and the key that encrypts the record line
// below.
const char kNestingTestKey[] = "0123456789ABCDEF";

// 1,001 opening brackets: one level past the JSON reader's stack limit, where it throws.
const std::string kDeep(1001, '[');
// The same nesting inside an object, as a reply whose first bytes look right.
const std::string kDeepMember = "{\"code\":0,\"data\":" + std::string(1001, '[');

struct DeepCase {
    const char* name;
    // Runs the parser on text; true when it gave its documented failure.
    std::function<bool(const std::string& text)> failsCleanly;
};

class DeepNestingTest : public ::testing::Test {
protected:
    void SetUp() override { CProgramSettings::Instance().Set(kAesKeySetting, kNestingTestKey); }

    SettingsSandbox sandbox;
};

} // namespace

// Every parser of outside text reads a nesting past the reader's limit as bad input:
// no exception leaves it.
TEST_F(DeepNestingTest, EveryParserOfOutsideTextFailsCleanlyOnTooDeepNesting)
{
    const DeepCase cases[] = {
        {"jsonread::Parse",
         [](const std::string& text) {
             // Starting from a non-null value shows that failure resets the output to null.
             Json::Value root(7);
             return !jsonread::Parse(text, &root) && root.isNull();
         }},
        {"jsonread::ParseDocument",
         [](const std::string& text) {
             Json::Value root(7);
             return !jsonread::ParseDocument(text, &root) && root.isNull();
         }},
        {"ParseCloudAnswer",
         [](const std::string& text) {
             Json::Value dataMap;
             // Only the result is checked for this parser and the next.
             return !ParseCloudAnswer(text, dataMap);
         }},
        {"ParseVcRedist",
         [](const std::string& text) {
             CVcRedistValues values;
             return !ParseVcRedist(text, values);
         }},
        {"ParseFileMd5ItemJson",
         [](const std::string& text) {
             FileMd5Item item;
             // A failed parse must leave the item's earlier value in place.
             item.md5 = "kept";
             return !ParseFileMd5ItemJson(text, item) && item.md5 == "kept";
         }},
        {"ReadFileMd5Records",
         [this](const std::string& text) {
             std::string line;
             // The deep text is encrypted and written as one CRLF-ended line. The reader must
             // still count that line and give one record whose url, md5 and name are empty.
             if (!CAes(kNestingTestKey).Encrypt(line, text)) return false;
             SettingsSandbox::WriteText(sandbox.Root() + "/records", line + "\r\n");
             std::vector<FileMd5Item> records;
             return ReadFileMd5Records(sandbox.WinPath("records"), records) == 1 && records.size() == 1 &&
                    records[0].strurl.empty() && records[0].md5.empty() && records[0].name.empty();
         }},
        {"CResourceRegistry::LoadLanguage",
         [](const std::string& text) {
             CResourceRegistry registry;
             // A valid table is loaded first, so the check after the failure shows that the
             // earlier text survives it; if this first load fails, the case fails.
             if (!registry.LoadLanguage("{\"OK\":\"Confirm\"}")) return false;
             return !registry.LoadLanguage(text) && registry.GetText(L"OK") == L"Confirm";
         }},
        {"ParseGameInfo",
         [](const std::string& text) {
             GameInfo info;
             // hasCode starts true, so a failure has to clear it.
             bool hasCode = true, dataEmpty = true;
             std::string message;
             Json::Value root;
             return !ParseGameInfo(text, &info, &hasCode, &message, &root, &dataEmpty) && !hasCode;
         }},
        {"ParseNewsConfig",
         [](const std::string& text) {
             std::vector<BannerInfo> banners;
             std::vector<NewsTabInfo> tabs;
             AnnLinkInfo moreNews;
             DownloadAppInfo downloadApp;
             std::vector<ToolbarItemInfo> toolbars;
             std::string backgroundUrl, backgroundMd5, message;
             WebPayInfo webPay;
             return !ParseNewsConfig(text, &banners, &tabs, &moreNews, &downloadApp, &toolbars, &backgroundUrl, &webPay,
                                     &backgroundMd5, &message);
         }},
        {"ParseItemLinkJson",
         [](const std::string& text) {
             std::string url, id;
             int index = 3, titleIndex = 4;
             // Index and title index must keep their preset values on failure.
             return !ParseItemLinkJson(url, id, index, titleIndex, text) && index == 3 && titleIndex == 4;
         }},
    };
    for (const DeepCase& c : cases) {
        // Each parser gets both texts: a bare nest of arrays, and one inside an otherwise
        // well-formed reply start.
        for (const std::string* text : {&kDeep, &kDeepMember}) {
            bool clean = false;
            // clean stays false when the call throws, so a throw fails both expectations.
            EXPECT_NO_THROW(clean = c.failsCleanly(*text)) << c.name;
            // Only the first 20 characters are printed, not the whole text.
            EXPECT_TRUE(clean) << c.name << " on " << text->substr(0, 20);
        }
    }
}
