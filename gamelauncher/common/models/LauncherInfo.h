#pragma once

#include <string>
#include <vector>

// Records of the launcher-information answer, filled by ParseNewsConfig. Texts are
// UTF-8; the local paths are left empty by the parse and set by whoever downloads
// the pictures.

// One banner of the announcement panel.
struct BannerInfo {
    std::string banner_id;
    std::string local_path;
    std::string href;
    std::string img_url;
    std::string md5;
};

// One line of a news tab.
struct NewsItemInfo {
    std::string new_id;
    std::string text;
    std::string href;
    std::string date;
};

// One news tab with its lines.
struct NewsTabInfo {
    std::string title;
    std::string title_id;
    std::vector<NewsItemInfo> details;
};

// The more-news link.
struct AnnLinkInfo {
    std::string href;
    std::string id;
};

// The mobile-game guide entry.
struct DownloadAppInfo {
    std::string href;
    std::string id;
    bool enable = false;
};

// One menu entry of a toolbar item.
struct ToolbarMenuInfo {
    static constexpr int kOther = 1;
    static constexpr int kText = 2; // type "MENU_TEXT"

    std::string text;
    std::string url;
    std::string local_path;
    int type = kOther;
    std::string menu_id;
    std::string md5;
};

// One toolbar item with its menu entries.
struct ToolbarItemInfo {
    bool shown = true;
    std::string icon_local_path;
    std::string icon_md5;
    std::string icon_hover_local_path;
    std::string icon_hover_md5;
    std::string icon;
    std::string icon_hover;
    std::string tips;
    std::string href;
    int menu_flag = 1;
    std::string toolbar_id;
    std::vector<ToolbarMenuInfo> menus;
};

// The payment picture.
struct WebPayInfo {
    std::string href;
    std::string imgUrl;
    std::string local_path;
    std::string md5;
    std::string id;
};
