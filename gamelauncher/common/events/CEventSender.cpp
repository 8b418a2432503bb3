#include "events/CEventSender.h"
#include <chrono>
#include <exception>
#include "DigestUtil.h"
#include "Logger.h"
#include "StringUtil.h"
#include "http/CurlTransport.h"
#include "http/HttpPost.h"

namespace {
const int kPostTimeoutSeconds = 5;
const char kReportPath[] = "/collector/api/report";
}

CEventSender::CEventSender(std::vector<std::wstring> bases, std::shared_ptr<CFailedLogQueue> queue)
    : m_bases(std::move(bases)), m_queue(std::move(queue))
{
}

bool CEventSender::Offer(const std::string& text, int timeoutSeconds) const
{
    // What the run reported still goes out during the close; the shutdown's wait for
    // the posts is bounded, and so is each post.
    CTransfersOutliveClose outlive;
    for (const std::wstring& base : m_bases) {
        std::string url = WStringToUtf8(base) + kReportPath;
        // The collector speaks this signature, but it is a hash of the body with no key:
        // it shows damage in transit and authenticates nothing.
        std::string signature = Sha256Base64(text);
        try {
            HttpResponse response =
                HttpPost(url, "application/json", text, MakeEventLogHeaders(Utf8ToWString(signature)), timeoutSeconds);
            if (response.code == 200) return true;
            LOG_ERROR(FormatString("event post to %s not accepted: code %d", url.c_str(), response.code));
        } catch (const std::exception& e) {
            LOG_ERROR(FormatString("event post to %s not made: %s", url.c_str(), e.what()));
        }
    }
    return false;
}

bool CEventSender::SendOrQueue(const std::string& text) const
{
    if (Offer(text, kPostTimeoutSeconds)) return true;
    if (!m_queue->IsOpen()) {
        LOG_ERROR("event record lost: not accepted and there is no unsent-event database");
        return false;
    }
    // A failed insert (full disk, locked file) loses the record; the queue logs nothing more.
    if (!m_queue->Insert(text)) LOG_ERROR("event record lost: the unsent-event queue refused it");
    return true;
}

void CEventSender::ThreadStarted()
{
    std::lock_guard<std::mutex> lock(m_threadLock);
    ++m_threads;
}

void CEventSender::ThreadEnded()
{
    std::lock_guard<std::mutex> lock(m_threadLock);
    --m_threads;
    m_threadsChanged.notify_all();
}

bool CEventSender::WaitForThreads(DWORD timeoutMs)
{
    std::unique_lock<std::mutex> lock(m_threadLock);
    return m_threadsChanged.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return m_threads == 0; });
}
