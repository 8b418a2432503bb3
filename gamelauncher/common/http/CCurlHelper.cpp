/*
 * Runs single HTTP transfers on libcurl easy handles: a header-only size query, a GET into a
 * string, and downloads into a file. Each call sets its options, lets m_transport apply its bounds
 * and perform the transfer, then passes the outcome through Named, which records it in
 * m_lastResult. m_status keeps the last HTTP status seen by any call. During a download, the
 * header and progress callbacks reach this object through the pointer given to libcurl and update
 * m_status, the percentage, and the speed and time-left texts. Headers added with AddHeaderLine
 * are sent only by HttpGet and are freed with the object.
 */
#include "http/CCurlHelper.h"

#include <cmath>
#include <cstdio>

#include "http/CurlTransport.h"
#include "http/HttpDefaults.h"

CCurlHelper::CCurlHelper() = default;

CCurlHelper::~CCurlHelper()
{
    curl_slist_free_all(m_headers);
}

void CCurlHelper::AddHeaderLine(const std::string& line)
{
    // curl_slist_append returns null on failure without freeing the list, so the old pointer is
    // kept instead of being overwritten.
    curl_slist* grown = curl_slist_append(m_headers, line.c_str());
    if (grown) m_headers = grown;
}

int CCurlHelper::Named(int result)
{
    // Classifies the result by range: -1 is Download's file error with its saved Windows code, 400
    // and above is an HTTP status, and any other nonzero value is a libcurl code. Zero clears the
    // last result.
    if (result == -1)
        m_lastResult = HttpResult::System(m_fileError);
    else if (result >= 400)
        m_lastResult = HttpResult::Status(result);
    else if (result != 0)
        m_lastResult = HttpResult::Transfer(result);
    else
        m_lastResult = HttpResult();
    return result;
}

int CCurlHelper::GetRemoteFileSize(const std::string& url, double* size)
{
    curl_global_init(CURL_GLOBAL_DEFAULT);
    CURL* handle = curl_easy_init();
    if (!handle) return Named(CURLE_FAILED_INIT);
    curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
    curl_easy_setopt(handle, CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(handle, CURLOPT_POST, 0L);
    // NOBODY turns the request into a HEAD, so only the headers are fetched.
    curl_easy_setopt(handle, CURLOPT_NOBODY, 1L);
    curl_easy_setopt(handle, CURLOPT_USERAGENT, kLauncherUserAgent);
    CurlTransferBounds bounds;
    bounds.connectTimeoutSeconds = 3;
    m_transport.Apply(handle, url, bounds);
    CURLcode rc = m_transport.Perform(handle);
    int result = rc;
    if (rc != CURLE_OK) {
        if (size) *size = -1.0;
    } else {
        curl_off_t length = -1;
        long status = 0;
        // The length is -1 when the server sent none, and that is what *size receives.
        curl_easy_getinfo(handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
        // From here on, result holds getinfo's own code, so a readable status below 400 returns 0.
        result = curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
        if (status > 0) m_status = static_cast<int>(status);
        // An error status returns the status itself and leaves *size as it was.
        if (status >= 400) {
            result = static_cast<int>(status);
        } else if (size) {
            *size = static_cast<double>(length);
        }
    }
    curl_easy_cleanup(handle);
    return Named(result);
}

int CCurlHelper::HttpGet(const std::string& url, std::string* body)
{
    curl_global_init(CURL_GLOBAL_DEFAULT);
    CURL* handle = curl_easy_init();
    if (!handle) return Named(CURLE_FAILED_INIT);
    curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
    curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &CCurlHelper::WriteToString);
    // body goes straight to WriteToString; a null body makes that callback return a count that
    // libcurl treats as a write error.
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, body);
    // A limit of 2 seconds on the whole transfer, alongside the 2-second connect bound below.
    curl_easy_setopt(handle, CURLOPT_TIMEOUT, 2L);
    curl_easy_setopt(handle, CURLOPT_HTTPHEADER, m_headers);
    CurlTransferBounds bounds;
    bounds.connectTimeoutSeconds = 2;
    bounds.answerInMemory = true;
    m_transport.Apply(handle, url, bounds);
    CURLcode rc = m_transport.Perform(handle);
    long status = 0;
    if (curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status) == CURLE_OK && status > 0)
        m_status = static_cast<int>(status);
    curl_easy_cleanup(handle);
    // Returns libcurl's code only: a 404 answer still returns 0, and its status appears only in
    // m_status.
    return Named(rc);
}

int CCurlHelper::DownloadFile(const std::string& url, std::wstring path)
{
    curl_global_init(CURL_GLOBAL_DEFAULT);
    CURL* handle = curl_easy_init();
    if (!handle) return Named(CURLE_FAILED_INIT);
    int result = Download(handle, url, path);
    curl_easy_cleanup(handle);
    return Named(result);
}

// The caller owns handle; it is not cleaned up here and can be reused for the next file.
int CCurlHelper::DownloadFileOnHandle(CURL* handle, const std::string& url, std::wstring path)
{
    curl_global_init(CURL_GLOBAL_DEFAULT);
    if (!handle) return Named(CURLE_FAILED_INIT);
    return Named(Download(handle, url, path));
}

int CCurlHelper::Download(CURL* handle, const std::string& url, const std::wstring& path)
{
    // CREATE_ALWAYS empties an existing file before writing.
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        m_fileError = GetLastError();
        return -1;
    }
    CCurlTransport& transport = m_transport;
    curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
    curl_easy_setopt(handle, CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(handle, CURLOPT_POST, 0L);
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &CCurlHelper::WriteToFile);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, file);
    curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, &CCurlHelper::HeaderCallback);
    curl_easy_setopt(handle, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, &CCurlHelper::ProgressCallback);
    curl_easy_setopt(handle, CURLOPT_XFERINFODATA, this);
    curl_easy_setopt(handle, CURLOPT_USERAGENT, kLauncherUserAgent);
    transport.Apply(handle, url, m_bounds);
    // Set only while Perform runs, so UpdateProgress asks a live handle for its speed.
    m_progressHandle = handle;
    CURLcode rc = transport.Perform(handle);
    m_progressHandle = nullptr;
    CloseHandle(file);
    // The caller may keep its handle: nothing may point at this call's objects later.
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, static_cast<void*>(nullptr));
    curl_easy_setopt(handle, CURLOPT_HEADERDATA, static_cast<void*>(nullptr));
    curl_easy_setopt(handle, CURLOPT_XFERINFODATA, static_cast<void*>(nullptr));
    curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 1L);
    transport.Detach(handle);
    // The status comes from libcurl rather than from a status line, so that HTTP/1.0
    // and HTTP/2 answers count, and it is this transfer's: 0 when none arrived.
    long status = 0;
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
    if (status > 0) m_status = static_cast<int>(status);
    // An error status takes precedence over the transfer code, even when the transfer itself also
    // failed.
    if (status >= 400) return static_cast<int>(status);
    return rc;
}

size_t CCurlHelper::WriteToString(char* data, size_t size, size_t count, void* body)
{
    if (!body || !data) return static_cast<size_t>(-1);
    std::string* text = static_cast<std::string*>(body);
    // An answer held in memory has a bound no real answer reaches.
    if (text->size() + size * count > CurlAnswerLimit()) return 0;
    text->append(data, size * count);
    return size * count;
}

size_t CCurlHelper::WriteToFile(char* data, size_t size, size_t count, void* file)
{
    HANDLE handle = static_cast<HANDLE>(file);
    if (!handle || handle == INVALID_HANDLE_VALUE || !data) return 0;
    DWORD written = 0;
    // A short write returns fewer bytes than offered, which libcurl takes as a write error.
    if (!WriteFile(handle, data, static_cast<DWORD>(size * count), &written, nullptr)) return 0;
    return written;
}

size_t CCurlHelper::HeaderCallback(char* data, size_t size, size_t count, void* helper)
{
    if (!data || !helper) return static_cast<size_t>(-1);
    std::string line(data, size * count);
    int status = 0;
    // "HTTP/1.0 404", "HTTP/1.1 200" and libcurl's "HTTP/2 206" alike.
    if (line.compare(0, 5, "HTTP/") == 0 && std::sscanf(line.c_str(), "HTTP/%*s %d", &status) == 1)
        static_cast<CCurlHelper*>(helper)->m_status = status;
    return size * count;
}

int CCurlHelper::ProgressCallback(void* helper, curl_off_t dltotal, curl_off_t dlnow, curl_off_t, curl_off_t)
{
    if (!helper) return 0;
    CCurlHelper* self = static_cast<CCurlHelper*>(helper);
    // A nonzero return makes libcurl abort the transfer.
    if (self->m_transport.StopRequested()) return 1;
    self->UpdateProgress(dltotal, dlnow);
    return 0;
}

void CCurlHelper::UpdateProgress(curl_off_t dltotal, curl_off_t dlnow)
{
    // A total of 0 means the size is not known yet, and nothing is updated.
    if (std::fabs(static_cast<double>(dltotal)) <= 0.001) return;
    // Example: 512 of 2048 bytes gives 25. The product is taken in long long.
    m_percent = static_cast<int>(static_cast<long long>(dlnow) * 100 / static_cast<long long>(dltotal));
    // The speed and time-left texts are built only when they are wanted, the answer is 200 and a
    // download is running.
    if (!m_progressTexts || m_status != 200 || !m_progressHandle) return;
    curl_off_t speed = 0;
    curl_easy_getinfo(m_progressHandle, CURLINFO_SPEED_DOWNLOAD_T, &speed);
    // Example: 3,000,000 bytes left at 1,000,000 bytes a second gives 3 seconds, written
    // "00:00:03".
    if (speed != 0) m_timeLeftText = FormatTimeLeft(static_cast<double>(dltotal - dlnow) / static_cast<double>(speed));
    m_speedText = FormatSpeed(static_cast<double>(speed));
}

std::string CCurlHelper::FormatSpeed(double speed)
{
    const char* unit = "B";
    // The thresholds are strict: 1536 gives "1.50kB/s", but exactly 1024 stays "1024.00B/s".
    if (speed > 1073741824.0) {
        unit = "G";
        speed /= 1073741824.0;
    } else if (speed > 1048576.0) {
        unit = "M";
        speed /= 1048576.0;
    } else if (speed > 1024.0) {
        unit = "kB";
        speed /= 1024.0;
    }
    char text[64];
    std::snprintf(text, sizeof text, "%.2f%s/s", speed, unit);
    return text;
}

std::string CCurlHelper::FormatTimeLeft(double seconds)
{
    // Written as a negated test so that NaN, as well as any negative value, becomes 0.
    if (!(seconds >= 0)) seconds = 0;
    // 100 hours or more would need three hour digits, so the text is capped.
    if (seconds >= 100.0 * 3600) return "99:59:59";
    int hours = static_cast<int>(seconds / 3600);
    double rest = seconds - hours * 3600.0;
    int minutes = static_cast<int>(rest / 60);
    // Example: 3725 seconds gives 1 hour, 2 minutes and 5 seconds, "01:02:05".
    int secs = static_cast<int>(rest - minutes * 60.0);
    char text[16];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", hours, minutes, secs);
    return text;
}
