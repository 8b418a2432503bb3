/*
 * Tests the item-link JSON writer and reader, and two plain data types used with them. The
 * writer's output is pinned byte for byte, and a written text is read back to the same values. Bad
 * or partial input is checked for which outputs the reader clears and which it leaves alone. The
 * GameInfo and DownloadItem tests check that Clear empties every field and that copies keep every
 * field, including a size above 32 bits.
 */
#include "models/ItemLinkJson.h"

#include <gtest/gtest.h>

#include "models/DownloadItem.h"
#include "models/GameInfo.h"

namespace {

TEST(ItemLinkJson, WritesKeysInByteOrderWithALineFeed)
{
    // The output starts non-empty to show that the writer replaces it rather than appending.
    std::string out = "previous";
    BuildItemLinkJson(out, 2, 0, "u", "7");
    // Keys come out sorted by byte order, not in argument order, and the text ends with a line
    // feed.
    EXPECT_EQ(out, "{\"id\":\"7\",\"index\":2,\"title_index\":0,\"url\":\"u\"}\n");
}

TEST(ItemLinkJson, RoundTripsItsValues)
{
    std::string text;
    // Quotes, an ampersand, non-ASCII bytes and a negative index must all survive writing and
    // reading back.
    BuildItemLinkJson(text, -3, 41, "https://h/p?a=1&b=\"q\"", "id \xE4\xB8\xAD");
    std::string url = "x", id = "y";
    int index = 0, title = 0;
    ASSERT_TRUE(ParseItemLinkJson(url, id, index, title, text));
    EXPECT_EQ(url, "https://h/p?a=1&b=\"q\"");
    EXPECT_EQ(id, "id \xE4\xB8\xAD");
    EXPECT_EQ(index, -3);
    EXPECT_EQ(title, 41);
}

TEST(ItemLinkJson, BadTextLeavesTheNumbers)
{
    // The cases are empty text, a truncated object, an index given as a string, and a url that is
    // an object. Each one clears url and id but keeps both numbers.
    for (const char* text : {"", "{", R"({"index":"2","url":"u"})", R"({"url":{"a":1}})"}) {
        std::string url = "x", id = "y";
        int index = 5, title = 6;
        EXPECT_FALSE(ParseItemLinkJson(url, id, index, title, text)) << text;
        EXPECT_EQ(url, "") << text;
        EXPECT_EQ(id, "") << text;
        EXPECT_EQ(index, 5) << text;
        EXPECT_EQ(title, 6) << text;
    }
}

TEST(ItemLinkJson, MissingMembersReadAsEmptyAndZero)
{
    std::string url = "x", id = "y";
    int index = 5, title = 6;
    // An empty object is valid: absent members read as empty text and zero, replacing the preset
    // values.
    ASSERT_TRUE(ParseItemLinkJson(url, id, index, title, "{}"));
    EXPECT_EQ(url, "");
    EXPECT_EQ(index, 0);
    EXPECT_EQ(title, 0);
}

TEST(GameInfo, ClearEmptiesEveryTextAndList)
{
    GameInfo g;
    std::string* texts[] = {&g.game_id,
                            &g.game_version,
                            &g.game_name,
                            &g.package_md5,
                            &g.package_size,
                            &g.package_uncompress_size,
                            &g.package_url,
                            &g.package_url_backup,
                            &g.game_exe,
                            &g.config_url,
                            &g.config_url_backup,
                            &g.game_file_url,
                            &g.game_file_url_backup,
                            &g.launcher_version,
                            &g.launcher_md5,
                            &g.launcher_size};
    // Every text field gets a value first, so its emptiness afterwards can only come from Clear.
    for (std::string* t : texts) *t = "value";
    g.launcher_url = {"a", "b"};
    g.diff_packages.resize(3);
    g.Clear();
    for (std::string* t : texts) EXPECT_EQ(*t, "");
    EXPECT_TRUE(g.launcher_url.empty());
    EXPECT_TRUE(g.diff_packages.empty());
}

TEST(DownloadItem, CopyKeepsEveryField)
{
    DownloadItem a;
    a.url = "https://h/a.pak";
    a.backup_url = "https://b/a.pak";
    a.md5 = "0123456789ABCDEF0123456789ABCDEF";
    a.target_path = "D:\\Game\\a.pak";
    // 5LL << 32 needs more than 32 bits, so a size cut down on copy would fail the check.
    a.size = 5LL << 32;
    DownloadItem b(a);
    // Changing the source after copying shows that the copy holds its own text.
    a.url.clear();
    EXPECT_EQ(b.url, "https://h/a.pak");
    EXPECT_EQ(b.backup_url, "https://b/a.pak");
    EXPECT_EQ(b.md5, "0123456789ABCDEF0123456789ABCDEF");
    EXPECT_EQ(b.target_path, "D:\\Game\\a.pak");
    EXPECT_EQ(b.size, 5LL << 32);
    DownloadItem c;
    c = b;
    EXPECT_EQ(c.target_path, b.target_path);
    // A default-constructed item has size 0.
    EXPECT_EQ(DownloadItem().size, 0);
}

} // namespace
