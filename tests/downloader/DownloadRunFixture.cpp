/*
 * Runs real downloads against a loopback HTTPS server inside a sandbox. SetUp starts the server
 * and a downloader that trusts the server's CA and collects its log lines under a mutex. Tests
 * route content with Serve, run Start and then Wait (or Download for both), and afterwards inspect
 * the recorded requests, the logs and the progress. The downloader calls its callbacks from its
 * own threads, so progress is kept in atomics and log text is read only through the locking
 * accessors.
 */
#include "DownloadRunFixture.h"

#include <chrono>
#include <thread>

using namespace DOWNLOADER;
using testsupport::CTestHttpServer;
using testsupport::TestHttpReply;
using testsupport::TestHttpRequest;

void DownloadRunTest::SetUp()
{
    DownloaderSandbox::SetUp();
    m_server.reset(new CTestHttpServer());
    m_server->Start();
    m_downloader.reset(new Downloader());
    m_downloader->setCAPath(CTestHttpServer::CaFile());
    m_downloader->setVerboseOutput([this](const std::string& line) {
        std::lock_guard<std::mutex> lock(m_logMutex);
        m_verbose += line + "\n";
    });
    m_downloader->setErrorOutput([this](const std::string& line) {
        std::lock_guard<std::mutex> lock(m_logMutex);
        m_errors += line + "\n";
    });
}

void DownloadRunTest::TearDown()
{
    // The callbacks capture this, so the downloader is stopped and destroyed here, while the
    // fixture's members still exist and before the server stops.
    if (m_downloader) {
        m_downloader->stop();
        m_downloader.reset();
    }
    m_server->Stop();
    DownloaderSandbox::TearDown();
}

std::string DownloadRunTest::Pattern(size_t size, unsigned seed)
{
    std::string bytes(size, '\0');
    // The seed is mixed into the starting state, and each byte comes from one step of a linear
    // congruential recurrence. With a 32-bit unsigned, the shift plus the char cast keep bits 23
    // to 30 of the state. Equal seeds give equal bytes.
    unsigned state = seed * 2654435761u + 1;
    for (size_t i = 0; i < size; ++i) {
        state = state * 1103515245u + 12345u;
        bytes[i] = static_cast<char>(state >> 23);
    }
    return bytes;
}

void DownloadRunTest::Serve(const std::string& path, const std::string& content, size_t bytesPerSecond)
{
    // The content is copied once into a shared pointer that the route handler captures, so a copy
    // of the handler never copies a 64 MiB body.
    auto shared = std::make_shared<const std::string>(content);
    m_server->Route(path, [shared, bytesPerSecond](const TestHttpRequest& request) {
        TestHttpReply reply = testsupport::ContentReply(request, *shared);
        reply.bytesPerSecond = bytesPerSecond;
        return reply;
    });
}

std::shared_future<Result> DownloadRunTest::Start(const std::string& url, const std::string& name)
{
    // No result callback is passed, because the caller reads the result from the returned future;
    // the progress callback only stores the latest counts.
    return m_downloader->start(
        url, Win(name), nullptr,
        [this](long long total, long long downloaded) {
            m_total = total;
            m_progress = downloaded;
        },
        nullptr);
}

Result DownloadRunTest::Wait(const std::shared_future<Result>& future)
{
    // ADD_FAILURE does not end the test, so the run is stopped here and UNKNOWN_ERROR is returned
    // to let the test's later checks go on.
    if (future.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
        ADD_FAILURE() << "the run did not end within a minute";
        m_downloader->stop();
        return UNKNOWN_ERROR;
    }
    return future.get();
}

Result DownloadRunTest::Download(const std::string& url, const std::string& name)
{
    return Wait(Start(url, name));
}

std::vector<std::string> DownloadRunTest::Ranges(const std::string& path) const
{
    std::vector<std::string> ranges;
    // A GET without a Range header gives an empty entry, as the whole-file test's expected {""}
    // shows.
    for (const TestHttpRequest& request : m_server->Requests(path)) {
        if (request.method == "GET") {
            ranges.push_back(request.Header("Range"));
        }
    }
    return ranges;
}

size_t DownloadRunTest::Count(const std::string& method, const std::string& path) const
{
    size_t count = 0;
    for (const TestHttpRequest& request : m_server->Requests(path)) {
        count += request.method == method ? 1 : 0;
    }
    return count;
}

std::string DownloadRunTest::Verbose()
{
    // The log callbacks append from the downloader's threads, so the copy is taken under the same
    // mutex.
    std::lock_guard<std::mutex> lock(m_logMutex);
    return m_verbose;
}

std::string DownloadRunTest::Errors()
{
    std::lock_guard<std::mutex> lock(m_logMutex);
    return m_errors;
}

bool DownloadRunTest::WaitForProgress(long long bytes, int timeoutMs)
{
    // m_progress starts at -1, so even bytes = 0 waits for a first report. Polling every 20 ms,
    // the loop returns false only once the deadline has passed.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    // The progress callback has no event of its own; it reports every 500 ms.
    while (m_progress < bytes) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}
