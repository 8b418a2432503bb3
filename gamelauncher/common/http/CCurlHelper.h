#pragma once

#include <curl/curl.h>

#include <string>

#include <atomic>

#include "Win32.h"
#include "http/CurlTransport.h"
#include "http/HttpResult.h"

// One-shot HTTP requests on libcurl's easy interface: a remote file's size, a short GET
// as text, and downloads into a file with a percent and speed and time-left texts.
// Every operation blocks its caller; a helper belongs to one thread at a time.
// Results: 0 done; 2 no transfer handle; other values below 100 the libcurl code;
// -1 target file not creatable; 400 and above the HTTP status of the answer.
// GetLastResult names the same with its kind. Every operation is bounded by the shared
// transport (connect time-out, low-speed abort) and ends within a tenth of a second of
// a stop (SetStopFlag, or the launcher's close), with CURLE_ABORTED_BY_CALLBACK; the
// transport writes the one line of a bound or a stop, the rest is left to the callers.
class CCurlHelper {
public:
    CCurlHelper();
    ~CCurlHelper();
    CCurlHelper(const CCurlHelper&) = delete;
    CCurlHelper& operator=(const CCurlHelper&) = delete;

    // Header-only request. Transfer failure: *size = -1 and the libcurl code. Status of
    // 400 or more: that status, *size unchanged. Else *size = the answer's length
    // (-1 when it has none) and 0.
    int GetRemoteFileSize(const std::string& url, double* size);
    // GET appending the body to *body (not cleared first); the libcurl result only, so
    // an error page that arrived whole gives 0.
    int HttpGet(const std::string& url, std::string* body);
    // Creates or truncates path and writes the answer's body into it; the file stays
    // whatever the outcome.
    int DownloadFile(const std::string& url, std::wstring path);
    // As DownloadFile, on the caller's handle, which the caller keeps and cleans up.
    int DownloadFileOnHandle(CURL* handle, const std::string& url, std::wstring path);

    // Adds one "Name: value" line to the headers that HttpGet sends.
    void AddHeaderLine(const std::string& line);
    // A flag (may be null) whose setting ends the running operation, and later ones.
    void SetStopFlag(const std::atomic<bool>* stop) { m_transport.SetStopFlag(stop); }
    // The downloads' own bounds (connect time-out, low-speed abort); by default the
    // shared transport's.
    void SetBounds(const CurlTransferBounds& bounds) { m_bounds = bounds; }
    // Asks the downloads to keep the speed and time-left texts as well as the percent.
    void SetProgressTexts(bool wanted) { m_progressTexts = wanted ? 1 : 0; }

    // The last operation's result with its kind: kind None for 0, the system error of
    // the target file for -1, else the transfer code or the HTTP status it returned.
    const HttpResult& GetLastResult() const { return m_lastResult; }
    // HTTP status of the last answer seen by this helper (0 before any).
    int GetStatus() const { return m_status; }
    // Last percent of the running or last download.
    int GetPercent() const { return m_percent; }
    // Speed as "%.2f" with B, kB, M or G and "/s".
    const std::string& GetSpeedText() const { return m_speedText; }
    // Time left as "hh:mm:ss".
    const std::string& GetTimeLeftText() const { return m_timeLeftText; }

    // libcurl callbacks.
    static size_t WriteToString(char* data, size_t size, size_t count, void* body);
    static size_t WriteToFile(char* data, size_t size, size_t count, void* file);
    static size_t HeaderCallback(char* data, size_t size, size_t count, void* helper);
    static int ProgressCallback(void* helper, curl_off_t dltotal, curl_off_t dlnow, curl_off_t ultotal,
                                curl_off_t ulnow);

    // The speed text of a speed in bytes per second.
    static std::string FormatSpeed(double bytesPerSecond);
    // The time-left text of a count of seconds; 100 hours or more show as 99:59:59.
    static std::string FormatTimeLeft(double seconds);

private:
    int Download(CURL* handle, const std::string& url, const std::wstring& path);
    void UpdateProgress(curl_off_t dltotal, curl_off_t dlnow);
    // Keeps result as the last result with its kind and returns it.
    int Named(int result);

    int m_status = 0;
    int m_progressTexts = 0;
    curl_slist* m_headers = nullptr;
    int m_percent = 0;
    std::string m_speedText;
    std::string m_timeLeftText;
    CURL* m_progressHandle = nullptr;
    DWORD m_fileError = 0;
    HttpResult m_lastResult;
    CCurlTransport m_transport;
    CurlTransferBounds m_bounds;
};
