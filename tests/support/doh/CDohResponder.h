#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "https/CTestHttpServer.h"

namespace testsupport {

// A DNS-over-HTTPS responder on loopback (wire format, GET with "?dns=" or POST
// of application/dns-message, over TLS with the trusted test CA). It answers A
// and AAAA questions for the names it is given, NXDOMAIN for every other name,
// and records each question. It never asks another server anything.
class CDohResponder {
public:
    struct Query {
        std::string name;   // lower case, without the final dot
        int type = 0;       // 1 A, 28 AAAA
        std::string method; // "GET" or "POST"
    };

    CDohResponder();
    ~CDohResponder();
    CDohResponder(const CDohResponder&) = delete;
    CDohResponder& operator=(const CDohResponder&) = delete;

    // Starts the server on port 0; throws std::runtime_error when it cannot.
    void Start();
    void Stop();
    // "https://127.0.0.1:PORT/dns-query".
    std::string Url() const;
    // Answers name with address: dotted IPv4 gives an A record, IPv6 text an AAAA record.
    void AddAddress(const std::string& name, const std::string& address);
    // The questions received so far, in order.
    std::vector<Query> Queries() const;
    // Questions for one name.
    size_t QueryCount(const std::string& name) const;

private:
    // The answer to one DNS message; empty when it cannot be read.
    std::string Answer(const std::string& message, const std::string& method);

    std::unique_ptr<CTestHttpServer> m_server;
    mutable std::mutex m_lock;
    std::map<std::string, std::vector<std::string>> m_records; // name -> raw A/AAAA data
    std::vector<Query> m_queries;
};

} // namespace testsupport
