#pragma once

#include <curl/curl.h>

#include <atomic>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

// Transport rules that every HTTPS user of the launcher shares, so that one place
// decides whom the launcher trusts. Certificate and host-name verification are always
// on; by default the trusted CAs are the system's bundle.
struct CurlTransportSettings {
    std::string caFile;                 // a PEM bundle to trust instead of the system's; "" for the system's
    std::vector<std::string> connectTo; // CURLOPT_CONNECT_TO entries ("host:port:addr:port")
    bool verbose = false;               // libcurl's trace (URLs and headers) on the standard error
    // Bounds of every transfer, so that none waits for ever on a server. A connection
    // that is not set up (TLS included) within connectTimeoutSeconds ends; a transfer
    // whose own figure is longer, or that names none, gets this one.
    long connectTimeoutSeconds = 15;
    // A transfer that stays below lowSpeedBytesPerSecond for lowSpeedSeconds ends (also
    // while it waits for the answer's head). The time is the most any transfer may stall;
    // the rate applies where a transfer names none of its own. A real line, however
    // slow, moves more than 16 bytes in any second; a server that drips a byte a
    // second, or none, is cut after half a minute.
    long lowSpeedSeconds = 30;
    long lowSpeedBytesPerSecond = 16;
    // The most that is read of a service's answer held in memory (JSON, text); larger
    // answers end the transfer with CURLE_WRITE_ERROR. Files are not bounded so.
    size_t maxAnswerBytes = 8u << 20;
};

// Replaces the process-wide settings; handles set up afterwards use them. Any thread.
void SetCurlTransportSettings(const CurlTransportSettings& settings);
// A copy of the process-wide settings. Any thread.
CurlTransportSettings GetCurlTransportSettings();

// The rules themselves, the one place that decides whom a transfer trusts: certificate and
// host-name verification on, for the server and for any DNS-over-HTTPS server the handle
// uses; caFile ("" for the system's bundle) as the trusted CAs, which DNS-over-HTTPS
// lookups inherit; http and https only; and a request that starts on https is never
// redirected to anything but https. Returns the first option libcurl refused, or CURLE_OK.
CURLcode ApplyCurlTransportRules(CURL* handle, const std::string& url, const std::string& caFile);

// Frees what the TLS library keeps for the calling thread (its error queue, its random
// generator). A counted thread calls it as its last step before it reports its end, so
// that nothing of it is left when the process ends right after the count reaches zero;
// a later transfer on the same thread simply sets that state up again. Any thread.
void ReleaseThreadTlsState();

// The most that is read of an answer held in memory (maxAnswerBytes of the settings).
size_t CurlAnswerLimit();

// Ends every transfer that runs at this moment (at once, whatever it waits for: the
// name lookup, the connection, the answer), as the launcher does when it closes; a thread whose transfer it ended gets no further
// transfer (its retries end at once). Other transfers started afterwards are not
// affected, so the last event of a run is still sent. Any thread.
void StopRunningTransfers();

// While an object of this class lives, transfers of its thread are not ended by
// StopRunningTransfers: the event posts, which the shutdown waits for (bounded) so
// that what the run reported still arrives. Their own bounds and stops still hold.
class CTransfersOutliveClose {
public:
    CTransfersOutliveClose();
    ~CTransfersOutliveClose();
    CTransfersOutliveClose(const CTransfersOutliveClose&) = delete;
    CTransfersOutliveClose& operator=(const CTransfersOutliveClose&) = delete;

private:
    bool m_previous;
};

// The bounds of a transfer that its owner drives on a multi handle of its own (the
// download library's): a connect time-out of connectTimeoutMs and a low-speed abort below
// lowSpeedBytesPerSecond for lowSpeedSeconds, each time capped by the process-wide
// settings as CCurlTransport::Apply caps them; and, as Apply does, a name lookup that
// hangs is left behind rather than waited for when the transfer is removed. Any thread.
void ApplyCurlTransferBounds(CURL* handle, long connectTimeoutMs, long lowSpeedBytesPerSecond, long lowSpeedSeconds);

// A transfer's own figures; 0 leaves a figure to the process-wide settings, which also
// cap the waits (see CurlTransportSettings).
struct CurlTransferBounds {
    long connectTimeoutSeconds = 0;
    long lowSpeedBytesPerSecond = 0;
    long lowSpeedSeconds = 0;
    // The answer is held in memory: it is refused beyond CurlAnswerLimit.
    bool answerInMemory = false;
    // CURLOPT_CONNECT_ONLY: the connection outlives the transfer for the owner's own
    // sends (curl_easy_send, curl_easy_recv), until the next transfer on the handle or
    // the end of the transport.
    bool connectOnly = false;
};

// Applies the shared rules to one easy handle and owns the option lists that the
// handle points to, so it must outlive every transfer on that handle.
class CCurlTransport {
public:
    CCurlTransport() = default;
    ~CCurlTransport();
    CCurlTransport(const CCurlTransport&) = delete;
    CCurlTransport& operator=(const CCurlTransport&) = delete;

    // Verification on, the CA source, the host mapping, http and https only, and
    // redirects that never leave https once the request started on it; and the
    // transfer's bounds: its connect time-out and low-speed abort.
    void Apply(CURL* handle, const std::string& url, const CurlTransferBounds& bounds = CurlTransferBounds());
    // Takes the owned lists, and a connect-only transfer's connection, off a handle that
    // lives on after this object.
    void Detach(CURL* handle);
    // Whether the process-wide settings ask for libcurl's trace.
    static bool Verbose();

    // The owner's stop: a flag (may be null) and a check (may be empty), asked by
    // Perform and by the owner's progress callback; either ends the transfer with
    // CURLE_ABORTED_BY_CALLBACK. Set before Perform; kept for later transfers.
    void SetStopFlag(const std::atomic<bool>* stop) { m_stopFlag = stop; }
    void SetStopCheck(std::function<bool()> check) { m_stopCheck = std::move(check); }
    // The owner's own CURLOPT_OPENSOCKETFUNCTION (a datagram socket for a connect-only
    // transfer, say), called with no data of its own; set before Perform.
    void SetSocketOpener(curl_opensocket_callback opener) { m_socketOpener = opener; }
    // The owner's stop, or StopRunningTransfers since this object's transfer began.
    bool StopRequested() const;

    // curl_easy_perform of handle, but on a multi handle of this transfer's own, so that
    // a stop ends it in every phase (name lookup, connect, TLS, waiting for the answer,
    // body): the launcher's close at once, the owner's flag or check within a tenth of a
    // second. A transfer that ends by a bound (a time-out, the answer's size) or a stop
    // writes one line that names its address and the cause; other failures are left to
    // the owner's line. Blocks.
    CURLcode Perform(CURL* handle);

    // libcurl's progress callback on this object (XFERINFODATA): nonzero on a stop. For
    // handles whose owner has no progress callback of its own.
    static int ProgressCallback(void* transport, curl_off_t, curl_off_t, curl_off_t, curl_off_t);

private:
    void LogEnd(CURL* handle, CURLcode result) const;
    // StopRequested as the thread that runs the transfer sees it, asked from another one.
    bool StopRequestedFor(bool outlivesClose, bool closedOnThread) const;
    // Runs the transfer on a multi handle of its own until it ends or is stopped.
    CURLcode RunOnOwnMulti(CURL* handle);
    // Ends a connect-only transfer's kept connection; handle is the caller's, if any.
    void ReleaseConnection(CURL* handle);

    curl_slist* m_connectTo = nullptr;
    const std::atomic<bool>* m_stopFlag = nullptr;
    std::function<bool()> m_stopCheck;
    unsigned m_epoch = 0; // StopRunningTransfers' count when the transfer began
    std::string m_url;    // the address of the last Apply, for the log
    long m_connectTimeout = 0;
    long m_lowSpeedBytes = 0;
    long m_lowSpeedSeconds = 0;
    bool m_connectOnly = false;
    curl_opensocket_callback m_socketOpener = nullptr;
    // A connect-only transfer's multi handle, kept with its handle on it: libcurl finds
    // the connection for curl_easy_send only while the handle is on its multi.
    CURLM* m_connectionMulti = nullptr;
    CURL* m_connectionHandle = nullptr;
};
