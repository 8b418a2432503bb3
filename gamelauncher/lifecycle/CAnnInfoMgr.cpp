/*
 * Holds the announcement data in one process-wide object behind a heap-allocated slot; each setter
 * moves its by-value argument into a public member, so a caller passing with std::move copies no
 * elements.
 */
#include "CAnnInfoMgr.h"

#include <utility>

#include "statics/CSingletonSlot.h"

namespace {

CSingletonSlot<CAnnInfoMgr>& AnnInfoSlot()
{
    // Never destroyed: workers that outlive the message loop may still read it.
    static auto* slot = new CSingletonSlot<CAnnInfoMgr>;
    return *slot;
}

} // namespace

CAnnInfoMgr* CAnnInfoMgr::GetInstance()
{
    return AnnInfoSlot().Get();
}

void CAnnInfoMgr::SetBanners(std::vector<BannerInfo> banners)
{
    m_banners = std::move(banners);
}

void CAnnInfoMgr::SetNewsTabs(std::vector<NewsTabInfo> newsTabs)
{
    m_newsTabs = std::move(newsTabs);
}

void CAnnInfoMgr::SetMoreNews(AnnLinkInfo moreNews)
{
    m_moreNews = std::move(moreNews);
}

void CAnnInfoMgr::SetStartTime(int64_t startTimeMs)
{
    m_startTimeMs = startTimeMs;
}
