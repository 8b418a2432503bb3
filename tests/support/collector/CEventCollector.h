#pragma once

#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "https/CTestHttpServer.h"

namespace testsupport {

// The event-log service on loopback: HTTPS on 127.0.0.1 (port 0) with a certificate
// that also names the log host, answering POSTs to "/log/collector/api/report". It
// checks each post as the service would (V-Sign is the Base64 SHA-256 of the body, the
// event-log headers are present in the order the launcher sends them) and answers as
// scripted: a status, or silence until it stops. A post whose V-Sign does not match
// its body is answered 400 whatever the script says.
class CEventCollector {
public:
    static constexpr int kSilence = 0; // a scripted answer that never comes

    struct Post {
        TestHttpRequest request;
        bool signatureValid = false;
        bool headersValid = false;
        std::string headerProblem;     // what was wrong with the headers, "" when they were right
        int answer = 0;                // the status answered, kSilence for none
        unsigned long long tickMs = 0; // GetTickCount64 when it arrived (the layer's clock)
    };

    // host: the name the certificate carries besides localhost (the log host).
    explicit CEventCollector(const std::string& host = "log.vexaorvane.com");
    ~CEventCollector();
    CEventCollector(const CEventCollector&) = delete;
    CEventCollector& operator=(const CEventCollector&) = delete;

    void Start();
    void Stop();

    // "https://127.0.0.1:PORT/log", the base an event reporter posts to.
    std::string BaseUrl() const;
    // A CURLOPT_CONNECT_TO entry that sends the log host's port 443 here.
    std::string ConnectTo() const;
    static const std::string& CaFile();

    // The answer to every post that no script covers (200 unless set).
    void SetDefaultAnswer(int status);
    // Answers for the next posts, in order, before the default answer.
    void Script(std::vector<int> answers);

    std::vector<Post> Posts() const;
    // Forgets the posts so far and every scripted answer, for a collector that serves one
    // test after another.
    void Reset();
    bool WaitForPosts(size_t count, int timeoutMs) const;

    // The V-Sign the service expects for body.
    static std::string Signature(const std::string& body);

private:
    TestHttpReply Handle(const TestHttpRequest& request);

    std::string m_host;
    std::unique_ptr<CTestHttpServer> m_server;
    mutable std::mutex m_lock;
    std::deque<int> m_script;
    int m_default = 200;
    std::vector<Post> m_posts;
};

} // namespace testsupport
