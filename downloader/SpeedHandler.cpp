#include "SpeedHandler.h"

#include "DownloadLog.h"
#include "DownloadOptions.h"
#include "Slice.h"
#include "SliceManager.h"

namespace DOWNLOADER {

namespace {
const int kReportIntervalMs = 500;
} // namespace

SpeedHandler::SpeedHandler(DownloadOptions* options, std::shared_ptr<SliceManager> manager)
    : options_(options), manager_(std::move(manager))
{
    if (options_ != nullptr && manager_) {
        future_ = std::async(std::launch::async, [this] { Loop(); });
    }
}

SpeedHandler::~SpeedHandler()
{
    if (future_.valid()) {
        future_.wait();
    }
    manager_.reset();
}

void SpeedHandler::Loop()
{
    for (;;) {
        if (options_->finishedEvent.wait(kReportIntervalMs)) {
            return;
        }
        if (options_->stopEvent != nullptr && options_->stopEvent->isSetted()) {
            return;
        }
        long long sum = 0;
        for (const std::shared_ptr<Slice>& slice : manager_->SlicesSnapshot()) {
            sum += static_cast<long long>(slice->measuredSpeed.load());
        }
        options_->currentDownloadSpeed = static_cast<int>(sum);
        long long speed = options_->currentDownloadSpeed;
        if (speed == lastSpeed_) {
            continue;
        }
        lastSpeed_ = speed;
        if (!options_->speedFunctor) {
            continue;
        }
        try {
            options_->speedFunctor(speed);
        } catch (const std::exception& e) {
            FormatLog(options_->errorOutput, "[downloader] Speed callback failed: %s.", e.what());
        } catch (...) {
            FormatLog(options_->errorOutput, "[downloader] Speed callback failed: %s.", "");
        }
    }
}

} // namespace DOWNLOADER
