/*
 * Turns the game service's two JSON answers into records: the package-version answer into a
 * GameInfo, and the launcher-information answer into banners, news tabs, links, toolbar items and
 * pictures. Each public parser runs jsonread::Parse, checks "code" and "data", then hands "data"
 * to a private reader that copies members one by one. A member of the wrong kind makes the
 * jsonread helpers throw Json::Exception, which each parser catches as a failed parse. The
 * launcher reader also caps every list at a fixed count.
 */
#include "models/ServiceReplyParser.h"

#include "models/JsonRead.h"

using jsonread::Int;
using jsonread::NotEmpty;
using jsonread::Present;
using jsonread::Text;

namespace {

// Appends to diff_packages and launcher_url rather than replacing them; a block that is absent
// leaves its members as they were.
void ReadGameData(const Json::Value& data, GameInfo* info)
{
    info->game_id = Text(data, "game_id");
    info->game_name = Text(data, "game_name");
    info->game_version = Text(data, "game_version");
    if (Present(data, "game_package")) {
        const Json::Value& p = data["game_package"];
        info->game_exe = Text(p, "game_exe");
        info->package_md5 = Text(p, "package_md5");
        info->package_size = Text(p, "package_size");
        info->package_uncompress_size = Text(p, "package_uncompress_size");
        info->package_url = Text(p, "package_url");
        info->package_url_backup = Text(p, "package_url_backup");
    }
    if (Present(data, "game_repair_config")) {
        const Json::Value& r = data["game_repair_config"];
        info->config_url = Text(r, "config_url");
        info->config_url_backup = Text(r, "config_url_backup");
        info->game_file_url = Text(r, "game_file_url");
        info->game_file_url_backup = Text(r, "game_file_url_backup");
    }
    // NotEmpty also rejects an empty array, so "diff_packages": [] adds nothing.
    if (NotEmpty(data, "diff_packages")) {
        for (const Json::Value& d : data["diff_packages"]) {
            DiffPackageInfo diff;
            diff.diff_version = Text(d, "diff_version");
            diff.diff_package_md5 = Text(d, "diff_package_md5");
            diff.diff_package_size = Text(d, "diff_package_size");
            diff.diff_package_uncompress_size = Text(d, "diff_package_uncompress_size");
            diff.diff_package_url = Text(d, "diff_package_url");
            diff.diff_package_url_backup = Text(d, "diff_package_url_backup");
            info->diff_packages.push_back(diff);
        }
    }
    if (Present(data, "launcher_info")) {
        const Json::Value& l = data["launcher_info"];
        info->launcher_version = Text(l, "launcher_version");
        info->launcher_md5 = Text(l, "launcher_md5");
        // Both addresses are appended even when empty, so launcher_url gains two entries, primary
        // first, whenever launcher_info is present.
        info->launcher_url.push_back(Text(l, "launcher_url"));
        info->launcher_url.push_back(Text(l, "launcher_url_backup"));
        info->launcher_size = Text(l, "launcher_size");
    }
}

} // namespace

bool ParseGameInfo(std::string json, GameInfo* info, bool* hasCode, std::string* message, Json::Value* root,
                   bool* dataEmpty)
{
    bool codeSeen = false, noData = false;
    std::string text;
    Json::Value localRoot;
    // doc refers to the caller's root when one is given, so the parsed document stays there even
    // when the answer is rejected.
    Json::Value& doc = root ? *root : localRoot;
    bool ok = false;
    try {
        // A missing, null or empty "code" leaves codeSeen false, so JSON without a usable code
        // reports hasCode false.
        if (jsonread::Parse(json, &doc) && NotEmpty(doc, "code")) {
            codeSeen = true;
            // Example: {"code":"0"} passes NotEmpty, but Int throws on a string and the catch
            // reports hasCode false; {"code":-1,"message":"busy"} sets message to "busy" and
            // returns false with hasCode true.
            if (Int(doc, "code") != 0) {
                text = Text(doc, "message");
                if (message) *message = text;
            } else if (!NotEmpty(doc, "data")) {
                // {"code":0,"data":{}} ends here: hasCode and dataEmpty true, result false.
                noData = true;
            } else if (info) {
                ReadGameData(doc["data"], info);
                ok = true;
            }
        }
    } catch (const Json::Exception&) {
        // A member of the wrong kind: the answer is as unreadable as broken JSON.
        codeSeen = false;
        noData = false;
        ok = false;
    }
    // Both flags are written on every path, false for text that is not JSON; after a throw, info
    // may still hold members read before it.
    if (hasCode) *hasCode = codeSeen;
    if (dataEmpty) *dataEmpty = noData;
    return ok;
}

namespace {

// Caps: five banners, ten tabs of ten lines each and eight toolbar items; within a toolbar item,
// four "MENU_TEXT" entries and one entry of any other type.
const Json::ArrayIndex kMaxBanners = 5;
const Json::ArrayIndex kMaxNewsTabs = 10;
const Json::ArrayIndex kMaxNewsLines = 10;
const Json::ArrayIndex kMaxToolbarItems = 8;
const int kMaxTextMenus = 4;
const int kMaxOtherMenus = 1;

// The first elements of an array member, at most limit of them.
template <typename Fn>
void ForFirst(const Json::Value& object, const char* key, Json::ArrayIndex limit, Fn fn)
{
    const Json::Value& list = object[key];
    // Stops at whichever is smaller, so a 7-element banner list yields elements 0 to 4; a null
    // member has size 0 and fn is never called.
    for (Json::ArrayIndex i = 0; i < list.size() && i < limit; ++i) fn(list[i]);
}

ToolbarItemInfo ReadToolbarItem(const Json::Value& t)
{
    // shown, menu_flag and the local icon paths keep their defaults; the parse never sets them.
    ToolbarItemInfo item;
    item.toolbar_id = Text(t, "toolbar_id");
    item.icon = Text(t, "icon");
    item.icon_md5 = Text(t, "icon_md5");
    item.icon_hover = Text(t, "icon_hover");
    item.icon_hover_md5 = Text(t, "icon_hover_md5");
    item.tips = Text(t, "tips");
    item.href = Text(t, "href");
    if (Present(t, "menus")) {
        int textCount = 0, otherCount = 0;
        for (const Json::Value& m : t["menus"]) {
            bool isText = Text(m, "type") == "MENU_TEXT";
            // Each kind is counted even past its cap, so a full kind skips its later entries while
            // the other kind still gets in. Example: types TEXT, LINK, TEXT, LINK keep the first
            // three, and the second LINK makes otherCount 2, above its cap of 1.
            int count = isText ? ++textCount : ++otherCount;
            if (count > (isText ? kMaxTextMenus : kMaxOtherMenus)) continue;
            ToolbarMenuInfo menu;
            // Any type other than exactly "MENU_TEXT", including a missing one, is stored as
            // kOther.
            menu.type = isText ? ToolbarMenuInfo::kText : ToolbarMenuInfo::kOther;
            menu.menu_id = Text(m, "menu_id");
            menu.text = Text(m, "text");
            menu.url = Text(m, "url");
            menu.md5 = Text(m, "md5");
            item.menus.push_back(menu);
        }
    }
    return item;
}

// Appends to the three lists and overwrites only the records whose block is present;
// ParseNewsConfig has cleared the rest before.
void ReadLauncherData(const Json::Value& data, std::vector<BannerInfo>* banners, std::vector<NewsTabInfo>* newsTabs,
                      AnnLinkInfo* moreNews, DownloadAppInfo* downloadApp, std::vector<ToolbarItemInfo>* toolbars,
                      std::string* backgroundUrl, WebPayInfo* webPay, std::string* backgroundMd5)
{
    if (Present(data, "banners")) {
        ForFirst(data, "banners", kMaxBanners, [&](const Json::Value& b) {
            BannerInfo banner;
            banner.banner_id = Text(b, "banner_id");
            banner.img_url = Text(b, "img_url");
            banner.href = Text(b, "href");
            banner.md5 = Text(b, "md5");
            banners->push_back(banner);
        });
    }
    if (Present(data, "news")) {
        ForFirst(data, "news", kMaxNewsTabs, [&](const Json::Value& n) {
            NewsTabInfo tab;
            tab.title = Text(n, "title");
            tab.title_id = Text(n, "title_id");
            // A tab without "details" is still added, with no lines.
            if (Present(n, "details")) {
                ForFirst(n, "details", kMaxNewsLines, [&](const Json::Value& d) {
                    NewsItemInfo line;
                    line.new_id = Text(d, "new_id");
                    line.href = Text(d, "href");
                    line.text = Text(d, "text");
                    line.date = Text(d, "date");
                    tab.details.push_back(line);
                });
            }
            newsTabs->push_back(tab);
        });
    }
    if (Present(data, "more_news")) {
        const Json::Value& m = data["more_news"];
        moreNews->href = Text(m, "href");
        moreNews->id = Text(m, "id");
    }
    if (Present(data, "download_app")) {
        const Json::Value& a = data["download_app"];
        // A fresh record replaces the whole *downloadApp, so a present block resets what it lacks;
        // a missing "enable" reads as false, while a string there makes asBool throw and fails the
        // parse.
        DownloadAppInfo app;
        app.enable = a["enable"].asBool();
        app.href = Text(a, "href");
        app.id = Text(a, "id");
        *downloadApp = app;
    }
    if (Present(data, "tool_bars")) {
        ForFirst(data, "tool_bars", kMaxToolbarItems,
                 [&](const Json::Value& t) { toolbars->push_back(ReadToolbarItem(t)); });
    }
    if (Present(data, "launcher_background")) {
        const Json::Value& bg = data["launcher_background"];
        *backgroundUrl = Text(bg, "url");
        *backgroundMd5 = Text(bg, "md5");
    }
    if (Present(data, "webPay")) {
        const Json::Value& w = data["webPay"];
        webPay->imgUrl = Text(w, "imgUrl");
        webPay->href = Text(w, "href");
        webPay->md5 = Text(w, "md5");
        webPay->id = Text(w, "id");
    }
}

} // namespace

bool ParseNewsConfig(std::string json, std::vector<BannerInfo>* banners, std::vector<NewsTabInfo>* newsTabs,
                     AnnLinkInfo* moreNews, DownloadAppInfo* downloadApp, std::vector<ToolbarItemInfo>* toolbars,
                     std::string* backgroundUrl, WebPayInfo* webPay, std::string* backgroundMd5, std::string* message)
{
    // Every output is required: one null pointer returns false before any output is touched.
    if (!banners || !newsTabs || !moreNews || !downloadApp || !toolbars || !backgroundUrl || !webPay ||
        !backgroundMd5 || !message)
        return false;
    auto clear = [&] {
        banners->clear();
        newsTabs->clear();
        toolbars->clear();
        *moreNews = AnnLinkInfo();
        backgroundUrl->clear();
        *webPay = WebPayInfo();
    };
    // Cleared before parsing, so text that is not JSON, a non-zero code or an empty "data" all
    // return false with empty lists, moreNews, backgroundUrl and webPay.
    clear();
    // Reading into copies keeps downloadApp and backgroundMd5 as they were when the
    // answer turns out to be of the wrong shape half-way through.
    DownloadAppInfo app = *downloadApp;
    std::string md5 = *backgroundMd5;
    try {
        Json::Value root;
        if (!jsonread::Parse(json, &root)) return false;
        // Int gives 0 for a missing code, so an answer without "code" is read as success.
        if (Int(root, "code") != 0) {
            *message = Text(root, "message");
            return false;
        }
        if (!NotEmpty(root, "data")) return false;
        ReadLauncherData(root["data"], banners, newsTabs, moreNews, &app, toolbars, backgroundUrl, webPay, &md5);
    } catch (const Json::Exception&) {
        // Drops whatever was appended before the throw; app and md5 are discarded, so downloadApp
        // and backgroundMd5 stay untouched.
        clear();
        return false;
    }
    *downloadApp = app;
    *backgroundMd5 = md5;
    return true;
}
