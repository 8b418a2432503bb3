#include <cinttypes>
#include <cstdio>
#include <string>

#include "DownloadLog.h"
#include "DownloadOptions.h"
#include "http/CurlTransport.h"
#include "Downloader.h"
#include "Slice.h"
#include "SliceManager.h"

namespace DOWNLOADER {

namespace {
const char kUserAgent[] = "vexa/1.0.0 (Windows; PC)";
// Holding a transfer back for less than this is not worth a pause.
const double kShortestHoldSeconds = 0.002;
// libcurl's receive buffer: large enough that a fast transfer takes few reads and
// callbacks per megabyte (libcurl's default of 16 KiB costs eight connections more than
// one connection costs curl).
const long kReceiveBufferSize = 256 * 1024;
} // namespace

Result Slice::Start(CURLM* multi, long long cacheSize, int speedCap, const std::string& caPath)
{
    std::shared_ptr<SliceManager> owner = m_owner.lock();
    DownloadOptions* options = owner ? owner->Options() : nullptr;
    state = Started;
    AllocateCache(cacheSize);
    if (easyHandle != nullptr) {
        curl_easy_cleanup(easyHandle);
    }
    easyHandle = curl_easy_init();
    if (easyHandle == nullptr || options == nullptr) {
        FormatLog(options ? options->errorOutput : OutputFunctor(), "[downloader] curl_easy_init failed.");
        if (easyHandle != nullptr) {
            curl_easy_cleanup(easyHandle);
            easyHandle = nullptr;
        }
        ReleaseCache();
        state = StartFailed;
        return INIT_CURL_FAILED;
    }
    CURL* h = easyHandle;
    const std::string& url = owner->RedirectUrl().empty() ? options->url : owner->RedirectUrl();
    curl_easy_setopt(h, CURLOPT_VERBOSE, 1L);
    curl_easy_setopt(h, CURLOPT_DEBUGFUNCTION, &Slice::OnDebug);
    curl_easy_setopt(h, CURLOPT_DEBUGDATA, this);
    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
    ApplyCurlTransportRules(h, url, caPath);
    ApplyCurlTransferBounds(h, static_cast<long>(options->networkConnectionTimeout), 30L, 30L);
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(h, CURLOPT_USERAGENT, kUserAgent);
    curl_easy_setopt(h, CURLOPT_BUFFERSIZE, kReceiveBufferSize);
    if (!options->currentDohUrl.empty()) {
        FormatLog(options->errorOutput, "[downloader] use doh domain: %s", options->currentDohUrl.c_str());
        curl_easy_setopt(h, CURLOPT_DOH_URL, options->currentDohUrl.c_str());
    }
    this->speedCap = speedCap > 0 ? static_cast<double>(speedCap) : 0.0;
    m_pacer.Reset();
    m_held = false;
    m_answerChecked = false;
    curl_easy_setopt(h, CURLOPT_FORBID_REUSE, 0L);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &Slice::OnWrite);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &Slice::OnXferInfo);
    curl_easy_setopt(h, CURLOPT_XFERINFODATA, this);

    long long offset = begin + m_written;
    CURLcode code = CURLE_OK;
    if (end == -1) {
        m_ranged = offset > 0;
        code = curl_easy_setopt(h, CURLOPT_RESUME_FROM_LARGE, static_cast<curl_off_t>(offset));
        FormatLog(options->verboseOutput, "[downloader] CURLOPT_RESUME_FROM_LARGE: %lld.", offset);
        if (code != CURLE_OK) {
            FormatLog(options->errorOutput, "[downloader] CURLOPT_RESUME_FROM_LARGE failed: %ld.",
                      static_cast<long>(code));
        }
    } else {
        m_ranged = true;
        char range[64] = {0};
        snprintf(range, sizeof(range), "%lld-%lld", offset, end);
        if (range[0] != '\0') {
            code = curl_easy_setopt(h, CURLOPT_RANGE, range);
            FormatLog(options->verboseOutput, "[downloader] CURLOPT_RANGE: %s.", range);
            if (code != CURLE_OK) {
                FormatLog(options->errorOutput, "[downloader] CURLOPT_RANGE failed: %ld(%s).", static_cast<long>(code),
                          curl_easy_strerror(code));
            }
        }
    }
    // A range counts bytes of the file as stored; a compressed answer would put
    // other bytes at this slice's offsets. Only a whole file from its start may come compressed.
    if (code == CURLE_OK) code = curl_easy_setopt(h, CURLOPT_ACCEPT_ENCODING, m_ranged ? nullptr : "");
    if (code != CURLE_OK) {
        curl_easy_cleanup(easyHandle);
        easyHandle = nullptr;
        ReleaseCache();
        state = StartFailed;
        return SET_CURL_OPTION_FAILED;
    }
    CURLMcode added = curl_multi_add_handle(multi, h);
    if (added != CURLM_OK) {
        FormatLog(options->errorOutput, "[downloader] curl_multi_add_handle failed: %ld.", static_cast<long>(added));
        curl_easy_cleanup(easyHandle);
        easyHandle = nullptr;
        ReleaseCache();
        state = StartFailed;
        return ADD_CURL_HANDLE_FAILED;
    }
    return SUCCESSED;
}

bool Slice::AnswerFits()
{
    long status = 0;
    curl_easy_getinfo(easyHandle, CURLINFO_RESPONSE_CODE, &status);
    // A server that ignores the range answers 200 with the file from its start,
    // and an error page is no part of the file: either would land at this
    // slice's offsets as if it were data.
    if (m_ranged) {
        return status == 206;
    }
    return status == 200 || status == 206;
}

size_t Slice::OnWrite(char* data, size_t size, size_t count, void* user)
{
    Slice* slice = static_cast<Slice*>(user);
    size_t length = size * count;
    if (!slice->m_answerChecked) {
        slice->m_answerChecked = true;
        if (!slice->AnswerFits()) {
            std::shared_ptr<SliceManager> owner = slice->m_owner.lock();
            std::string last = slice->end == -1 ? std::string("end") : std::to_string(slice->end);
            FormatLog(owner ? owner->Options()->errorOutput : OutputFunctor(),
                      "[downloader] Slice[%d] refused the answer, HTTP response code: %ld. Expected %s for bytes "
                      "%lld-%s from %s.",
                      slice->index, ResponseStatus(slice->easyHandle), slice->m_ranged ? "206" : "200 or 206",
                      slice->begin + slice->m_written.load(), last.c_str(), EffectiveUrl(slice->easyHandle).c_str());
            return 0;
        }
    }
    slice->WriteBuffer(data, static_cast<int>(length));
    curl_off_t speed = 0;
    if (curl_easy_getinfo(slice->easyHandle, CURLINFO_SPEED_DOWNLOAD_T, &speed) == CURLE_OK) {
        slice->measuredSpeed = static_cast<double>(speed);
    }
    // The cap may change while the slice runs; the limiter takes it before every block.
    slice->m_pacer.SetLimit(static_cast<long long>(slice->speedCap.load()));
    double hold = slice->m_pacer.OnData(length);
    if (hold >= kShortestHoldSeconds) {
        // Pausing from inside the callback keeps this block; the run's loop
        // lets the transfer go on when its time has come.
        slice->m_held = true;
        slice->m_heldUntil = slice->m_pacer.Now() + hold;
        curl_easy_pause(slice->easyHandle, CURLPAUSE_RECV);
    }
    return length;
}

long Slice::ResumeIfDue()
{
    if (!m_held || easyHandle == nullptr) {
        return 0;
    }
    double now = m_pacer.Now();
    if (now < m_heldUntil) {
        return static_cast<long>((m_heldUntil - now) * 1000.0) + 1;
    }
    m_held = false;
    // This may deliver the data libcurl kept meanwhile, and so hold again.
    curl_easy_pause(easyHandle, CURLPAUSE_CONT);
    return 0;
}

int Slice::OnXferInfo(void* user, curl_off_t downloadTotal, curl_off_t, curl_off_t, curl_off_t)
{
    Slice* slice = static_cast<Slice*>(user);
    if (downloadTotal > 0) {
        slice->announcedTotal = static_cast<long long>(downloadTotal);
    }
    return 0;
}

int Slice::OnDebug(CURL*, curl_infotype type, char* data, size_t size, void* user)
{
    if (type != CURLINFO_TEXT) {
        return 0;
    }
    Slice* slice = static_cast<Slice*>(user);
    std::shared_ptr<SliceManager> owner = slice->m_owner.lock();
    if (owner) {
        std::string text(data, size);
        FormatLog(owner->Options()->verboseOutput, "[downloader debug info]:%s", text.c_str());
    }
    return 0;
}

} // namespace DOWNLOADER
