/*
 * Gives DownloadItem compiler-generated construction, copying, moving and destruction, so each
 * copy or move carries the four texts and the size member by member.
 */
#include "models/DownloadItem.h"

DownloadItem::DownloadItem() = default;
DownloadItem::DownloadItem(const DownloadItem& other) = default;
DownloadItem::DownloadItem(DownloadItem&& other) noexcept = default;
DownloadItem& DownloadItem::operator=(const DownloadItem& other) = default;
DownloadItem& DownloadItem::operator=(DownloadItem&& other) noexcept = default;
DownloadItem::~DownloadItem() = default;
