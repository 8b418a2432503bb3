#pragma once
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "DownloadOptions.h"
#include "Sandbox.h"

// The shared sandbox for one test, with helpers for files on its drive D:.
class DownloaderSandbox : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Windows-form path of a name inside the sandbox ("D:\name").
    std::string Win(const std::string& name) const;
    // Linux path of a name inside the sandbox.
    std::string Linux(const std::string& name) const;
    // Whole content of a sandbox file; empty when missing.
    std::string ReadAll(const std::string& name) const;
    bool Exists(const std::string& name) const;
    void WriteAll(const std::string& name, const std::string& bytes) const;
    // Pins the layer's clock at a moment (seconds since 1970) until the test ends.
    void PinClock(long long unixSeconds);

    std::unique_ptr<CSandbox> m_sandbox;
};

// An options record as a running download sees it: finished event clear,
// target inside the sandbox, log lines collected.
struct RunningOptions {
    explicit RunningOptions(const std::string& target);

    DOWNLOADER::DownloadOptions options;
    std::string verbose;
    std::string errors;
};
