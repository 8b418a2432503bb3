#pragma once

#include <json/value.h>

#include <string>
#include <vector>

#include "models/GameInfo.h"
#include "models/LauncherInfo.h"

// Fills info from the package-version answer; true only when "code" is 0 and "data"
// holds the game information. hasCode tells that the text was JSON with a "code";
// dataEmpty that the code was 0 but "data" missing or empty; message gets the
// service's message for a non-zero code. The parsed document is left in root.
// The record is not cleared first (GameInfo::Clear). An answer of the wrong shape
// (an object where a text is expected) counts as unreadable: false, hasCode false.
bool ParseGameInfo(std::string json, GameInfo* info, bool* hasCode, std::string* message, Json::Value* root,
                   bool* dataEmpty);

// Fills the launcher-information records; true when "code" is 0 (or missing) and
// "data" is not empty. The lists, moreNews, backgroundUrl and webPay are cleared first;
// downloadApp, backgroundMd5 and message only change when the answer sets them. An
// answer of the wrong shape gives false with the cleared outputs.
bool ParseNewsConfig(std::string json, std::vector<BannerInfo>* banners, std::vector<NewsTabInfo>* newsTabs,
                     AnnLinkInfo* moreNews, DownloadAppInfo* downloadApp, std::vector<ToolbarItemInfo>* toolbars,
                     std::string* backgroundUrl, WebPayInfo* webPay, std::string* backgroundMd5, std::string* message);
