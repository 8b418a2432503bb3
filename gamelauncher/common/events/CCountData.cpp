/*
 * Owns the process's event reporter. GetInstance creates one CCountData under a lock, and Init
 * gathers the device identity, a trace id, the unsent-event queue at LOG\log.db and a CEventSender
 * over the configured log bases. PostLogData_New turns an event into a record and sends it on the
 * caller's thread or a new one. Each extra thread is counted by ThreadStarted and ThreadEnded on
 * the sender, so ResetInstance can stop the sender and wait for those threads.
 */
#include "events/CCountData.h"
#include <mutex>
#include <vector>
#include "CProgramSettings.h"
#include "DigestUtil.h"
#include "Logger.h"
#include "PathUtil.h"
#include "StringUtil.h"
#include "events/AdAttribution.h"
#include "events/CEventSender.h"
#include "events/EventRecord.h"
#include "http/CurlTransport.h"
#include "identity/DeviceIdentity.h"
#include "registry/CRegistry.h"
#include "registry/Udid2.h"

namespace {

// The event-log service's base addresses, separated by ';' and offered in that order.
const char kLogBaseSetting[] = "event_log_base";
const char kDefaultLogBase[] = LAUNCHER_LOG_HOST_TEXT "/log";

std::mutex g_creationLock;
std::shared_ptr<CCountData> g_instance;
// Reporters that ResetInstance replaced while their threads still ran.
std::vector<std::shared_ptr<CCountData>> g_retired;

struct CPostJob {
    std::string record;
    std::shared_ptr<CEventSender> sender;
};

std::wstring GameCode()
{
    return Utf8ToWString(LAUNCHER_GAME_CODE_TEXT);
}

std::vector<std::wstring> LogBases()
{
    std::vector<std::wstring> bases;
    std::string list = CProgramSettings::Instance().Get(kLogBaseSetting, kDefaultLogBase);
    size_t start = 0;
    // Splits on ';', trims spaces at both ends and trailing '/', and drops empty parts: "a/log/ ;
    // b" gives "a/log" and "b", and "a;;b" gives two bases.
    while (start <= list.size()) {
        size_t end = list.find(';', start);
        if (end == std::string::npos) end = list.size();
        std::string base = list.substr(start, end - start);
        while (!base.empty() && (base.back() == ' ' || base.back() == '/')) base.pop_back();
        while (!base.empty() && base.front() == ' ') base.erase(0, 1);
        if (!base.empty()) bases.push_back(Utf8ToWString(base));
        start = end + 1;
    }
    return bases;
}

int64_t UnixMilliseconds()
{
    FILETIME now = {};
    GetSystemTimeAsFileTime(&now);
    int64_t ticks = (static_cast<int64_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
    // 100-ns ticks since 1601, less those up to 1970, divided by 10 000 ticks per millisecond.
    return (ticks - 116444736000000000LL) / 10000;
}

} // namespace

CCountData* CCountData::GetInstance()
{
    std::lock_guard<std::mutex> lock(g_creationLock);
    if (!g_instance) {
        auto instance = std::make_shared<CCountData>();
        instance->Init();
        g_instance = instance;
    }
    return g_instance.get();
}

void CCountData::ResetInstance(DWORD timeoutMs)
{
    std::shared_ptr<CCountData> ending;
    {
        std::lock_guard<std::mutex> lock(g_creationLock);
        // Swapped out under the lock, so a later GetInstance builds a new reporter while this one
        // shuts down outside the lock.
        ending.swap(g_instance);
    }
    if (!ending) return;
    if (ending->m_sender) ending->m_sender->Stop();
    if (ending->WaitForThreads(timeoutMs)) return;
    // A thread that still posts finds it whole: it goes at the exit.
    std::lock_guard<std::mutex> lock(g_creationLock);
    g_retired.push_back(std::move(ending));
}

CCountData::CCountData() = default;

CCountData::~CCountData()
{
    if (m_sender) m_sender->Stop();
    if (m_traceIdMapping) CloseHandle(m_traceIdMapping);
}

void CCountData::Init()
{
    m_systemUuid = GetSystemUuid();
    m_macAddress = GetMacAddress();
    m_cpuId = GetCpuId();
    m_baseBoardSerial = GetBaseBoardSerial();
    std::wstring key = L"SOFTWARE\\" + GameCode();
    DWORD type = 0;
    if (CRegistry().ReadString(key, L"downloader_key", m_downloaderKey, &type) != ERROR_SUCCESS)
        m_downloaderKey.clear();
    m_traceId = CreateGuidString();
    m_traceIdMapping =
        CreateSharedTextMapping(Utf8ToWString(m_traceId), FormatWString(L"GAME_LAUNCHER_TRACEID_%s",
                                                                        Utf8ToWString(LAUNCHER_GAME_ID_TEXT).c_str()));
    m_udid2 = GetOrCreateUdid2(L"SOFTWARE\\VEXAORVANE");
    // udid is the MD5 hex of board serial, CPU id, MAC and system UUID run together in UTF-8, so
    // it repeats across runs while those values stay the same.
    Md5Hex(WStringToUtf8(m_baseBoardSerial + m_cpuId + m_macAddress + m_systemUuid), m_udid);
    m_osVersion = GetOsVersion();
    m_launcherVersion = GetFileVersionString(GetModulePath());

    std::wstring folder = GetDocumentsSubDir(FormatWString(L"\\%s\\", GameCode().c_str()).c_str()) + L"LOG\\";
    CreateDirectoryTree(folder);
    auto queue = std::make_shared<CFailedLogQueue>();
    bool open = queue->Open(folder + L"log.db");
    m_sender = std::make_shared<CEventSender>(LogBases(), queue);
    // A queue that failed to open still gets a sender, but no retry thread is started.
    if (!open) return;

    // The thread gets its own heap copy of the shared pointer, so the sender lives while the
    // thread runs. ThreadStarted precedes CreateThread so a waiter cannot miss the thread, and a
    // failed start undoes both.
    auto* sender = new std::shared_ptr<CEventSender>(m_sender);
    m_sender->ThreadStarted();
    HANDLE thread = CreateThread(nullptr, 0, &CCountData::RetryFailedLogThread, sender, 0, nullptr);
    if (thread) {
        CloseHandle(thread);
    } else {
        m_sender->ThreadEnded();
        delete sender;
        LOG_ERROR(FormatString("the unsent-event retry thread did not start (error %u)", GetLastError()));
    }
}

LogDataItem CCountData::MakeRecord(const std::wstring& eventId, const std::wstring& pageName,
                                   const std::string& jsonParams) const
{
    LogDataItem record;
    record.event_id = WStringToUtf8(eventId);
    record.base_board_serial = WStringToUtf8(m_baseBoardSerial);
    record.cpu_serial = WStringToUtf8(m_cpuId);
    record.game_id = LAUNCHER_GAME_ID_TEXT;
    record.bd_id = WStringToUtf8(m_downloaderKey);
    record.mac_id = WStringToUtf8(m_macAddress);
    record.system_uuid = WStringToUtf8(m_systemUuid);
    record.launcher_version = WStringToUtf8(m_launcherVersion);
    record.page_name = WStringToUtf8(pageName);
    record.ts = UnixMilliseconds();
    SYSTEMTIME local = {};
    GetLocalTime(&local);
    record.log_time = FormatLogTime(local);
    record.udid = m_udid;
    record.udid2 = WStringToUtf8(m_udid2);
    record.pf_ver = WStringToUtf8(m_osVersion);
    // Every record has level 2 and type PRODUCT, a new log_id, ts in UTC milliseconds and log_time
    // from local time.
    record.level = 2;
    record.log_id = CreateGuidString();
    record.trace_id = m_traceId;
    record.extensions = jsonParams;
    record.log_type = "PRODUCT";
    record.ad_info = "";
    record.media_click_id = GetMediaClickId();
    return record;
}

bool CCountData::PostLogData_New(bool async, std::wstring eventId, std::wstring pageName, std::string jsonParams)
{
    CLogger::GetInstance().WriteW(2, LAUNCHER_SOURCE_FILE, __LINE__, "CCountData::PostLogData_New", eventId);
    if (!m_sender) return false;
    std::string text = BuildLogDataJson(MakeRecord(eventId, pageName, jsonParams));
    if (!async) return m_sender->SendOrQueue(text);

    // The job holds its own sender pointer, so the thread keeps the sender alive even if the
    // reporter is reset meanwhile.
    auto* job = new CPostJob{std::move(text), m_sender};
    m_sender->ThreadStarted();
    HANDLE thread = CreateThread(nullptr, 0, &CCountData::PostLogDataThread, job, 0, nullptr);
    if (thread) {
        CloseHandle(thread);
        return true;
    }
    // No thread to send it: keep the record for the retry rather than block the caller.
    m_sender->ThreadEnded();
    LOG_ERROR(FormatString("no thread for the event post (error %u); the record is queued", GetLastError()));
    bool queued = m_sender->Queue().Insert(job->record);
    delete job;
    return queued;
}

DWORD WINAPI CCountData::PostLogDataThread(LPVOID parameter)
{
    std::unique_ptr<CPostJob> job(static_cast<CPostJob*>(parameter));
    // Moves the sender and record out and frees the job at once, leaving the locals as their only
    // owners.
    std::shared_ptr<CEventSender> sender = std::move(job->sender);
    std::string record = std::move(job->record);
    job.reset();
    DWORD result = 0;
    try {
        result = sender->SendOrQueue(record) ? 1 : 0;
    } catch (const std::exception& e) {
        LOG_ERROR(std::string("event post thread failed: ") + e.what());
    } catch (...) {
        LOG_ERROR("event post thread failed");
    }
    ReleaseThreadTlsState();
    // ThreadEnded comes after the thread's cleanup, so a waiter sees the count drop only when
    // nothing else of the thread runs; the local pointer keeps the sender alive until the return.
    sender->ThreadEnded();
    return result;
}

bool CCountData::WaitForThreads(DWORD timeoutMs)
{
    // No sender means no threads to wait for, so the answer is true.
    return !m_sender || m_sender->WaitForThreads(timeoutMs);
}
