#pragma once
#include <cstdint>
#include <string>

// The announcement panel's events, posted asynchronously; "cost" is the time since
// startTimeMs. Any thread.

// A banner's first show in this run; rank is its position in the banner list + 1.
void ReportBannerShow(int64_t startTimeMs, int64_t rank, const std::string& href, const std::string& id);
// A click on a banner; rank is its link index + 1.
void ReportBannerClick(int64_t startTimeMs, int64_t rank, const std::string& url, const std::string& id);
// A news tab selected; rank is the tab's position.
void ReportTabClick(int64_t startTimeMs, int64_t rank, const std::string& title, const std::string& id);
// A click on a news line; rank is its tab's position + 1, typeRank its position in the tab + 1.
void ReportTitleClick(int64_t startTimeMs, int64_t rank, const std::string& text, const std::string& url,
                      const std::string& typeName, int64_t typeRank, const std::string& id);
// A click on the view-more link.
void ReportMoreClick(int64_t startTimeMs, const std::string& id);
