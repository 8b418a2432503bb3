#pragma once
#include <cstdint>
#include <vector>

#include "models/LauncherInfo.h"

// The announcement content of the launcher information (banners with their local
// pictures, news tabs, the more-news link) and the launcher's start time, between the
// launcher-information worker that fills it and the announcement panel that shows it.
// No lock guards the members: the worker calls the four setters before it posts
// WM_ANNOUNCEMENT_READY, and the panel reads the members only after that message.
class CAnnInfoMgr {
public:
    // The process-wide instance, made on the first call; it lives until the process ends.
    // Any thread.
    static CAnnInfoMgr* GetInstance();

    // Replaces the banners with a copy of banners, in their order.
    void SetBanners(std::vector<BannerInfo> banners);
    // Replaces the news tabs (titles, ids and their lines) with a copy of newsTabs.
    void SetNewsTabs(std::vector<NewsTabInfo> newsTabs);
    // Replaces the more-news link.
    void SetMoreNews(AnnLinkInfo moreNews);
    // The launcher's start in milliseconds since 1970, the base of the panel's event costs.
    void SetStartTime(int64_t startTimeMs);

    std::vector<BannerInfo> m_banners;
    std::vector<NewsTabInfo> m_newsTabs;
    AnnLinkInfo m_moreNews;
    int64_t m_startTimeMs = 0;
};
