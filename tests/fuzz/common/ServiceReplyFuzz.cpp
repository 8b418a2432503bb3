// The services' replies: the version answer, the launcher information and the news
// lines' item links read any text without an exception or a crash.
#include "FuzzTarget.h"
#include "models/ItemLinkJson.h"
#include "models/ServiceReplyParser.h"

#include <json/json.h>

LAUNCHER_FUZZ_TARGET(ServiceReply)
{
    const std::string text = FuzzText(data, size);

    GameInfo info;
    bool hasCode = false, dataEmpty = false;
    std::string message;
    Json::Value root;
    ParseGameInfo(text, &info, &hasCode, &message, &root, &dataEmpty);

    std::vector<BannerInfo> banners;
    std::vector<NewsTabInfo> newsTabs;
    AnnLinkInfo moreNews;
    DownloadAppInfo downloadApp;
    std::vector<ToolbarItemInfo> toolbars;
    std::string backgroundUrl, backgroundMd5;
    WebPayInfo webPay;
    ParseNewsConfig(text, &banners, &newsTabs, &moreNews, &downloadApp, &toolbars, &backgroundUrl, &webPay,
                    &backgroundMd5, &message);

    std::string url, id;
    int index = 0, titleIndex = 0;
    ParseItemLinkJson(url, id, index, titleIndex, text);
}
