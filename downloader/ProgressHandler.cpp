#include "ProgressHandler.h"

#include "DownloadLog.h"
#include "DownloadOptions.h"
#include "Slice.h"
#include "SliceManager.h"

namespace DOWNLOADER {

namespace {
const int kReportIntervalMs = 500;
} // namespace

ProgressHandler::ProgressHandler(DownloadOptions* options, std::shared_ptr<SliceManager> manager)
    : options_(options), manager_(std::move(manager))
{
    if (options_ != nullptr && manager_) {
        future_ = std::async(std::launch::async, [this] { Loop(); });
    }
}

ProgressHandler::~ProgressHandler()
{
    if (future_.valid()) {
        future_.wait();
    }
    manager_.reset();
}

void ProgressHandler::Loop()
{
    for (;;) {
        if (options_->finishedEvent.wait(kReportIntervalMs)) {
            return;
        }
        if (options_->stopEvent != nullptr && options_->stopEvent->isSetted()) {
            return;
        }
        if (!options_->progressFunctor) {
            continue;
        }
        long long total = manager_->FileSize();
        if (total <= 0) {
            std::vector<std::shared_ptr<Slice>> slices = manager_->SlicesSnapshot();
            if (slices.empty()) {
                continue;
            }
            total = 0;
            for (const std::shared_ptr<Slice>& slice : slices) {
                total += slice->announcedTotal;
            }
            if (total <= 0) {
                continue;
            }
        }
        // A callback that throws must not end the thread unseen.
        try {
            options_->progressFunctor(total, manager_->DownloadedSize());
        } catch (const std::exception& e) {
            FormatLog(options_->errorOutput, "[downloader] Progress callback failed: %s.", e.what());
        } catch (...) {
            FormatLog(options_->errorOutput, "[downloader] Progress callback failed: %s.", "");
        }
    }
}

} // namespace DOWNLOADER
