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
    server_.reset(new CTestHttpServer());
    server_->Start();
    downloader_.reset(new Downloader());
    downloader_->setCAPath(CTestHttpServer::CaFile());
    downloader_->setVerboseOutput([this](const std::string& line) {
        std::lock_guard<std::mutex> lock(logMutex_);
        verbose_ += line + "\n";
    });
    downloader_->setErrorOutput([this](const std::string& line) {
        std::lock_guard<std::mutex> lock(logMutex_);
        errors_ += line + "\n";
    });
}

void DownloadRunTest::TearDown()
{
    if (downloader_) {
        downloader_->stop();
        downloader_.reset();
    }
    server_->Stop();
    DownloaderSandbox::TearDown();
}

std::string DownloadRunTest::Pattern(size_t size, unsigned seed)
{
    std::string bytes(size, '\0');
    unsigned state = seed * 2654435761u + 1;
    for (size_t i = 0; i < size; ++i) {
        state = state * 1103515245u + 12345u;
        bytes[i] = static_cast<char>(state >> 23);
    }
    return bytes;
}

void DownloadRunTest::Serve(const std::string& path, const std::string& content, size_t bytesPerSecond)
{
    auto shared = std::make_shared<const std::string>(content);
    server_->Route(path, [shared, bytesPerSecond](const TestHttpRequest& request) {
        TestHttpReply reply = testsupport::ContentReply(request, *shared);
        reply.bytesPerSecond = bytesPerSecond;
        return reply;
    });
}

std::shared_future<Result> DownloadRunTest::Start(const std::string& url, const std::string& name)
{
    return downloader_->start(
        url, Win(name), nullptr,
        [this](long long total, long long downloaded) {
            total_ = total;
            progress_ = downloaded;
        },
        nullptr);
}

Result DownloadRunTest::Wait(const std::shared_future<Result>& future)
{
    if (future.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
        ADD_FAILURE() << "the run did not end within a minute";
        downloader_->stop();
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
    for (const TestHttpRequest& request : server_->Requests(path)) {
        if (request.method == "GET") {
            ranges.push_back(request.Header("Range"));
        }
    }
    return ranges;
}

size_t DownloadRunTest::Count(const std::string& method, const std::string& path) const
{
    size_t count = 0;
    for (const TestHttpRequest& request : server_->Requests(path)) {
        count += request.method == method ? 1 : 0;
    }
    return count;
}

std::string DownloadRunTest::Verbose()
{
    std::lock_guard<std::mutex> lock(logMutex_);
    return verbose_;
}

std::string DownloadRunTest::Errors()
{
    std::lock_guard<std::mutex> lock(logMutex_);
    return errors_;
}

bool DownloadRunTest::WaitForProgress(long long bytes, int timeoutMs)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    // The progress callback has no event of its own; it reports every 500 ms.
    while (progress_ < bytes) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}
