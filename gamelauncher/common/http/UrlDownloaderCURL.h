#pragma once

#include <curl/curl.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "Win32.h"
#include "WinSocket.h"
#include "http/CSpeedLimiter.h"
#include "http/CurlTransport.h"
#include "http/HttpResult.h"

// Downloads one URL into one file over a single connection, continuing a partial file
// by an HTTP range request. Download runs on the owner's worker thread; GetSpeed,
// GetTimeLeftText, SetSpeedLimit and Abort may be called from any thread meanwhile.
// The owner's stop check and progress callback are called on the transfer thread.
class UrlDownloaderCURL {
public:
    UrlDownloaderCURL();
    virtual ~UrlDownloaderCURL();
    UrlDownloaderCURL(const UrlDownloaderCURL&) = delete;
    UrlDownloaderCURL& operator=(const UrlDownloaderCURL&) = delete;

    // True when the file at path is complete, already or after this transfer; on false
    // m_errorCode, m_errorText and m_serverError tell why, and a partial file stays for
    // the next call. speedLimitKB is KB/s, 0 for no limit.
    bool Download(const wchar_t* url, const wchar_t* path, long long speedLimitKB);
    // Clears the error code and server flag, resets, makes a new handle; true when made.
    bool Init();
    // Releases the handle and closes the file; the error code and texts stay.
    void Reset();
    // Cuts the running transfer's connection so that Download returns at once.
    void Abort();
    // New limit in KB/s (0: none), taken up by the running transfer at its next block.
    void SetSpeedLimit(long long speedLimitKB);
    // Last measured receive speed in bytes per second.
    double GetSpeed();
    // "hh:mm:ss", "--:--:--" while the speed is 0, or the over-a-day text.
    std::wstring GetTimeLeftText();
    // The seconds the text above is made from (0 or more), also beyond a day; the last
    // estimate while the speed is 0, and 0 before the first one.
    double GetRemainSeconds();
    std::wstring GetRemainTimeText() { return GetTimeLeftText(); }
    void SetTimeLeftText(std::wstring text);
    // Percent and time left over a whole job of several files: its byte total ...
    void SetJobTotal(double bytes);
    // ... and the bytes of the job's files before this one.
    void SetJobDone(double bytes) { m_earlierBytes = bytes; }

    // The owner's percent sink (0..100), called when the percent changes or once a second.
    template <class T>
    void SetProgressCallback(T* owner, void (T::*function)(int))
    {
        m_progressCallback = [owner, function](int percent) { (owner->*function)(percent); };
    }
    // The owner's stop check: nonzero ends the transfer with error code 42.
    template <class T, class R>
    void SetStopCheck(T* owner, R (T::*function)())
    {
        m_stopCheck = [owner, function]() { return static_cast<int>((owner->*function)()); };
    }

    // Set by the owner for a combined display of a batch of files.
    double m_overallTotal = 0;
    double m_earlierBytes = 0;
    bool m_combinedProgress = false;
    // The last failure: a Windows error, a libcurl code or an HTTP status, and its text.
    int m_errorCode = 0;
    std::wstring m_errorText;
    int m_serverError = 0;
    // The last failure with its kind (kind None after a success). It also names the
    // cause where the error code stays 0: a size query that failed or could not be read.
    HttpResult m_result;
    // The last libcurl result.
    int m_lastResult = 0;

    // The time-left text of a count of seconds: "%02d:%02d:%02d" up to 24:59:59, then
    // the over-a-day text.
    static std::wstring TimeLeftText(double seconds);

    // libcurl callbacks.
    static size_t WriteCallback(char* data, size_t size, size_t count, void* downloader);
    static int ProgressCallback(void* downloader, curl_off_t dltotal, curl_off_t dlnow, curl_off_t ultotal,
                                curl_off_t ulnow);
    static curl_socket_t OpenSocketCallback(void* downloader, curlsocktype purpose, curl_sockaddr* address);
    static int CloseSocketCallback(void* downloader, curl_socket_t socket);

private:
    bool QuerySize(const std::string& requestUrl, double* remoteSize);
    bool OpenTarget(const std::wstring& path);
    bool Transfer(const std::string& requestUrl);
    long TransferBufferSize();
    void FailWithServerError(int status, bool withRange);
    // Keeps result as the last failure and logs where and what, with detail.
    void Fail(const HttpResult& result, const std::wstring& where, const std::wstring& detail = std::wstring());
    // A failed file operation: the error code and the result become GetLastError's.
    void FailOnFile(const std::wstring& step);
    // Where a failure line says it happened: the size query or the download, URL and path.
    std::wstring Where(bool sizeQuery) const;
    // The transfer's failure line: the bytes it received of those it expected, and the
    // system's error for a write that failed.
    std::wstring TransferDetail(CURL* handle) const;
    size_t OnData(const char* data, size_t bytes);
    // Received bytes go to the file in aligned blocks of kWriteBlock: whole aligned
    // blocks cost the system far less per byte than a write per received piece. False
    // when the file did not take them (m_writeError says why).
    bool Store(const char* data, size_t bytes);
    bool WriteOut(const char* data, size_t bytes);
    // Writes what the block holds; true when it is empty afterwards.
    bool FlushBlock();
    int OnProgress(double dltotal, double dlnow);
    void ReportProgress(bool forced);
    bool StopRequested();
    // Waits as the speed limit asks after bytes; false when a write failed on the way.
    bool PaceAfter(size_t bytes);
    // Takes up a limit that SetSpeedLimit changed; no lock while it is unchanged.
    void TakeSpeedLimitChange();
    static double NowMs();

    double m_total = 0;
    double m_speed = 0;
    double m_lastForcedReport = 0;
    int m_lastPercent = 0;
    double m_percentBase = 0;
    double m_percentDone = 0;
    double m_resumeOffset = 0;
    std::wstring m_url;
    std::wstring m_path;
    std::string m_requestUrl; // the encoded URL as sent
    std::function<void(int)> m_progressCallback;
    std::function<int()> m_stopCheck;
    SOCKET m_socket = INVALID_SOCKET;
    HANDLE m_file = INVALID_HANDLE_VALUE;
    std::wstring m_timeLeftText;
    double m_remainSeconds = 0;
    CURL* m_handle = nullptr;
    long long m_speedLimit = 0;
    std::atomic<bool> m_speedLimitChanged{false};
    double m_startMs = 0;
    double m_lastSampleMs = 0;
    double m_lastSampleBytes = 0;

    std::mutex m_lock; // m_speed, m_timeLeftText, m_remainSeconds, m_speedLimit, m_socket
    std::atomic<bool> m_abortRequested{false};
    CCurlTransport m_transport;
    CSpeedLimiter m_limiter;
    bool m_rangeSent = false;
    bool m_firstData = true;
    bool m_discardBody = false;
    int m_badRangeStatus = 0;
    DWORD m_writeError = 0;        // why the last write to the file failed
    bool m_writeFailed = false;    // a write failed: nothing more goes to the file
    bool m_abortedOnWrite = false; // the progress callback ended the transfer on a failed write

    // Received bytes not yet in the file; a transfer's every way out writes them, and
    // none waits there longer than kBlockMaxAgeMs, so the file follows a slow link.
    // Blocks of 32 KiB let the system keep a block's pages together; larger ones need
    // longer runs of free memory, which are slow to come by on a busy machine or on a
    // virtual one that hands its free memory back to the host.
    static constexpr size_t kWriteBlock = 32 * 1024;
    static constexpr double kBlockMaxAgeMs = 100;
    std::vector<char> m_block;
    size_t m_blockUsed = 0;
    double m_blockSinceMs = 0;
    unsigned long long m_fileEnd = 0; // bytes of the file written so far
};
