#include "http/UrlDownloaderCURL.h"

#include <algorithm>
#include <cstdio>
#include <cstdint>

#include "CURLEncode.h"
#include "Logger.h"
#include "PathUtil.h"
#include "StringUtil.h"
#include "http/HttpDefaults.h"
#include "http/HttpTexts.h"

namespace {

// Closes the target file on every way out of a transfer, exceptions included.
class FileCloser {
public:
    explicit FileCloser(HANDLE& file) : m_file(file) {}
    ~FileCloser()
    {
        if (m_file != INVALID_HANDLE_VALUE) CloseHandle(m_file);
        m_file = INVALID_HANDLE_VALUE;
    }

private:
    HANDLE& m_file;
};

// Size of the file at path; 0 and *exists false when it does not open.
double LocalFileSize(const wchar_t* path, bool* exists)
{
    HANDLE file =
        CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    *exists = file != INVALID_HANDLE_VALUE;
    if (file == INVALID_HANDLE_VALUE) return 0;
    LARGE_INTEGER size{};
    double result = GetFileSizeEx(file, &size) ? static_cast<double>(size.QuadPart) : 0;
    CloseHandle(file);
    return result;
}

std::wstring FolderOf(const std::wstring& path)
{
    size_t slash = path.rfind(L'\\');
    if (slash == std::wstring::npos) slash = path.rfind(L'/');
    return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash + 1);
}

} // namespace

UrlDownloaderCURL::UrlDownloaderCURL()
{
    // The size query and the transfer both end on the owner's stop and on Abort.
    m_transport.SetStopCheck([this] { return StopRequested(); });
}

UrlDownloaderCURL::~UrlDownloaderCURL()
{
    Reset();
}

bool UrlDownloaderCURL::Init()
{
    m_errorCode = 0;
    m_serverError = 0;
    m_result = HttpResult();
    Reset();
    m_handle = curl_easy_init();
    return m_handle != nullptr;
}

void UrlDownloaderCURL::Reset()
{
    if (m_handle) {
        curl_easy_setopt(m_handle, CURLOPT_NOPROGRESS, 1L);
        curl_easy_cleanup(m_handle);
        m_handle = nullptr;
    }
    if (m_file != INVALID_HANDLE_VALUE) {
        CloseHandle(m_file);
        m_file = INVALID_HANDLE_VALUE;
    }
    std::lock_guard<std::mutex> guard(m_lock);
    m_socket = INVALID_SOCKET;
}

void UrlDownloaderCURL::Abort()
{
    m_abortRequested = true;
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_socket != INVALID_SOCKET) shutdown(m_socket, SD_BOTH);
}

void UrlDownloaderCURL::SetSpeedLimit(long long speedLimitKB)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_speedLimit = speedLimitKB > 0 ? speedLimitKB << 10 : 0;
    m_speedLimitChanged = true;
}

double UrlDownloaderCURL::GetSpeed()
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_speed;
}

std::wstring UrlDownloaderCURL::GetTimeLeftText()
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_timeLeftText;
}

double UrlDownloaderCURL::GetRemainSeconds()
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_remainSeconds;
}

void UrlDownloaderCURL::SetTimeLeftText(std::wstring text)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_timeLeftText = std::move(text);
}

void UrlDownloaderCURL::SetJobTotal(double bytes)
{
    m_overallTotal = bytes;
    m_combinedProgress = true;
}

void UrlDownloaderCURL::FailWithServerError(int status, bool withRange)
{
    m_errorCode = status;
    m_serverError = 1;
    // The text comes from a language table: only its first "%d" is filled with the
    // status, and nothing else in it is read as a format.
    std::wstring text = GetHttpText(L"DOWNLOAD_SERVER_ERROR");
    const size_t placeholder = text.find(L"%d");
    if (placeholder != std::wstring::npos) text.replace(placeholder, 2, std::to_wstring(status));
    if (withRange) text += FormatWString(L" Range: %lf- ", m_resumeOffset);
    m_errorText = text;
    if (!withRange) {
        Fail(HttpResult::Status(status), Where(true));
    } else if (m_badRangeStatus) {
        Fail(HttpResult::Status(status), Where(false),
             FormatWString(L"expected 206 for the range from byte %.0f", m_resumeOffset));
    } else {
        Fail(HttpResult::Status(status), Where(false),
             m_rangeSent ? FormatWString(L"asked for the range from byte %.0f", m_resumeOffset) : std::wstring());
    }
}

std::wstring UrlDownloaderCURL::Where(bool sizeQuery) const
{
    const std::wstring url = Utf8ToWString(UrlForLog(m_requestUrl));
    return (sizeQuery ? L"size query of " + url + L" for " : L"download of " + url + L" into ") + m_path;
}

void UrlDownloaderCURL::FailOnFile(const std::wstring& step)
{
    const DWORD error = GetLastError();
    m_errorCode = static_cast<int>(error);
    // The file's own cause ("Access is denied."), not a network's, is what the player reads.
    m_errorText = Utf8ToWString(HttpResult::System(error).Text());
    Fail(HttpResult::System(error), Where(false), step);
}

void UrlDownloaderCURL::Fail(const HttpResult& result, const std::wstring& where, const std::wstring& detail)
{
    m_result = result;
    std::wstring line = where + L" failed: " + Utf8ToWString(result.Text());
    if (!detail.empty()) line += L"; " + detail;
    LOG_ERROR_W(line);
}

std::wstring UrlDownloaderCURL::TransferDetail(CURL* handle) const
{
    curl_off_t received = 0, expected = -1;
    curl_easy_getinfo(handle, CURLINFO_SIZE_DOWNLOAD_T, &received);
    curl_easy_getinfo(handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &expected);
    std::wstring text = std::to_wstring(received) + L" of " +
                        (expected >= 0 ? std::to_wstring(expected) : std::wstring(L"an unknown number of")) +
                        L" bytes received";
    if (m_rangeSent) text += FormatWString(L" from byte %.0f on", m_resumeOffset);
    if (m_writeError) text += L"; writing the file: " + Utf8ToWString(HttpResult::System(m_writeError).Text());
    return text;
}

bool UrlDownloaderCURL::Download(const wchar_t* url, const wchar_t* path, long long speedLimitKB)
{
    m_errorCode = 0;
    m_serverError = 0;
    m_result = HttpResult();
    m_abortRequested = false;
    Reset();
    m_handle = curl_easy_init();
    if (!url || !path) {
        m_errorText = L"get size failure!";
        Fail(HttpResult::System(ERROR_INVALID_PARAMETER), L"download", L"no URL or no target path given");
        Reset();
        return false;
    }
    bool localExists = false;
    m_resumeOffset = LocalFileSize(path, &localExists);
    // Straight to UTF-8: the ANSI code page would turn letters it lacks into '?'.
    const std::string requestUrl = CURLEncode().EncodeUtf8Url(WStringToUtf8(url));
    // Failure lines name the request and the file from the size query on.
    m_requestUrl = requestUrl;
    m_path = path;
    m_url = url;

    double remoteSize = 0;
    if (!QuerySize(requestUrl, &remoteSize)) return false;
    // An empty remote file still has to exist locally before it counts as complete.
    if (remoteSize == m_resumeOffset && localExists) return true;
    if (remoteSize < m_resumeOffset) {
        LOG_INFO_W(FormatWString(L"%s has %.0f bytes, more than the %.0f of %S: it is downloaded afresh", path,
                                 m_resumeOffset, remoteSize, UrlForLog(requestUrl).c_str()));
        DeleteFileW(path);
        m_resumeOffset = 0;
    }

    if (!Init()) {
        m_errorCode = CURLE_FAILED_INIT;
        m_errorText = Utf8ToWString(curl_easy_strerror(CURLE_FAILED_INIT));
        Fail(HttpResult::Transfer(CURLE_FAILED_INIT), Where(false), L"no transfer handle");
        return false;
    }
    m_url = url;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_speedLimit = speedLimitKB > 0 ? speedLimitKB << 10 : 0;
        m_speedLimitChanged = false;
    }
    const std::wstring folder = FolderOf(m_path);
    if (!folder.empty() && !IsDirectoryExist(folder)) CreateDirectoryTree(folder);
    FileCloser closer(m_file);
    if (!OpenTarget(m_path)) {
        Reset();
        return false;
    }
    return Transfer(requestUrl);
}

bool UrlDownloaderCURL::QuerySize(const std::string& requestUrl, double* remoteSize)
{
    CURLcode rc = CURLE_FAILED_INIT;
    if (m_handle) {
        curl_easy_setopt(m_handle, CURLOPT_URL, requestUrl.c_str());
        curl_easy_setopt(m_handle, CURLOPT_NOPROGRESS, 1L);
        curl_easy_setopt(m_handle, CURLOPT_NOBODY, 1L);
        curl_easy_setopt(m_handle, CURLOPT_USERAGENT, kLauncherUserAgent);
        curl_easy_setopt(m_handle, CURLOPT_NOSIGNAL, 1L);
        // The size is the file's, not that of a redirect on the way to it.
        curl_easy_setopt(m_handle, CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt(m_handle, CURLOPT_MAXREDIRS, 9L);
        CurlTransferBounds bounds;
        bounds.connectTimeoutSeconds = 3;
        m_transport.Apply(m_handle, requestUrl, bounds);
        rc = m_transport.Perform(m_handle);
    }
    const std::wstring where = Where(true);
    if (rc == CURLE_ABORTED_BY_CALLBACK) {
        // A pause or a cancel while the size is asked is the owner's stop, as in the
        // transfer: the owner sees code 42 and does not count it as a failure.
        m_lastResult = rc;
        m_errorCode = rc;
        m_errorText = FormatWString(L"User cancel current download thread! (%s)", m_url.c_str());
        m_result = HttpResult::Transfer(rc);
        Reset();
        return false;
    }
    if (rc != CURLE_OK) {
        // The error code stays as it was; the result keeps the cause.
        m_errorText = L"get size failure!";
        Fail(HttpResult::Transfer(rc), where);
        Reset();
        return false;
    }
    curl_off_t length = -1;
    CURLcode info = curl_easy_getinfo(m_handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    if (info != CURLE_OK) {
        m_errorText = L"get size info failure!";
        Fail(HttpResult::Transfer(info), where, L"the length of the answer cannot be read");
        Reset();
        return false;
    }
    long status = 0;
    if (curl_easy_getinfo(m_handle, CURLINFO_RESPONSE_CODE, &status) == CURLE_OK && status >= 400) {
        FailWithServerError(static_cast<int>(status), false);
        Reset();
        return false;
    }
    // An unknown length (-1) becomes 2^64: larger than any local file, so it is fetched.
    *remoteSize = static_cast<double>(static_cast<uint64_t>(length));
    return true;
}

bool UrlDownloaderCURL::OpenTarget(const std::wstring& path)
{
    m_file = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                         nullptr);
    if (m_file == INVALID_HANDLE_VALUE) {
        FailOnFile(L"opening the file for writing");
        return false;
    }
    if (m_resumeOffset > 0) {
        LARGE_INTEGER size{};
        if (GetFileSizeEx(m_file, &size) && static_cast<double>(size.QuadPart) == m_resumeOffset) {
            LARGE_INTEGER offset{};
            offset.QuadPart = static_cast<LONGLONG>(m_resumeOffset);
            if (!SetFilePointerEx(m_file, offset, nullptr, FILE_BEGIN)) {
                FailOnFile(FormatWString(L"moving to byte %.0f of the file", m_resumeOffset));
                return false;
            }
            return true;
        }
        m_resumeOffset = 0; // the file changed since it was measured
    }
    // A fresh start must not leave the tail of an older, longer file behind. An empty
    // file is left alone: truncating it anyway makes ext4 flush the whole download when
    // the file is closed.
    LARGE_INTEGER size{}, zero{};
    if (!GetFileSizeEx(m_file, &size) ||
        (size.QuadPart > 0 && (!SetFilePointerEx(m_file, zero, nullptr, FILE_BEGIN) || !SetEndOfFile(m_file)))) {
        FailOnFile(L"emptying the file for a fresh start");
        return false;
    }
    return true;
}

long UrlDownloaderCURL::TransferBufferSize()
{
    // Small blocks cost a fast link much of its speed: without a limit each read takes
    // as much as libcurl allows. Under a limit large ones would make the transfer jerky:
    // a block is at most 1/16 s of the limit, 16 KiB at least and 100 KiB at most.
    long long limit;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        limit = m_speedLimit;
    }
    const long long kSmall = 16384, kLarge = 102400, kUnlimited = 512 * 1024;
    if (limit <= 0) return static_cast<long>(kUnlimited);
    return static_cast<long>(std::min(kLarge, std::max(kSmall, limit / 16)));
}

bool UrlDownloaderCURL::Transfer(const std::string& requestUrl)
{
    CURL* h = m_handle;
    curl_easy_setopt(h, CURLOPT_VERBOSE, CCurlTransport::Verbose() ? 1L : 0L);
    curl_easy_setopt(h, CURLOPT_OPENSOCKETFUNCTION, &UrlDownloaderCURL::OpenSocketCallback);
    curl_easy_setopt(h, CURLOPT_OPENSOCKETDATA, this);
    curl_easy_setopt(h, CURLOPT_CLOSESOCKETFUNCTION, &UrlDownloaderCURL::CloseSocketCallback);
    curl_easy_setopt(h, CURLOPT_CLOSESOCKETDATA, this);
    curl_easy_setopt(h, CURLOPT_URL, requestUrl.c_str());
    curl_easy_setopt(h, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(h, CURLOPT_MAXREDIRS, 9L);
    curl_easy_setopt(h, CURLOPT_AUTOREFERER, 1L);
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &UrlDownloaderCURL::ProgressCallback);
    curl_easy_setopt(h, CURLOPT_XFERINFODATA, this);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &UrlDownloaderCURL::WriteCallback);
    curl_easy_setopt(h, CURLOPT_USERAGENT, kLauncherUserAgent);
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_BUFFERSIZE, TransferBufferSize());
    // One long stream gains nothing from HTTP/2's many streams, and its frames cost a
    // copy and a window update each: the file comes over HTTP/1.1, which every server
    // speaks.
    curl_easy_setopt(h, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    CurlTransferBounds bounds;
    bounds.lowSpeedBytesPerSecond = 1024;
    bounds.lowSpeedSeconds = 15;
    m_transport.Apply(h, requestUrl, bounds);
    char range[64] = {};
    m_rangeSent = m_resumeOffset > 0;
    if (m_rangeSent) {
        std::snprintf(range, sizeof range, "%.0f-", m_resumeOffset);
        curl_easy_setopt(h, CURLOPT_RANGE, range);
    }
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_limiter.SetLimit(m_speedLimit);
    }
    m_limiter.Reset();
    m_firstData = true;
    m_discardBody = false;
    m_badRangeStatus = 0;
    m_writeError = 0;
    m_writeFailed = false;
    m_abortedOnWrite = false;
    m_blockUsed = 0;
    m_fileEnd = static_cast<unsigned long long>(m_resumeOffset);
    m_startMs = NowMs();
    m_lastSampleMs = 0;
    m_lastSampleBytes = 0;

    CURLcode rc = m_transport.Perform(h);
    // Whatever way the transfer ended, the file keeps every byte it received, so that
    // the next call continues after them.
    const bool stored = FlushBlock();
    m_block = std::vector<char>();
    if ((rc == CURLE_OK && !stored) || m_abortedOnWrite) rc = CURLE_WRITE_ERROR;
    m_lastResult = rc;
    if (rc != CURLE_OK) {
        m_errorCode = rc;
        m_errorText = rc == CURLE_ABORTED_BY_CALLBACK
                          ? FormatWString(L"User cancel current download thread! (%s)", m_url.c_str())
                          : Utf8ToWString(curl_easy_strerror(rc));
        const std::wstring where = Where(false);
        if (rc == CURLE_ABORTED_BY_CALLBACK) {
            // A pause or a cancel: the owner asked for it, so it is no failure to log.
            m_result = HttpResult::Transfer(rc);
            LOG_INFO_W(where + L" stopped by its owner; " + TransferDetail(h));
        } else {
            Fail(HttpResult::Transfer(rc), where, TransferDetail(h));
        }
        Reset();
        return false;
    }
    long status = 0;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
    if (status >= 400 || m_badRangeStatus) {
        FailWithServerError(static_cast<int>(status), true);
        Reset();
        return false;
    }
    if (m_rangeSent && status == 200 && m_firstData) {
        // The whole file came back empty: nothing of the old part may stay.
        LARGE_INTEGER zero{};
        SetFilePointerEx(m_file, zero, nullptr, FILE_BEGIN);
        SetEndOfFile(m_file);
    }
    return true;
}
