/*
 * Reports download progress on a thread that the constructor starts. Every 500 ms the loop wakes
 * from the finished event, stops on that event or the outside stop event, and otherwise passes the
 * manager's total and downloaded byte counts to the callback. The destructor waits for that
 * thread, so it returns only after the loop has seen one of the events.
 */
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
    : m_options(options), m_manager(std::move(manager))
{
    if (m_options != nullptr && m_manager) {
        // The lambda captures this, so the loop must not outlive the object; the wait in the
        // destructor ensures that.
        m_future = std::async(std::launch::async, [this] { Loop(); });
    }
}

ProgressHandler::~ProgressHandler()
{
    if (m_future.valid()) {
        m_future.wait();
    }
    m_manager.reset();
}

void ProgressHandler::Loop()
{
    for (;;) {
        // A true result means the event was set within the interval; false is the timeout that
        // starts the next report.
        if (m_options->finishedEvent.wait(kReportIntervalMs)) {
            return;
        }
        if (m_options->stopEvent != nullptr && m_options->stopEvent->isSetted()) {
            return;
        }
        if (!m_options->progressFunctor) {
            continue;
        }
        long long total = m_manager->FileSize();
        if (total <= 0) {
            // When the file size is unknown, the total is the sum of the slices' announced totals.
            // For example, slices announcing 100, 200 and 0 give 300.
            std::vector<std::shared_ptr<Slice>> slices = m_manager->SlicesSnapshot();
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
            m_options->progressFunctor(total, m_manager->DownloadedSize());
        } catch (const std::exception& e) {
            FormatLog(m_options->errorOutput, "[downloader] Progress callback failed: %s.", e.what());
        } catch (...) {
            FormatLog(m_options->errorOutput, "[downloader] Progress callback failed: %s.", "");
        }
    }
}

} // namespace DOWNLOADER
