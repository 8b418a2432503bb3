/*
 * Carries the transfer-thread side of UrlDownloaderCURL. libcurl's write callback passes received
 * bytes to OnData, which checks the response status on the first piece, then Store groups them
 * into block-aligned file writes and PaceAfter applies the speed limit. The progress callback
 * flushes a block that has waited too long and samples the speed every half second. It publishes
 * speed and time left under m_lock and feeds the owner's percent sink. The socket callbacks record
 * the open socket under the same lock, so another thread can cut the connection. After a failed
 * write, m_writeFailed makes Store and FlushBlock refuse every later byte.
 */
#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

#include "StringUtil.h"
#include "http/HttpTexts.h"
#include "http/UrlDownloaderCURL.h"

double UrlDownloaderCURL::NowMs()
{
    // A steady clock keeps elapsed times right when the wall clock is changed; its epoch is
    // arbitrary, so only differences between two calls mean anything.
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

bool UrlDownloaderCURL::StopRequested()
{
    // Once Abort's flag is set, the owner's check is not called at all; any nonzero value from
    // that check counts as a stop.
    return m_abortRequested || (m_stopCheck && m_stopCheck() != 0);
}

std::wstring UrlDownloaderCURL::TimeLeftText(double seconds)
{
    seconds = std::max(0.0, seconds);
    // The limit is 90000 s: 89999 s still gives "24:59:59". Example: 3725.9 s gives hours 1, rest
    // 125.9, minutes 2, secs 5, so "01:02:05"; fractions are cut off.
    if (seconds >= 25.0 * 3600) return GetHttpText(L"TIME_OVER_ONEDAY");
    int hours = static_cast<int>(seconds / 3600);
    double rest = seconds - hours * 3600.0;
    int minutes = static_cast<int>(rest / 60);
    int secs = static_cast<int>(rest - minutes * 60.0);
    return FormatWString(L"%02d:%02d:%02d", hours, minutes, secs);
}

size_t UrlDownloaderCURL::WriteCallback(char* data, size_t size, size_t count, void* downloader)
{
    // Returning anything other than size*count makes libcurl end the transfer with a write error,
    // which is how OnData stops it.
    return static_cast<UrlDownloaderCURL*>(downloader)->OnData(data, size * count);
}

size_t UrlDownloaderCURL::OnData(const char* data, size_t bytes)
{
    if (m_firstData) {
        m_firstData = false;
        long status = 0;
        // The status is read once per transfer, on the first body piece; a response without a body
        // never reaches this check.
        curl_easy_getinfo(m_handle, CURLINFO_RESPONSE_CODE, &status);
        if (status >= 400) {
            // An error page is no part of the file: it would corrupt the partial file
            // that the next call continues.
            m_discardBody = true;
        } else if (m_rangeSent && status == 200) {
            // The server ignored the range and sends the whole file: start it over.
            LARGE_INTEGER zero{};
            // The file is emptied so that the whole body, starting at byte 0, replaces the partial
            // file; returning 0 stops libcurl, with the reason in m_writeError.
            if (!SetFilePointerEx(m_file, zero, nullptr, FILE_BEGIN) || !SetEndOfFile(m_file)) {
                m_writeError = GetLastError();
                return 0;
            }
            m_resumeOffset = 0;
            m_fileEnd = 0;
            m_rangeSent = false;
        } else if (m_rangeSent && status != 206) {
            // Any other status under 400 after a range request is kept in m_badRangeStatus, and
            // its body is dropped like an error page.
            m_badRangeStatus = static_cast<int>(status);
            m_discardBody = true;
        }
    }
    // Dropped bytes are still reported as taken, so libcurl reads the response to its end instead
    // of failing on a write error.
    if (m_discardBody) return bytes;
    // PaceAfter fails only when the flush before a wait fails, so 0 here always means a failed
    // write.
    if (!Store(data, bytes) || !PaceAfter(bytes)) return 0;
    return bytes;
}

bool UrlDownloaderCURL::Store(const char* data, size_t bytes)
{
    // After a failed write nothing more goes in: the file stays the start of the download.
    if (m_writeFailed) return false;
    while (bytes > 0) {
        // Each write ends on a multiple of the block in the file, where the system can
        // keep the block's pages together.
        const size_t toBoundary = kWriteBlock - static_cast<size_t>((m_fileEnd + m_blockUsed) % kWriteBlock);
        if (m_blockUsed == 0 && bytes >= toBoundary) {
            if (!WriteOut(data, toBoundary)) return false;
            data += toBoundary;
            bytes -= toBoundary;
            continue;
        }
        // The block buffer is allocated on the first use and then kept.
        if (m_block.size() < kWriteBlock) m_block.resize(kWriteBlock);
        // Age counts from the first byte in an empty block; OnProgress flushes it after
        // kBlockMaxAgeMs.
        if (m_blockUsed == 0) m_blockSinceMs = NowMs();
        const size_t taken = std::min(bytes, toBoundary);
        std::memcpy(m_block.data() + m_blockUsed, data, taken);
        m_blockUsed += taken;
        data += taken;
        bytes -= taken;
        // The block has reached the boundary, so it goes out whole.
        if (taken == toBoundary && !FlushBlock()) return false;
    }
    return true;
}

bool UrlDownloaderCURL::FlushBlock()
{
    if (m_writeFailed) return false;
    if (m_blockUsed == 0) return true;
    const size_t bytes = m_blockUsed;
    // Emptied before the write, so a failed write never repeats these bytes; m_writeFailed then
    // stops all later ones.
    m_blockUsed = 0;
    return WriteOut(m_block.data(), bytes);
}

bool UrlDownloaderCURL::WriteOut(const char* data, size_t bytes)
{
    DWORD written = 0;
    if (!WriteFile(m_file, data, static_cast<DWORD>(bytes), &written, nullptr))
        m_writeError = GetLastError();
    else if (written != bytes)
        m_writeError = ERROR_WRITE_FAULT;
    // Even a short write moves m_fileEnd by the bytes actually written, so the boundary arithmetic
    // follows the file's real length.
    m_fileEnd += written;
    // m_writeError is not cleared here, so after one failure every later call reports failure too.
    m_writeFailed = m_writeError != 0;
    return !m_writeFailed;
}

void UrlDownloaderCURL::TakeSpeedLimitChange()
{
    // On the usual path only an atomic read is done; the lock is taken only when SetSpeedLimit
    // raised the flag.
    if (!m_speedLimitChanged.load()) return;
    std::lock_guard<std::mutex> guard(m_lock);
    m_limiter.SetLimit(m_speedLimit);
    m_speedLimitChanged = false;
}

bool UrlDownloaderCURL::PaceAfter(size_t bytes)
{
    TakeSpeedLimitChange();
    // The limiter answers in seconds, as the sleep below shows.
    double wait = m_limiter.OnData(bytes);
    // What came before a wait is in the file during it.
    if (wait > 0 && !FlushBlock()) return false;
    // Waiting in slices keeps a stop, an abort or a raised limit effective at once.
    while (wait > 0 && !StopRequested()) {
        // Slices of at most 50 ms; after each one the remaining wait is asked again, so a raised
        // limit can end it.
        std::this_thread::sleep_for(std::chrono::duration<double>(std::min(wait, 0.05)));
        TakeSpeedLimitChange();
        wait = m_limiter.Remaining();
    }
    // A stop only ends the wait early; true still means that no write failed.
    return true;
}

int UrlDownloaderCURL::ProgressCallback(void* downloader, curl_off_t dltotal, curl_off_t dlnow, curl_off_t, curl_off_t)
{
    return static_cast<UrlDownloaderCURL*>(downloader)
        ->OnProgress(static_cast<double>(dltotal), static_cast<double>(dlnow));
}

int UrlDownloaderCURL::OnProgress(double dltotal, double dlnow)
{
    // The owner's stop, Abort, or the launcher's close.
    if (m_transport.StopRequested()) return 3;
    TakeSpeedLimitChange();
    // A nonzero return makes libcurl abort the transfer; m_abortedOnWrite tells the failure apart
    // from a stop.
    if (m_blockUsed > 0 && NowMs() - m_blockSinceMs >= kBlockMaxAgeMs && !FlushBlock()) {
        m_abortedOnWrite = true;
        return 4;
    }
    // Without a known length (dltotal 0) no speed, time left or percent is computed.
    if (!(dltotal > 0 && dlnow > 0)) return 0;

    const double now = NowMs();
    double bytes, elapsed;
    // m_lastSampleMs at 0 means no sample yet, so the first one measures from m_startMs.
    if (m_lastSampleMs > -1e-7 && m_lastSampleMs < 1e-6) {
        bytes = dlnow;
        elapsed = now - m_startMs;
    } else {
        bytes = dlnow - m_lastSampleBytes;
        elapsed = now - m_lastSampleMs;
    }
    // Samples lie at least 500 ms apart. Example: 2,500,000 bytes in 1000 ms give 2,500,000 bytes
    // per second.
    if (elapsed < 500) return 0;
    m_lastSampleMs = now;
    m_lastSampleBytes = dlnow;
    const double speed = bytes / elapsed * 1000;

    std::wstring timeLeft;
    const bool stalled = speed > -1e-7 && speed < 1e-6;
    double seconds = 0;
    if (stalled) {
        timeLeft = L"--:--:--";
    } else {
        // Example: job 10e6, earlier files 4e6, resume 1e6, dlnow 2e6 leave 3e6; at 1e6 bytes/s
        // that is 3 s, "00:00:03".
        double left = m_combinedProgress ? m_overallTotal - dlnow - m_resumeOffset - m_earlierBytes : dltotal - dlnow;
        seconds = std::max(0.0, left / speed);
        timeLeft = TimeLeftText(seconds);
    }
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_speed = speed;
        m_timeLeftText = timeLeft;
        // While stalled, the last estimate stays for GetRemainSeconds.
        if (!stalled) m_remainSeconds = seconds;
    }

    // dltotal counts only the requested range: a 10 MB file resumed at 4 MB reports 6 MB, and the
    // offset restores the 10.
    m_total = m_resumeOffset + dltotal;
    m_percentBase = m_resumeOffset + dltotal;
    m_percentDone = m_resumeOffset + dlnow;
    if (m_combinedProgress) {
        m_percentDone = m_resumeOffset + dlnow + m_earlierBytes;
        m_percentBase = m_overallTotal;
    }
    // After a forced report m_lastPercent already equals the percent, so the unforced call below
    // sends nothing twice.
    if (now - m_lastForcedReport >= 1000) {
        m_lastForcedReport = now;
        ReportProgress(true);
    }
    ReportProgress(false);
    return 0;
}

void UrlDownloaderCURL::ReportProgress(bool forced)
{
    if (!m_progressCallback) return;
    // m_total is set only by a progress sample, so before the first one the owner sees 0.
    if (m_total <= 0) {
        m_progressCallback(0);
        return;
    }
    int percent = 0;
    if (m_percentBase > 0) {
        // Example: 2.5e6 done of 1e7 gives 25; values are clamped to 0..100.
        double value = static_cast<float>(m_percentDone) / m_percentBase * 100;
        percent = static_cast<int>(std::min(100.0, std::max(0.0, value)));
    }
    if (percent != m_lastPercent || forced) {
        m_lastPercent = percent;
        m_progressCallback(percent);
    }
}

curl_socket_t UrlDownloaderCURL::OpenSocketCallback(void* downloader, curlsocktype, curl_sockaddr* address)
{
    // The socket is made here so that its handle is known to the other threads.
    SOCKET s = socket(address->family, address->socktype, address->protocol);
    if (s == INVALID_SOCKET) return CURL_SOCKET_BAD;
    auto* self = static_cast<UrlDownloaderCURL*>(downloader);
    std::lock_guard<std::mutex> guard(self->m_lock);
    self->m_socket = s;
    return s;
}

int UrlDownloaderCURL::CloseSocketCallback(void* downloader, curl_socket_t s)
{
    auto* self = static_cast<UrlDownloaderCURL*>(downloader);
    {
        // Abort must never shut down a number that the system has handed out again.
        std::lock_guard<std::mutex> guard(self->m_lock);
        // Only the recorded socket is forgotten; the close itself runs after the lock is released.
        if (self->m_socket == s) self->m_socket = INVALID_SOCKET;
    }
    return closesocket(s);
}
