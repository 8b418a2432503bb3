/*
 * Holds what every probe shares: the libcurl handle, the transport rules, the timings read after a
 * transfer and the final report, plus the factory that picks a subclass by type id. DoTry drives a
 * fixed order. InitCurl sets the common options and then the class's own, NetTryWork transfers,
 * SetupTryResult reads the timings, and MakeResult builds the result that the report callback set
 * by Setup receives. Subclasses override SetupCurlOptions, and some override NetTryWork or
 * OnTryMeasured.
 */
#include "probes/CNetTryWorkerBase.h"

#include "Logger.h"
#include "Win32.h"
#include "probes/CDownloadNetTryWorker.h"
#include "probes/CHttpNetTryWorker.h"
#include "probes/CTcpNetTryWorker.h"
#include "probes/CUdpNetTryWorker.h"
#include "probes/CWebsocketNetTryWorker.h"
#include "probes/NetTryResult.h"

namespace {

constexpr int kAttemptLimit = 1;

} // namespace

CNetTryWorkerBase::CNetTryWorkerBase()
{
    curl_global_init(CURL_GLOBAL_DEFAULT);
    // m_curl stays null if curl_easy_init fails. Each later step checks for that: NetTryWork
    // returns CURLE_FAILED_INIT, and the others return early.
    m_curl = curl_easy_init();
}

CNetTryWorkerBase::~CNetTryWorkerBase()
{
    if (m_curl) curl_easy_cleanup(m_curl);
}

void CNetTryWorkerBase::Setup(const FNetTryTarget& target, bool silent)
{
    m_address = target.address;
    m_report = ReportNetTryResult;
    m_silent = silent;
}

void CNetTryWorkerBase::SetStopFlag(const std::atomic<bool>* stop)
{
    m_stop = stop;
    // The transport gets the same flag so a running transfer ends on the stop, while DoTry's own
    // pause reads m_stop.
    m_transport.SetStopFlag(stop);
}

CurlTransferBounds CNetTryWorkerBase::ProbeBounds()
{
    CurlTransferBounds bounds;
    bounds.connectTimeoutSeconds = 5;
    bounds.lowSpeedBytesPerSecond = 1024;
    bounds.lowSpeedSeconds = 6;
    return bounds;
}

void CNetTryWorkerBase::InitCurl()
{
    if (!m_curl) {
        LOG_INFO_W(L"拨测类成员未初始化！");
        return;
    }
    curl_easy_setopt(m_curl, CURLOPT_NOSIGNAL, 1L);
    // The connect time-out and the low-speed abort (ProbeBounds) come with the transport
    // rules that each class applies.
    SetupCurlOptions();
}

void CNetTryWorkerBase::ApplyConnectOnlyRules(bool connectOnly)
{
    CurlTransferBounds bounds = ProbeBounds();
    bounds.connectOnly = connectOnly;
    // DEFAULT_PROTOCOL is set after the transport rules, so an address without a scheme, such as
    // "host:80", is tried as http.
    m_transport.Apply(m_curl, m_address, bounds);
    curl_easy_setopt(m_curl, CURLOPT_DEFAULT_PROTOCOL, "http");
}

int CNetTryWorkerBase::NetTryWork()
{
    if (!m_curl) {
        LOG_INFO_W(L"拨测类成员为空指针！");
        return CURLE_FAILED_INIT;
    }
    return m_transport.Perform(m_curl);
}

void CNetTryWorkerBase::SetupTryResult(int code)
{
    if (!m_curl) {
        LOG_INFO_W(L"拨测类成员为空指针！");
        return;
    }
    long response = 0;
    // The response code is read even after a failure, so the result still carries whatever code
    // libcurl recorded.
    curl_easy_getinfo(m_curl, CURLINFO_RESPONSE_CODE, &response);
    m_responseCode = static_cast<int>(response);
    // Timings and the address are read only after a success. On failure they keep their defaults
    // of -1 and empty, and OnTryMeasured is not called.
    if (code != 0) return;
    double seconds = 0;
    if (curl_easy_getinfo(m_curl, CURLINFO_CONNECT_TIME, &seconds) == CURLE_OK) m_connectMs = seconds * 1000;
    if (curl_easy_getinfo(m_curl, CURLINFO_NAMELOOKUP_TIME, &seconds) == CURLE_OK) m_nameLookupMs = seconds * 1000;
    if (curl_easy_getinfo(m_curl, CURLINFO_TOTAL_TIME, &seconds) == CURLE_OK) m_totalMs = seconds * 1000;
    char* ip = nullptr;
    if (curl_easy_getinfo(m_curl, CURLINFO_PRIMARY_IP, &ip) == CURLE_OK && ip) m_primaryIp = ip;
    OnTryMeasured();
}

FNetTryResult CNetTryWorkerBase::MakeResult()
{
    FNetTryResult result;
    result.ip = m_primaryIp;
    result.total_cost = m_totalMs;
    result.protocol = GetTypeId();
    result.protocol_str = GetTypeName();
    // Connect time includes name lookup, so the lookup is subtracted. Connect 120 ms and lookup 20
    // ms give connect_cost 100 and ping_cost 120. After a failure both are -1, so connect_cost is
    // 0.
    result.connect_cost = m_connectMs - m_nameLookupMs;
    result.ping_cost = m_connectMs;
    result.dns_cost = m_nameLookupMs;
    result.url = m_address.empty() ? std::string() : GetUrlHost(m_address);
    result.error_msg = curl_easy_strerror(static_cast<CURLcode>(m_curlCode));
    result.result = m_curlCode == 0 ? 1 : 0;
    result.status_code = m_responseCode;
    return result;
}

FNetTryResult CNetTryWorkerBase::DoTry()
{
    InitCurl();
    FNetTryResult result;
    // With kAttemptLimit 1 the body runs once. After a failure the pause is (1 << 0) * 1000 = 1000
    // ms, taken in 50 ms sleeps and cut short once the stop flag is set. The error is then
    // reported.
    for (int attempt = 0; attempt < kAttemptLimit; ++attempt) {
        const int code = NetTryWork();
        m_curlCode = code;
        SetupTryResult(code);
        result = MakeResult();
        if (code == 0) {
            if (m_report) m_report(GetTypeName(), result, -1);
            return result;
        }
        // The pause ends early on the stop, in slices, like the transfer itself.
        for (unsigned waited = 0; waited < (1u << attempt) * 1000u && !(m_stop && m_stop->load()); waited += 50)
            Sleep(50);
    }
    // The failure result has status_code overwritten with the libcurl code instead of the HTTP
    // code. Its report name gets the suffix "_Error", e.g. "tcp_Error".
    result.result = 0;
    result.status_code = m_curlCode;
    result.error_msg = curl_easy_strerror(static_cast<CURLcode>(m_curlCode));
    if (m_report) m_report(GetTypeName() + "_Error", result, -1);
    return result;
}

std::unique_ptr<CNetTryWorkerBase> CreateNetTryWorker(const FNetTryTarget& target, bool silent)
{
    // Id 4, and any other id not listed, gives null, so callers must check before calling DoTry.
    switch (target.protocol) {
    case 1:
        return CHttpNetTryWorker::Create(target, silent);
    case 2:
        return CTcpNetTryWorker::Create(target, silent);
    case 3:
        return CUdpNetTryWorker::Create(target, silent);
    case 5:
        return CWebsocketNetTryWorker::Create(target, silent);
    case 6:
        return CDownloadNetTryWorker::Create(target, silent);
    default:
        return nullptr;
    }
}
