/*
 * Serves the report route on a loopback test HTTPS server and records every request in the order
 * it arrived. Each record notes whether the signature matched the body and whether the headers
 * were right. The answer comes from a queue of scripted answers and then from the default; an
 * invalid signature always gets 400, and kSilence gets no answer. The server thread calls Handle,
 * and test threads read posts and set answers, so that shared state is held under m_lock.
 */
#include "collector/CEventCollector.h"

#include <Win32.h>
#include <openssl/evp.h>
#include <openssl/sha.h>
#include <strings.h>

#include <chrono>
#include <thread>

namespace testsupport {

namespace {

const char kReportPath[] = "/log/collector/api/report";

// The event-log headers with their values, in the order the launcher sends them
// (its header map orders names).
const std::pair<const char*, const char*> kExpectedHeaders[] = {
    {"Content-Type", "application/json"},
    {"V-App-Id", "V-VEXA-ORVANE"},
    {"V-Sign", nullptr},
    {"V-Topic-Id", "vexa-orvane-event-log"},
};

// Returns the first problem found as text, or "" when the headers are right. Each expected header
// must appear exactly once, matched without regard to case. Its value must match when one is
// given, and their positions must not decrease in table order. Example: V-Sign at index 3 with
// V-App-Id at index 5 gives "V-Sign comes too early".
std::string CheckHeaders(const TestHttpRequest& request)
{
    size_t last = 0;
    bool first = true;
    for (const auto& expected : kExpectedHeaders) {
        size_t at = 0, count = 0;
        for (size_t i = 0; i < request.headers.size(); ++i) {
            if (strcasecmp(request.headers[i].first.c_str(), expected.first) != 0) continue;
            // Records where the first copy is; the count catches any duplicates.
            if (!count++) at = i;
        }
        if (count != 1) return std::string(expected.first) + " sent " + std::to_string(count) + " times";
        // A null expected value checks only presence and position; the signature is checked
        // separately.
        if (expected.second && request.headers[at].second != expected.second)
            return std::string(expected.first) + " is \"" + request.headers[at].second + "\"";
        if (!first && at < last) return std::string(expected.first) + " comes too early";
        last = at;
        first = false;
    }
    // User-Agent is checked for its value only, not its position.
    if (request.Header("User-Agent") != "vexa/1.0.0 (Windows; PC)")
        return "User-Agent is \"" + request.Header("User-Agent") + "\"";
    return "";
}

} // namespace

CEventCollector::CEventCollector(const std::string& host) : m_host(host) {}

CEventCollector::~CEventCollector()
{
    // Does nothing if Start was never called.
    Stop();
}

void CEventCollector::Start()
{
    CTestHttpServer::Options options;
    options.hostNames.push_back(m_host);
    m_server.reset(new CTestHttpServer(options));
    // The handler captures this, so the server must stop before the collector is destroyed; the
    // destructor's Stop ensures that.
    m_server->Route(kReportPath, [this](const TestHttpRequest& request) { return Handle(request); });
    m_server->Start();
}

void CEventCollector::Stop()
{
    if (m_server) m_server->Stop();
}

std::string CEventCollector::BaseUrl() const
{
    // BaseUrl, and ConnectTo below, need Start to have been called first.
    return m_server->Url("/log");
}

std::string CEventCollector::ConnectTo() const
{
    return m_server->ConnectTo(m_host, 443);
}

const std::string& CEventCollector::CaFile()
{
    return CTestHttpServer::CaFile();
}

void CEventCollector::SetDefaultAnswer(int status)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_default = status;
}

void CEventCollector::Script(std::vector<int> answers)
{
    std::lock_guard<std::mutex> lock(m_lock);
    // Appends to answers still queued instead of replacing them.
    m_script.insert(m_script.end(), answers.begin(), answers.end());
}

std::vector<CEventCollector::Post> CEventCollector::Posts() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_posts;
}

void CEventCollector::Reset()
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_posts.clear();
    m_script.clear();
    // The default answer goes back to 200 along with the posts and the script.
    m_default = 200;
}

bool CEventCollector::WaitForPosts(size_t count, int timeoutMs) const
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (true) {
        {
            std::lock_guard<std::mutex> lock(m_lock);
            // Checks every 10 ms under the lock until enough posts arrive or the deadline passes.
            if (m_posts.size() >= count) return true;
        }
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

std::string CEventCollector::Signature(const std::string& body)
{
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(body.data()), body.size(), digest);
    // Base64 of 32 bytes takes 4 × 11 = 44 characters, plus a NUL that EVP_EncodeBlock writes.
    unsigned char text[4 * ((SHA256_DIGEST_LENGTH + 2) / 3) + 1] = {};
    EVP_EncodeBlock(text, digest, SHA256_DIGEST_LENGTH);
    return reinterpret_cast<const char*>(text);
}

TestHttpReply CEventCollector::Handle(const TestHttpRequest& request)
{
    Post post;
    post.request = request;
    // Only a POST whose V-Sign equals the Base64 SHA-256 of its body counts as signed.
    post.signatureValid = request.method == "POST" && request.Header("V-Sign") == Signature(request.body);
    post.headerProblem = CheckHeaders(request);
    post.headersValid = post.headerProblem.empty();
    // The time comes from the layer's clock, so a fixed clock gives predictable arrival times.
    post.tickMs = GetTickCount64();
    std::lock_guard<std::mutex> lock(m_lock);
    int answer = m_default;
    if (!m_script.empty()) {
        answer = m_script.front();
        // A scripted answer is used up even when an invalid signature overrides it with 400.
        m_script.pop_front();
    }
    if (!post.signatureValid) answer = 400;
    post.answer = answer;
    m_posts.push_back(post);
    if (answer == kSilence) {
        TestHttpReply silence;
        // kSilence (0) yields a reply with delayMs -1 instead of a status.
        silence.delayMs = -1;
        return silence;
    }
    // Any 400, including a scripted one, carries the "bad signature" body.
    return TextReply(answer, answer == 400 ? "bad signature" : "{}", "application/json");
}

} // namespace testsupport
