/*
 * Runs a reporting loop on its own thread. On each pass it sums the slices' measured speeds into
 * the options and calls the speed callback when the sum has changed.
 */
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
    : m_options(options), m_manager(std::move(manager))
{
    if (m_options != nullptr && m_manager) {
        // The thread uses this, so the destructor has to wait for it before the object goes away.
        m_future = std::async(std::launch::async, [this] { Loop(); });
    }
}

SpeedHandler::~SpeedHandler()
{
    if (m_future.valid()) {
        m_future.wait();
    }
    m_manager.reset();
}

void SpeedHandler::Loop()
{
    for (;;) {
        // A true result from waiting on the finished event ends the loop; otherwise a report
        // follows.
        if (m_options->finishedEvent.wait(kReportIntervalMs)) {
            return;
        }
        if (m_options->stopEvent != nullptr && m_options->stopEvent->isSetted()) {
            return;
        }
        long long sum = 0;
        for (const std::shared_ptr<Slice>& slice : m_manager->SlicesSnapshot()) {
            sum += static_cast<long long>(slice->measuredSpeed.load());
        }
        m_options->currentDownloadSpeed = static_cast<int>(sum);
        long long speed = m_options->currentDownloadSpeed;
        // With m_lastSpeed starting at 0, the callback first runs for a non-zero sum.
        if (speed == m_lastSpeed) {
            continue;
        }
        m_lastSpeed = speed;
        if (!m_options->speedFunctor) {
            continue;
        }
        // A throwing callback is logged and the loop keeps going.
        try {
            m_options->speedFunctor(speed);
        } catch (const std::exception& e) {
            FormatLog(m_options->errorOutput, "[downloader] Speed callback failed: %s.", e.what());
        } catch (...) {
            FormatLog(m_options->errorOutput, "[downloader] Speed callback failed: %s.", "");
        }
    }
}

} // namespace DOWNLOADER
