#pragma once
#include <curl/curl.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include "CNetTryHelp.h"
#include "http/CurlTransport.h"
#include "probes/FNetTryResult.h"

// One probe of one target on its own libcurl easy handle: common options, the class's
// own options, one transfer, its timings and the event. Made by a factory, used for one
// DoTry on the run's thread and destroyed right after it.
class CNetTryWorkerBase {
public:
    using ReportFn = std::function<void(std::string, FNetTryResult, int)>;

    CNetTryWorkerBase();
    virtual ~CNetTryWorkerBase();
    CNetTryWorkerBase(const CNetTryWorkerBase&) = delete;
    CNetTryWorkerBase& operator=(const CNetTryWorkerBase&) = delete;

    virtual std::string GetTypeName() const = 0;
    virtual int GetTypeId() const = 0;
    // The result of the worker's measurements and last code.
    virtual FNetTryResult MakeResult();

    // Runs the probe (one attempt; a failure pauses 1000 ms), reports it and returns it.
    FNetTryResult DoTry();
    // Sets the common options (connect timeout 5 s, abort below 1024 B/s for 6 s), then the class's.
    void InitCurl();
    // Reads the response code and, after a success, the timings and the address.
    void SetupTryResult(int code);

    // Fills a new worker from its target (the factories' shared part).
    void Setup(const FNetTryTarget& target, bool silent);
    // The diagnosis's stop flag (may be null): once set, the probe under way ends within
    // a tenth of a second, and so does the pause after a failure.
    void SetStopFlag(const std::atomic<bool>* stop);
    // The probes' own bounds: connect within 5 s, abort below 1024 B/s for 6 s.
    static CurlTransferBounds ProbeBounds();

    std::string m_address;
    std::string m_primaryIp;
    double m_totalMs = -1;
    double m_connectMs = -1;
    double m_nameLookupMs = -1;
    int m_responseCode = -1;
    int m_curlCode = CURLE_FAILED_INIT;
    bool m_silent = false;
    ReportFn m_report;

protected:
    virtual void SetupCurlOptions() = 0;
    virtual int NetTryWork();
    virtual void OnTryMeasured() {}
    // The rules of a probe given by host or URL: http and https only, a bare host taken
    // as http; connectOnly when the probe sets CURLOPT_CONNECT_ONLY.
    void ApplyConnectOnlyRules(bool connectOnly);

    CURL* m_curl = nullptr;
    CCurlTransport m_transport; // owns the lists m_curl points to
    const std::atomic<bool>* m_stop = nullptr;
};

// The worker for a target's type id (1 HTTP, 2 TCP, 3 UDP, 5 WebSocket, 6 download);
// null for any other id. Its report callback is ReportNetTryResult.
std::unique_ptr<CNetTryWorkerBase> CreateNetTryWorker(const FNetTryTarget& target, bool silent);
