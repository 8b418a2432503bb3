/*
 * Learns the remote file's size, Content-MD5, range support and final URL before a sliced
 * transfer. FetchWithRetries repeats FetchFileInfo, which sets up one reused easy handle for a
 * HEAD request and hands it to PerformFileInfo. PerformFileInfo drives that request on a multi
 * handle of its own, so a stop from another thread can end the wait. HeaderCallback fills the
 * FileInfo that every attempt shares, and DiscardBodyCallback drops any body. On resolve failures
 * the loop rotates the options' current DoH URL, which the next attempt picks up.
 */
#include <cstdlib>
#include <string>

#include "DownloadLog.h"
#include "DownloadOptions.h"
#include "DownloadString.h"
#include "http/CurlTransport.h"
#include "EntryHandler.h"
#include "ScopedCurl.h"

namespace DOWNLOADER {

namespace {
const char kUserAgent[] = "vexa/1.0.0 (Windows; PC)";
const int kPollMs = 1000;
} // namespace

Result EntryHandler::FetchWithRetries(FileInfo& info)
{
    int attempt = 0;
    // Starts at -1 so the first resolve failure picks list entry 0; with two DoH URLs, successive
    // resolve failures choose 0, 1, 0 and so on.
    long long dohCounter = -1;
    for (;;) {
        int code = FetchFileInfo(m_options->url, info);
        if (code == 0) {
            return SUCCESSED;
        }
        // A stop that ended this attempt ends the run: a further attempt would wait on
        // the same server for its whole bound.
        if (stopFlag) {
            FormatLog(m_options->errorOutput, "[downloader] user stop is setted.");
            return CANCELED;
        }
        ++attempt;
        FormatLog(m_options->errorOutput, "[downloader][%d] Fetching file size failed, url: %s, code: %ld, doh_url: %s",
                  attempt, m_options->url.c_str(), static_cast<long>(code), m_options->currentDohUrl.c_str());
        // The new DoH URL takes effect in the next attempt's FetchFileInfo; other failure codes
        // keep the current one.
        if (code == CURLE_COULDNT_RESOLVE_HOST && !m_options->dohUrlList.empty()) {
            ++dohCounter;
            size_t position = static_cast<unsigned long long>(dohCounter) % m_options->dohUrlList.size();
            m_options->currentDohUrl = m_options->dohUrlList[position];
        }
        // attempt counts failed attempts only: with fetchFileInfoRetryTimes 2, the third failure
        // makes it 3, above 2, so at most three requests are made.
        if (attempt > m_options->fetchFileInfoRetryTimes) {
            FormatLog(m_options->errorOutput, "[downloader] Fetch file size failed.");
            return FETCH_FILE_INFO_FAILED;
        }
    }
}

int EntryHandler::FetchFileInfo(const std::string& url, FileInfo& info)
{
    // One handle serves every attempt of the run and is made on first use.
    if (!m_fileInfoHandle) {
        m_fileInfoHandle = std::make_shared<ScopedCurl>();
    }
    CURL* h = m_fileInfoHandle->Get();
    if (h == nullptr) {
        FormatLog(m_options->errorOutput, "[downloader] curl_easy_perform failed, CURLcode: %ld.",
                  static_cast<long>(CURLE_FAILED_INIT));
        return CURLE_FAILED_INIT;
    }
    // Reset drops every option of the previous attempt, the DoH URL included, so each attempt sets
    // its options from scratch.
    curl_easy_reset(h);
    curl_easy_setopt(h, CURLOPT_VERBOSE, 0L);
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    // NOBODY makes the request a HEAD, so only headers come back.
    curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(h, CURLOPT_USERAGENT, kUserAgent);
    ApplyCurlTransportRules(h, url, m_options->caPath);
    ApplyCurlTransferBounds(h, static_cast<long>(m_options->networkConnectionTimeout), 30L, 10L);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &EntryHandler::DiscardBodyCallback);
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &EntryHandler::HeaderCallback);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, &info);
    if (!m_options->currentDohUrl.empty()) {
        FormatLog(m_options->errorOutput, "[downloader] use doh domain: %s", m_options->currentDohUrl.c_str());
        // DNS caching is turned off so the name is resolved again through the DoH server instead
        // of reusing an earlier answer.
        curl_easy_setopt(h, CURLOPT_DNS_CACHE_TIMEOUT, 0L);
        curl_easy_setopt(h, CURLOPT_DOH_URL, m_options->currentDohUrl.c_str());
    }
    CURLcode code = PerformFileInfo(h);
    if (code != CURLE_OK) {
        FormatLog(m_options->errorOutput,
                  "[downloader] curl_easy_perform failed, CURLcode: %ld. The HEAD request to %s failed: %s "
                  "(a libcurl transfer code).",
                  static_cast<long>(code), url.c_str(), curl_easy_strerror(code));
        return code;
    }
    // The URL after redirects is stored even when the status check below fails.
    char* effective = nullptr;
    if (curl_easy_getinfo(h, CURLINFO_EFFECTIVE_URL, &effective) == CURLE_OK && effective != nullptr) {
        info.redirectUrl = effective;
    }
    long status = 0;
    code = curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
    if (code != CURLE_OK) {
        FormatLog(m_options->errorOutput, "[downloader] Get CURLINFO_RESPONSE_CODE failed, CURLcode: %ld.",
                  static_cast<long>(code));
        return code;
    }
    if (status == 200 || status == 350) {
        return 0;
    }
    // Any other status counts as a failed attempt with CURLE_RECV_ERROR, which does not start the
    // DoH rotation.
    FormatLog(m_options->errorOutput, "[downloader] HTTP response code error, code: %ld. Expected 200 from %s.", status,
              EffectiveUrl(h).c_str());
    return CURLE_RECV_ERROR;
}

CURLcode EntryHandler::PerformFileInfo(CURL* easy)
{
    {
        // The lock covers the lazy creation and the reset of the abort flag, because RequestStop
        // and Wake on other threads use the same multi handle.
        std::lock_guard<std::mutex> lock(m_wakeMutex);
        if (m_fileInfoMulti == nullptr) {
            m_fileInfoMulti = curl_multi_init();
        }
        if (m_fileInfoMulti == nullptr) {
            return CURLE_OUT_OF_MEMORY;
        }
        // A stop ends only the attempt it finds in progress.
        m_abortFileInfo = false;
    }
    CURLM* multi = m_fileInfoMulti;
    if (curl_multi_add_handle(multi, easy) != CURLM_OK) {
        return CURLE_FAILED_INIT;
    }
    // Stays CURLE_RECV_ERROR when a multi call fails or the transfer stops running without a done
    // message.
    CURLcode result = CURLE_RECV_ERROR;
    for (;;) {
        // The run's stop flag as well: a stop that came before this attempt began (while
        // the run's thread started, or between attempts) finds no attempt to abort.
        if (m_abortFileInfo || stopFlag) {
            result = CURLE_ABORTED_BY_CALLBACK;
            break;
        }
        int running = 0;
        if (curl_multi_perform(multi, &running) != CURLM_OK) {
            break;
        }
        bool done = false;
        int queued = 0;
        while (CURLMsg* message = curl_multi_info_read(multi, &queued)) {
            if (message->msg == CURLMSG_DONE && message->easy_handle == easy) {
                result = message->data.result;
                done = true;
            }
        }
        if (done || running == 0) {
            break;
        }
        // Blocks at most kPollMs, or less when the multi handle is woken, so the abort flags are
        // checked at least once a second.
        if (curl_multi_poll(multi, nullptr, 0, kPollMs, nullptr) != CURLM_OK) {
            break;
        }
    }
    // The handle comes out on every path after a successful add, so the next attempt can add it
    // again.
    curl_multi_remove_handle(multi, easy);
    return result;
}

size_t EntryHandler::HeaderCallback(char* data, size_t size, size_t count, void* user)
{
    FileInfo* info = static_cast<FileInfo*>(user);
    if (info == nullptr) {
        // Returning a count other than the one handed in makes libcurl abort the request as a
        // write error.
        return static_cast<size_t>(-1);
    }
    size_t length = size * count;
    std::string line(data, length);
    // Every response of a redirect chain sends its own headers; a value a
    // redirect announced is not the file's, so each status line starts afresh.
    if (line.compare(0, 5, "HTTP/") == 0) {
        info->fileSize = -1;
        info->contentMd5.clear();
        info->acceptRanges = true;
        return length;
    }
    size_t colon = line.find(": ");
    if (colon == std::string::npos) {
        return length;
    }
    std::string name = ToLower(line.substr(0, colon));
    std::string value = line.substr(colon + 2);
    // Drops the line's last two bytes, its CRLF: "Content-Length: 1234\r\n" gives the name
    // "content-length" and the value "1234". A value under two bytes becomes empty.
    value = value.size() >= 2 ? value.substr(0, value.size() - 2) : std::string();
    if (name == "content-length") {
        // A value with no leading digits parses as 0, not -1.
        info->fileSize = std::strtoll(value.c_str(), nullptr, 10);
    } else if (name == "content-md5") {
        info->contentMd5 = value;
    } else if (name == "accept-ranges") {
        if (ToLower(value) == "none") {
            info->acceptRanges = false;
        }
    }
    return length;
}

size_t EntryHandler::DiscardBodyCallback(char*, size_t size, size_t count, void*)
{
    return size * count;
}

} // namespace DOWNLOADER
