/*
 * Fills the announcement panel's event parameters and posts each event through Post, which adds
 * the cost from startTimeMs to the current time. Callers pass ranks already counted, and each is
 * written as a 64-bit integer. The banner show, banner click, tab click and title click events go
 * to kSettingsPage; the view-more click goes to kResourcePage.
 */
#include "AnnEvents.h"
#include "events/EventParams.h"

#include "LauncherEvents.h"

#include <json/json.h>

namespace {

// Announcements report on the resource page, but these four events have always gone to
// the settings page, and the event service's reports are keyed by it.
const wchar_t kSettingsPage[] = L"launcher_settingNew";
const wchar_t kResourcePage[] = L"launcher_resourceNew";

void Post(const wchar_t* eventId, const wchar_t* page, const CEventParams& params, int64_t startTimeMs)
{
    PostLauncherEvent(true, LauncherEvent{eventId, page, ParamsWithCost(params, startTimeMs, CurrentTimeMs())});
}

} // namespace

void ReportBannerShow(int64_t startTimeMs, int64_t rank, const std::string& href, const std::string& id)
{
    CEventParams params;
    // The Json::Int64 wrap keeps the full 64-bit rank rather than narrowing it.
    params["rank"] = Json::Int64(rank);
    params["jump_address"] = href;
    params["id"] = id;
    Post(L"launcher_resourceNew.toolbar_banner.show", kSettingsPage, params, startTimeMs);
}

void ReportBannerClick(int64_t startTimeMs, int64_t rank, const std::string& url, const std::string& id)
{
    CEventParams params;
    params["rank"] = Json::Int64(rank);
    params["jump_address"] = url;
    params["id"] = id;
    Post(L"launcher_resourceNew.toolbar_banner.click", kSettingsPage, params, startTimeMs);
}

void ReportTabClick(int64_t startTimeMs, int64_t rank, const std::string& title, const std::string& id)
{
    CEventParams params;
    params["rank"] = Json::Int64(rank);
    // For a tab click, type_name carries the tab's title as the caller passes it.
    params["type_name"] = title;
    params["id"] = id;
    Post(L"launcher_resourceNew.contentType_tab.click", kSettingsPage, params, startTimeMs);
}

void ReportTitleClick(int64_t startTimeMs, int64_t rank, const std::string& text, const std::string& url,
                      const std::string& typeName, int64_t typeRank, const std::string& id)
{
    CEventParams params;
    params["rank"] = Json::Int64(rank);
    params["content_title"] = text;
    params["content_address"] = url;
    params["type_name"] = typeName;
    params["type_rank"] = Json::Int64(typeRank);
    params["id"] = id;
    Post(L"launcher_resourceNew.content_title.click", kSettingsPage, params, startTimeMs);
}

void ReportMoreClick(int64_t startTimeMs, const std::string& id)
{
    CEventParams params;
    params["id"] = id;
    // Only the id goes with the view-more click; no rank or address is sent.
    Post(L"launcher_resourceNew.content_more.click", kResourcePage, params, startTimeMs);
}
