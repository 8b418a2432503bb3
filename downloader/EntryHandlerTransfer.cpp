/*
 * Runs the transfer phase of a run on the run's thread. TransferSliced keeps up to threadNum
 * slices of the plan going at once on the run's multi handle, and TransferWhole drives the single
 * slice of an open-ended download. Both loops share TransferStep, which flushes the manager's
 * index every two seconds, advances libcurl and waits. They also share HoldWhilePaused, which
 * makes no libcurl call while the pause flag is set. When a loop ends, every slice's easy handle
 * is removed and freed on this thread before the manager finishes. Every return path clears the
 * current slice manager and sets the state to Stopped.
 */
#include <algorithm>

#include "DownloadLog.h"
#include "DownloadOptions.h"
#include "EntryHandler.h"
#include "Slice.h"
#include "SliceManager.h"
#include "Win32.h"

namespace DOWNLOADER {

namespace {
const DWORD kFlushIntervalMs = 2000;
const int kWaitMs = 1000;
const int kPauseStepMs = 50;

// The share of one of n slices; -1 (no limit) stays -1.
int ShareOfSpeed(int maxDownloadSpeed, long long n)
{
    // Integer division: a cap of 1000 over 3 slices gives 333 each.
    return maxDownloadSpeed == -1 ? -1 : static_cast<int>(maxDownloadSpeed / n);
}

// Takes every slice's transfer handle out of the multi handle on the run's
// thread, so that no other holder of a slice ever touches the multi handle.
void ReleaseHandles(const std::shared_ptr<SliceManager>& manager, CURLM* multi)
{
    for (const std::shared_ptr<Slice>& slice : manager->Slices()) {
        if (slice->easyHandle != nullptr) {
            if (multi != nullptr) {
                curl_multi_remove_handle(multi, slice->easyHandle);
            }
            curl_easy_cleanup(slice->easyHandle);
            slice->easyHandle = nullptr;
        }
    }
}

// Lets transfers that the pacing held back go on; the milliseconds until the
// next one is due, at most limitMs.
int ResumeDueSlices(const std::shared_ptr<SliceManager>& manager, int limitMs)
{
    // With limitMs 1000 and slices due in 300 and 0 ms, this returns 300; due values of 0 or less
    // do not shorten the wait.
    int wait = limitMs;
    for (const std::shared_ptr<Slice>& slice : manager->Slices()) {
        long due = slice->ResumeIfDue();
        if (due > 0 && due < wait) {
            wait = static_cast<int>(due);
        }
    }
    return wait;
}

// Says which transfer failed, where and with what: the libcurl code and its text, the URL,
// the slice and its byte range, and the HTTP status of the last answer.
void LogTransferFailure(const OutputFunctor& output, const std::shared_ptr<SliceManager>& manager, CURL* easy,
                        CURLcode code)
{
    std::string where = EffectiveUrl(easy);
    for (const std::shared_ptr<Slice>& slice : manager->Slices()) {
        // Matches the failed easy handle to its slice; a handle that matches no slice logs only
        // the URL.
        if (slice->easyHandle == easy) {
            where += " (slice " + std::to_string(slice->index) + ", bytes " + std::to_string(slice->begin) + "-" +
                     (slice->end == -1 ? std::string("end") : std::to_string(slice->end)) + ")";
            break;
        }
    }
    FormatLog(output,
              "[downloader] entry handler curl code = %d, %s; a libcurl transfer code, from %s, HTTP status %ld\n",
              static_cast<int>(code), curl_easy_strerror(code), where.c_str(), ResponseStatus(easy));
}
} // namespace

Result EntryHandler::TransferSliced(const std::shared_ptr<SliceManager>& manager)
{
    if (!CreateMulti()) {
        FormatLog(m_options->verboseOutput, "[downloader] curl_multi_init failed.");
        SetSliceManager(nullptr);
        state = Stopped;
        return INIT_CURL_MULTI_FAILED;
    }
    const std::vector<std::shared_ptr<Slice>>& slices = manager->Slices();
    // Only idle, unfinished slices count, so a resumed plan sizes each share by the work left.
    long long pending = 0;
    for (const std::shared_ptr<Slice>& slice : slices) {
        if (slice->state == Slice::Idle && !slice->IsCompleted()) {
            ++pending;
        }
    }
    long long workers = std::min<long long>(m_options->threadNum, pending);
    long long cachePerSlice = m_options->diskCacheSize;
    int capPerSlice = m_options->maxDownloadSpeed;
    // With no pending slice the whole cache and cap stay, which also avoids a division by zero.
    // For example, an 8 MiB cache, threadNum 4 and 2 pending slices give 4 MiB per slice.
    if (workers >= 1) {
        cachePerSlice = m_options->diskCacheSize / workers;
        capPerSlice = ShareOfSpeed(m_options->maxDownloadSpeed, workers);
    }
    FormatLog(m_options->verboseOutput, "[downloader] Disk cache per slice: %ld.", static_cast<long>(cachePerSlice));
    FormatLog(m_options->verboseOutput, "[downloader] Max speed per slice: %ld.", static_cast<long>(capPerSlice));

    int started = 0;
    // A slice whose Start fails is logged and not counted, so the loop goes on to the next slice
    // the manager hands out until threadNum have started or none is left.
    while (started < m_options->threadNum) {
        std::shared_ptr<Slice> slice = manager->TakeNextSlice(false, nullptr);
        if (!slice) {
            break;
        }
        Result code = slice->Start(m_multi, cachePerSlice, capPerSlice, m_options->caPath);
        if (code == SUCCESSED) {
            ++started;
        } else {
            FormatLog(m_options->errorOutput, "[downloader] Start slice failed: %s.", GetResultString(code));
        }
    }
    if (started == 0) {
        FormatLog(m_options->errorOutput, "[downloader] No available slice.");
        CleanupMulti();
        SetSliceManager(nullptr);
        state = Stopped;
        return UNKNOWN_ERROR;
    }
    StartReporting(manager);

    int running = 0;
    DWORD timer = GetTickCount();
    // Runs libcurl until it no longer asks for an immediate repeat, so the loop starts with a
    // current running count.
    while (curl_multi_perform(m_multi, &running) == CURLM_CALL_MULTI_PERFORM) {}
    FormatLog(m_options->verboseOutput, "[downloader] Start downloading.");
    do {
        if (pauseFlag) {
            // A held transfer does not keep showing its last measured speed.
            for (const std::shared_ptr<Slice>& slice : slices) {
                slice->measuredSpeed = 0;
            }
            HoldWhilePaused();
        }
        if (StopSeen()) {
            break;
        }
        CURLMcode rc = TransferStep(manager, timer, running);
        if (rc != CURLM_OK) {
            FormatLog(m_options->errorOutput, "[downloader] Transfer loop ended, CURLMcode: %d, %s.",
                      static_cast<int>(rc), curl_multi_strerror(rc));
            break;
        }
        // While every worker is busy there is no room for another slice, so done messages are left
        // for a later pass.
        if (running >= m_options->threadNum) {
            continue;
        }
        int queued = 0;
        while (CURLMsg* message = curl_multi_info_read(m_multi, &queued)) {
            if (message->msg == CURLMSG_DONE && message->data.result != CURLE_OK) {
                LogTransferFailure(m_options->errorOutput, manager, message->easy_handle, message->data.result);
            }
        }
        std::shared_ptr<Slice> next = manager->TakeNextSlice(true, m_multi);
        if (next) {
            // Each new slice gets a share sized by the running transfers plus itself: with 2
            // running and a cap of 900, it gets 300.
            long long n = running + 1;
            Result code = next->Start(m_multi, m_options->diskCacheSize / n,
                                      ShareOfSpeed(m_options->maxDownloadSpeed, n), m_options->caPath);
            // With nothing running, the loop condition would end the loop. A failed start sets
            // running to 1 so another pass can take the next slice, and a good start is driven
            // once at once.
            if (running == 0) {
                if (code != SUCCESSED) {
                    running = 1;
                    FormatLog(m_options->errorOutput, "[downloader] Start slice downloading failed: %s.",
                              GetResultString(code));
                } else {
                    curl_multi_perform(m_multi, &running);
                    // A short answer on a kept connection can end inside that
                    // call; one more pass reads its message and starts the next.
                    running = std::max(running, 1);
                }
            }
        }
    } while (running > 0 || pauseFlag);

    FormatLog(m_options->verboseOutput, "[downloader] Downloading end.");
    // Handles leave the multi handle and are freed before Finish and Reset.
    ReleaseHandles(manager, m_multi);
    Result result = manager->Finish(true);
    manager->Reset();
    SetSliceManager(nullptr);
    state = Stopped;
    if (result == SUCCESSED) {
        FormatLog(m_options->verboseOutput, "[downloader] All success!");
    } else if (stopFlag || (m_options->stopEvent != nullptr && m_options->stopEvent->isSetted())) {
        result = CANCELED;
    }
    return result;
}

Result EntryHandler::TransferWhole(const std::shared_ptr<SliceManager>& manager)
{
    std::shared_ptr<Slice> slice = manager->TakeNextSlice(false, nullptr);
    if (!slice) {
        FormatLog(m_options->errorOutput, "[downloader] No available slice.");
        CleanupMulti();
        SetSliceManager(nullptr);
        state = Stopped;
        return UNKNOWN_ERROR;
    }
    // The lone slice gets the whole disk cache and the whole speed cap.
    Result code = slice->Start(m_multi, m_options->diskCacheSize, m_options->maxDownloadSpeed, m_options->caPath);
    if (code != SUCCESSED) {
        FormatLog(m_options->errorOutput, "[downloader] Start slice failed: %s.", GetResultString(code));
        SetSliceManager(nullptr);
        state = Stopped;
        return UNKNOWN_ERROR;
    }
    StartReporting(manager);
    int running = 0;
    DWORD timer = GetTickCount();
    while (curl_multi_perform(m_multi, &running) == CURLM_CALL_MULTI_PERFORM) {}
    FormatLog(m_options->verboseOutput, "[downloader] Start downloading.");
    // Stays SUCCESSED unless a done message or a stop changes it; each done message overwrites it,
    // so the last one read decides.
    Result result = SUCCESSED;
    size_t dohPosition = 0;
    do {
        // A pause holds this transfer as it holds the sliced ones; without the
        // wait an ended transfer would spin here until the resume.
        if (pauseFlag) {
            slice->measuredSpeed = 0;
            HoldWhilePaused();
        }
        if (StopSeen()) {
            result = CANCELED;
            break;
        }
        CURLMcode rc = TransferStep(manager, timer, running);
        if (rc != CURLM_OK) {
            break;
        }
        if (running != 0) {
            continue;
        }
        CURLcode last = CURLE_OK;
        int queued = 0;
        while (CURLMsg* message = curl_multi_info_read(m_multi, &queued)) {
            if (message->msg != CURLMSG_DONE) {
                continue;
            }
            last = message->data.result;
            if (last != CURLE_OK) {
                LogTransferFailure(m_options->errorOutput, manager, message->easy_handle, last);
                // A resolve failure gets a result code of its own; every other libcurl failure
                // gives SLICE_DOWNLOAD_FAILED.
                result = last == CURLE_COULDNT_RESOLVE_HOST ? static_cast<Result>(10035) : SLICE_DOWNLOAD_FAILED;
                continue;
            }
            // Without a size to check, an error answer with no body would
            // otherwise be taken for an empty file.
            long status = ResponseStatus(message->easy_handle);
            if (status != 200 && status != 206) {
                FormatLog(m_options->errorOutput,
                          "[downloader] HTTP response code error, code: %ld. Expected 200 or 206 from %s.", status,
                          EffectiveUrl(message->easy_handle).c_str());
                result = SLICE_DOWNLOAD_FAILED;
            } else {
                result = SUCCESSED;
            }
        }
        // Each DoH URL of the list is tried once, in order. After a resolve failure the next one
        // is stored in the options and the slice still marked Started is started again. Once the
        // list is used up, the loop ends with running 0 and the failure code stands.
        if (last == CURLE_COULDNT_RESOLVE_HOST && dohPosition < m_options->dohUrlList.size()) {
            m_options->currentDohUrl = m_options->dohUrlList[dohPosition++];
            for (const std::shared_ptr<Slice>& candidate : manager->Slices()) {
                if (candidate->state != Slice::Started) {
                    continue;
                }
                code =
                    candidate->Start(m_multi, m_options->diskCacheSize, m_options->maxDownloadSpeed, m_options->caPath);
                if (code == SUCCESSED) {
                    curl_multi_perform(m_multi, &running);
                    // The new attempt may end inside that call; its message is read next pass.
                    running = std::max(running, 1);
                } else {
                    running = 1;
                    FormatLog(m_options->errorOutput, "[downloader] Start slice downloading failed: %s.",
                              GetResultString(code));
                }
                break;
            }
        }
    } while (running > 0 || pauseFlag);

    FormatLog(m_options->verboseOutput, "[downloader] Downloading end.");
    ReleaseHandles(manager, m_multi);
    // A failed or stopped transfer returns its own code without calling Finish.
    if (result != SUCCESSED) {
        SetSliceManager(nullptr);
        state = Stopped;
        return result;
    }
    result = manager->Finish(true);
    SetSliceManager(nullptr);
    state = Stopped;
    if (result == SUCCESSED) {
        FormatLog(m_options->verboseOutput, "[downloader] All success!");
    } else if (stopFlag || (m_options->stopEvent != nullptr && m_options->stopEvent->isSetted())) {
        result = CANCELED;
    }
    return result;
}

void EntryHandler::HoldWhilePaused()
{
    // No libcurl call is made while paused, so every transfer stands still.
    while (!m_options->finishedEvent.wait(kPauseStepMs)) {
        if ((m_options->stopEvent != nullptr && m_options->stopEvent->isSetted()) || !pauseFlag) {
            break;
        }
    }
}

CURLMcode EntryHandler::TransferStep(const std::shared_ptr<SliceManager>& manager, DWORD& timer, int& running)
{
    DWORD now = GetTickCount();
    // Unsigned subtraction survives the tick count's wraparound: timer 0xFFFFFF00 and now 0x100
    // give 0x200, that is 512 ms elapsed.
    if (static_cast<DWORD>(now - timer) > kFlushIntervalMs) {
        timer = now;
        manager->Flush();
    }
    CURLMcode rc = curl_multi_perform(m_multi, &running);
    // Waits only while transfers run, for at most kWaitMs or until the next paced slice is due to
    // resume, so such a slice is resumed on time.
    if (rc == CURLM_OK && running > 0) {
        rc = WaitTransfers(ResumeDueSlices(manager, kWaitMs));
    }
    return rc;
}

} // namespace DOWNLOADER
