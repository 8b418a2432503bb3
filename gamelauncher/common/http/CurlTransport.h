#pragma once

#include <curl/curl.h>

#include <string>
#include <vector>

// Transport rules that every HTTPS user of the launcher shares, so that one place
// decides whom the launcher trusts. Certificate and host-name verification are always
// on; by default the trusted CAs are the system's bundle.
struct CurlTransportSettings {
    std::string caFile;                 // a PEM bundle to trust instead of the system's; "" for the system's
    std::vector<std::string> connectTo; // CURLOPT_CONNECT_TO entries ("host:port:addr:port")
    bool verbose = false;               // libcurl's trace (URLs and headers) on the standard error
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

// Applies the shared rules to one easy handle and owns the option lists that the
// handle points to, so it must outlive every transfer on that handle.
class CCurlTransport {
public:
    CCurlTransport() = default;
    ~CCurlTransport();
    CCurlTransport(const CCurlTransport&) = delete;
    CCurlTransport& operator=(const CCurlTransport&) = delete;

    // Verification on, the CA source, the host mapping, http and https only, and
    // redirects that never leave https once the request started on it.
    void Apply(CURL* handle, const std::string& url);
    // Takes the owned lists off a handle that lives on after this object.
    void Detach(CURL* handle);
    // Whether the process-wide settings ask for libcurl's trace.
    static bool Verbose();

private:
    curl_slist* m_connectTo = nullptr;
};
