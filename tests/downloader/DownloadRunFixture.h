#pragma once
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Downloader.h"
#include "DownloaderSandbox.h"
#include "https/CTestHttpServer.h"

// A sandbox, a loopback HTTPS server that trusts-by-CA like a real one, and a
// downloader whose log lines are collected.
class DownloadRunTest : public DownloaderSandbox {
protected:
    void SetUp() override;
    void TearDown() override;

    // Bytes that differ at every offset of interest, the same for a seed.
    static std::string Pattern(size_t size, unsigned seed = 1);
    // Serves content at path, each answer paced to bytesPerSecond (0: full speed).
    void Serve(const std::string& path, const std::string& content, size_t bytesPerSecond = 0);
    // Starts a run into the sandbox file name.
    std::shared_future<DOWNLOADER::Result> Start(const std::string& url, const std::string& name);
    // Waits for a run's result; fails the test after a minute.
    DOWNLOADER::Result Wait(const std::shared_future<DOWNLOADER::Result>& future);
    // Starts a run and waits for its result.
    DOWNLOADER::Result Download(const std::string& url, const std::string& name);
    // The Range headers of the GET requests for path, in arrival order.
    std::vector<std::string> Ranges(const std::string& path) const;
    // Requests of a method for path.
    size_t Count(const std::string& method, const std::string& path) const;
    std::string Verbose();
    std::string Errors();
    // Last downloaded count that the progress callback saw; -1 before any.
    long long Progress() const { return m_progress; }
    // Waits until the progress callback has reported at least bytes.
    bool WaitForProgress(long long bytes, int timeoutMs);

    std::unique_ptr<testsupport::CTestHttpServer> m_server;
    std::unique_ptr<DOWNLOADER::Downloader> m_downloader;
    std::mutex m_logMutex;
    std::string m_verbose;
    std::string m_errors;
    std::atomic<long long> m_progress{-1};
    std::atomic<long long> m_total{-1};
};
