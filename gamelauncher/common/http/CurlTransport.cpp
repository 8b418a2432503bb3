#include "http/CurlTransport.h"

#include <openssl/crypto.h>

#include <strings.h>

#include <algorithm>
#include <mutex>
#include <vector>

#include "Logger.h"
#include "StringUtil.h"
#include "http/HttpResult.h"

namespace {

std::mutex g_lock;
CurlTransportSettings g_settings;
std::atomic<size_t> g_answerLimit{CurlTransportSettings().maxAnswerBytes};
std::atomic<unsigned> g_stopEpoch{0};
// Set on a thread whose transfer the close ended: that thread's job is over, so a
// further transfer of it (a retry, the next address) ends at once too.
thread_local bool t_closedOnThisThread = false;
// Set while a CTransfersOutliveClose lives on the thread.
thread_local bool t_outlivesClose = false;

// How often Perform looks at the stop while nothing happens on the connection.
constexpr int kStopPollMs = 100;

// The figure of a bound: the transfer's own when it has one, else the settings', and
// never more than the settings' when capped.
long Bound(long own, long setting, bool capped)
{
    if (own <= 0) return setting;
    return capped && setting > 0 ? std::min(own, setting) : own;
}

// The multi handles whose transfers run at this moment, woken by StopRunningTransfers.
std::mutex g_runningLock;
std::vector<CURLM*> g_running;

// Lists one multi handle among the running ones while it lives.
class CRunningMulti {
public:
    explicit CRunningMulti(CURLM* multi) : m_multi(multi)
    {
        std::lock_guard<std::mutex> guard(g_runningLock);
        g_running.push_back(multi);
    }
    ~CRunningMulti()
    {
        std::lock_guard<std::mutex> guard(g_runningLock);
        g_running.erase(std::find(g_running.begin(), g_running.end(), m_multi));
    }
    CRunningMulti(const CRunningMulti&) = delete;
    CRunningMulti& operator=(const CRunningMulti&) = delete;

private:
    CURLM* m_multi;
};

// A name lookup runs on a thread of libcurl's that cannot be interrupted; without this,
// removing a transfer whose lookup hangs (on a stop, or at its connect time-out) would
// wait for the lookup to end. With it, the lookup's thread finishes and frees itself.
void LeaveLookupsBehind(CURL* handle)
{
    curl_easy_setopt(handle, CURLOPT_QUICK_EXIT, 1L);
}

} // namespace

void SetCurlTransportSettings(const CurlTransportSettings& settings)
{
    std::lock_guard<std::mutex> guard(g_lock);
    g_settings = settings;
    g_answerLimit = settings.maxAnswerBytes;
}

size_t CurlAnswerLimit()
{
    return g_answerLimit.load();
}

void StopRunningTransfers()
{
    ++g_stopEpoch;
    // Each transfer's wait ends now rather than at its next look at the stop; the lock
    // keeps every multi handle alive while it is woken.
    std::lock_guard<std::mutex> guard(g_runningLock);
    for (CURLM* multi : g_running) curl_multi_wakeup(multi);
}

CTransfersOutliveClose::CTransfersOutliveClose() : m_previous(t_outlivesClose)
{
    t_outlivesClose = true;
}

CTransfersOutliveClose::~CTransfersOutliveClose()
{
    t_outlivesClose = m_previous;
}

CurlTransportSettings GetCurlTransportSettings()
{
    std::lock_guard<std::mutex> guard(g_lock);
    return g_settings;
}

bool CCurlTransport::Verbose()
{
    return GetCurlTransportSettings().verbose;
}

CCurlTransport::~CCurlTransport()
{
    // The handle may be gone already, so it is not touched: the multi's cleanup lets go
    // of whatever is still on it.
    if (m_connectionMulti) curl_multi_cleanup(m_connectionMulti);
    curl_slist_free_all(m_connectTo);
}

CURLcode ApplyCurlTransportRules(CURL* handle, const std::string& url, const std::string& caFile)
{
    // Every rule is applied even when one is refused, so that no refusal lifts the rest.
    CURLcode first = CURLE_OK;
    auto set = [&first](CURLcode code) {
        if (first == CURLE_OK) first = code;
    };
    set(curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L));
    set(curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L));
    set(curl_easy_setopt(handle, CURLOPT_DOH_SSL_VERIFYHOST, 2L));
    set(curl_easy_setopt(handle, CURLOPT_DOH_SSL_VERIFYPEER, 1L));
    if (!caFile.empty()) set(curl_easy_setopt(handle, CURLOPT_CAINFO, caFile.c_str()));
    set(curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https"));
    // Whoever sits between us and the server could change what arrives over plain http,
    // so a secure start stays secure through every redirect.
    bool secure = strncasecmp(url.c_str(), "https:", 6) == 0;
    set(curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, secure ? "https" : "http,https"));
    return first;
}

void CCurlTransport::Apply(CURL* handle, const std::string& url, const CurlTransferBounds& bounds)
{
    if (!handle) return;
    CurlTransportSettings settings = GetCurlTransportSettings();
    ApplyCurlTransportRules(handle, url, settings.caFile);
    m_url = url;
    m_connectTimeout = Bound(bounds.connectTimeoutSeconds, settings.connectTimeoutSeconds, true);
    m_lowSpeedBytes = Bound(bounds.lowSpeedBytesPerSecond, settings.lowSpeedBytesPerSecond, false);
    m_lowSpeedSeconds = Bound(bounds.lowSpeedSeconds, settings.lowSpeedSeconds, true);
    m_connectOnly = bounds.connectOnly;
    if (m_connectOnly) {
        curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, &CCurlTransport::ProgressCallback);
        curl_easy_setopt(handle, CURLOPT_XFERINFODATA, this);
    }
    LeaveLookupsBehind(handle);
    curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT, m_connectTimeout);
    curl_easy_setopt(handle, CURLOPT_LOW_SPEED_LIMIT, m_lowSpeedBytes);
    curl_easy_setopt(handle, CURLOPT_LOW_SPEED_TIME, m_lowSpeedSeconds);
    if (bounds.answerInMemory)
        curl_easy_setopt(handle, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(settings.maxAnswerBytes));
    curl_slist_free_all(m_connectTo);
    m_connectTo = nullptr;
    for (const std::string& entry : settings.connectTo) {
        curl_slist* grown = curl_slist_append(m_connectTo, entry.c_str());
        if (grown) m_connectTo = grown;
    }
    curl_easy_setopt(handle, CURLOPT_CONNECT_TO, m_connectTo);
}

void ApplyCurlTransferBounds(CURL* handle, long connectTimeoutMs, long lowSpeedBytesPerSecond, long lowSpeedSeconds)
{
    if (!handle) return;
    const CurlTransportSettings settings = GetCurlTransportSettings();
    const long capMs = settings.connectTimeoutSeconds > 0 ? settings.connectTimeoutSeconds * 1000 : 0;
    LeaveLookupsBehind(handle);
    curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS, Bound(connectTimeoutMs, capMs, true));
    curl_easy_setopt(handle, CURLOPT_LOW_SPEED_LIMIT,
                     Bound(lowSpeedBytesPerSecond, settings.lowSpeedBytesPerSecond, false));
    curl_easy_setopt(handle, CURLOPT_LOW_SPEED_TIME, Bound(lowSpeedSeconds, settings.lowSpeedSeconds, true));
}

void CCurlTransport::Detach(CURL* handle)
{
    ReleaseConnection(handle);
    if (handle) curl_easy_setopt(handle, CURLOPT_CONNECT_TO, static_cast<curl_slist*>(nullptr));
}

void ReleaseThreadTlsState()
{
    OPENSSL_thread_stop();
}

bool CCurlTransport::StopRequested() const
{
    return StopRequestedFor(t_outlivesClose, t_closedOnThisThread);
}

bool CCurlTransport::StopRequestedFor(bool outlivesClose, bool closedOnThread) const
{
    if (m_stopFlag && m_stopFlag->load()) return true;
    if (m_stopCheck && m_stopCheck()) return true;
    if (outlivesClose) return false;
    return closedOnThread || g_stopEpoch.load() != m_epoch;
}

int CCurlTransport::ProgressCallback(void* transport, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    return transport && static_cast<CCurlTransport*>(transport)->StopRequested() ? 1 : 0;
}

CURLcode CCurlTransport::Perform(CURL* handle)
{
    if (!handle) return CURLE_FAILED_INIT;
    ReleaseConnection(handle);
    m_epoch = g_stopEpoch.load();
    if (StopRequested()) {
        LogEnd(handle, CURLE_ABORTED_BY_CALLBACK);
        return CURLE_ABORTED_BY_CALLBACK;
    }
    const unsigned startEpoch = m_epoch;
    if (m_socketOpener) {
        curl_easy_setopt(handle, CURLOPT_OPENSOCKETFUNCTION, m_socketOpener);
        curl_easy_setopt(handle, CURLOPT_OPENSOCKETDATA, nullptr);
    }
    const CURLcode result = RunOnOwnMulti(handle);
    if (result == CURLE_ABORTED_BY_CALLBACK && g_stopEpoch.load() != startEpoch) t_closedOnThisThread = true;
    LogEnd(handle, result);
    return result;
}

CURLcode CCurlTransport::RunOnOwnMulti(CURL* handle)
{
    // A multi handle of its own lets every wait of the transfer (the name lookup, the
    // connection, its TLS, the answer) wake up to look at the stop; curl_easy_perform
    // would only look about once a second, and not at all where the owner wants no
    // progress calls.
    CURLM* multi = curl_multi_init();
    if (!multi) return curl_easy_perform(handle);
    if (curl_multi_add_handle(multi, handle) != CURLM_OK) {
        curl_multi_cleanup(multi);
        return curl_easy_perform(handle);
    }
    CURLcode result = CURLE_OK;
    {
        CRunningMulti running(multi);
        bool done = false;
        for (;;) {
            int active = 0;
            if (curl_multi_perform(multi, &active) != CURLM_OK) {
                result = CURLE_OUT_OF_MEMORY;
                break;
            }
            int left = 0;
            while (CURLMsg* message = curl_multi_info_read(multi, &left)) {
                if (message->msg == CURLMSG_DONE && message->easy_handle == handle) {
                    result = message->data.result;
                    done = true;
                }
            }
            if (done || active == 0) break;
            if (StopRequested()) {
                result = CURLE_ABORTED_BY_CALLBACK;
                break;
            }
            // StopRunningTransfers wakes this wait at once; the owner's flag is looked at
            // when it times out.
            curl_multi_poll(multi, nullptr, 0, kStopPollMs, nullptr);
        }
    }
    if (m_connectOnly && result == CURLE_OK) {
        // The connection belongs to the handle only while the handle is on this multi:
        // it stays there for the owner's own sends, until the next transfer or the end
        // of this object.
        m_connectionMulti = multi;
        m_connectionHandle = handle;
        return result;
    }
    // Removing the handle ends the transfer wherever it is; a name lookup under way is
    // left to finish on its own (CURLOPT_QUICK_EXIT) rather than waited for.
    curl_multi_remove_handle(multi, handle);
    curl_multi_cleanup(multi);
    return result;
}

void CCurlTransport::ReleaseConnection(CURL* handle)
{
    if (!m_connectionMulti) return;
    // The handle the caller still holds is alive; one that was freed has left the multi
    // by itself, and the multi's cleanup closes what is left of its connection.
    if (handle && handle == m_connectionHandle) curl_multi_remove_handle(m_connectionMulti, handle);
    curl_multi_cleanup(m_connectionMulti);
    m_connectionMulti = nullptr;
    m_connectionHandle = nullptr;
}

void CCurlTransport::LogEnd(CURL* handle, CURLcode result) const
{
    const std::string url = UrlForLog(m_url);
    if (result == CURLE_ABORTED_BY_CALLBACK) {
        LOG_INFO(FormatString("transfer of %s stopped by its owner or the launcher's close", url.c_str()));
        return;
    }
    if (result == CURLE_OPERATION_TIMEDOUT) {
        curl_off_t connected = 0;
        curl_easy_getinfo(handle, CURLINFO_APPCONNECT_TIME_T, &connected);
        curl_off_t tcp = 0;
        curl_easy_getinfo(handle, CURLINFO_CONNECT_TIME_T, &tcp);
        const bool secure = strncasecmp(m_url.c_str(), "https:", 6) == 0;
        if (tcp == 0 || (secure && connected == 0)) {
            LOG_ERROR(FormatString("transfer of %s failed: %s; no connection within %ld s", url.c_str(),
                                   HttpResult::Transfer(result).Text().c_str(), m_connectTimeout));
        } else {
            LOG_ERROR(FormatString("transfer of %s failed: %s; the server sent less than %ld bytes a second for "
                                   "%ld s, or the request's time limit ran out",
                                   url.c_str(), HttpResult::Transfer(result).Text().c_str(), m_lowSpeedBytes,
                                   m_lowSpeedSeconds));
        }
    } else if (result == CURLE_FILESIZE_EXCEEDED) {
        LOG_ERROR(FormatString("transfer of %s failed: the answer is larger than the %zu bytes the launcher reads",
                               url.c_str(), CurlAnswerLimit()));
    }
}
