/*
 * Helpers for the package-lifecycle tests. CServiceServer starts an HTTPS test server for the
 * service, files and backup hosts and swaps the global libcurl transport settings so those names
 * reach it with its CA trusted; the destructor restores the saved settings. The free functions
 * turn recorded lifecycle steps into comparable text lines and parsed event parameters, count GET
 * requests, and build test bytes and addresses.
 */
#include "LifecycleTestKit.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <cstdio>
#include <memory>

#include "StringUtil.h"

namespace lifecycletest {

CServiceServer::CServiceServer(testsupport::CTestHttpServer::Certificate certificate)
    : server({true, certificate, {kServiceHost, kFilesHost, kBackupHost}}), m_saved(GetCurlTransportSettings())
{
    server.Start();
    CurlTransportSettings settings;
    settings.caFile = testsupport::CTestHttpServer::CaFile();
    // Each of the three hosts gets a connect-to entry from the running server, so libcurl resolves
    // those names to it while caFile lets it verify the certificate.
    for (const char* host : {kServiceHost, kFilesHost, kBackupHost})
        settings.connectTo.push_back(server.ConnectTo(host));
    // The new settings replace the global ones as a whole; m_saved, taken in the initializer list
    // before this, holds what the destructor puts back.
    SetCurlTransportSettings(settings);
}

CServiceServer::~CServiceServer()
{
    // The saved settings come back before the server stops, the reverse of the constructor's
    // order.
    SetCurlTransportSettings(m_saved);
    server.Stop();
}

size_t GetCount(const testsupport::CTestHttpServer& server, const std::string& path)
{
    size_t count = 0;
    // Only GET requests count, so a HEAD request for the same path is left out.
    for (const testsupport::TestHttpRequest& request : server.Requests(path))
        if (request.method == "GET") ++count;
    return count;
}

std::string Describe(const LifecycleStep& step)
{
    switch (step.kind) {
    case LifecycleStep::Kind::PostMsg:
        return "post " + std::to_string(step.message) + " " + std::to_string(step.wParam) + " " +
               std::to_string(step.lParam);
    case LifecycleStep::Kind::SetTimer:
        return "arm " + std::to_string(step.timerId) + " " + std::to_string(step.periodMs);
    case LifecycleStep::Kind::KillTimer:
        return "kill " + std::to_string(step.timerId);
    case LifecycleStep::Kind::StartWorker:
        return step.worker == LifecycleWorker::News ? "start news" : "start gamedata";
    case LifecycleStep::Kind::PostEvent:
        return "event " + WStringToUtf8(step.event.id) + " " + WStringToUtf8(step.event.page);
    }
    // Reached only when kind holds a value outside the listed cases.
    return "?";
}

std::vector<std::string> Describe(const LifecycleSteps& steps)
{
    std::vector<std::string> lines;
    for (const LifecycleStep& step : steps) lines.push_back(Describe(step));
    return lines;
}

std::vector<Json::Value> EventParams(const LifecycleSteps& steps)
{
    std::vector<Json::Value> params;
    for (const LifecycleStep& step : steps)
        if (step.kind == LifecycleStep::Kind::PostEvent) params.push_back(ParseJson(step.event.params));
    return params;
}

std::string UpperText(std::string text)
{
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return text;
}

// Each byte is the low 8 bits of a 32-bit xorshift state stepped once per byte, so one seed always
// gives the same bytes; a seed of 0 stays 0 and gives all zero bytes.
std::string PackageBytes(size_t size, uint32_t seed)
{
    std::string bytes(size, '\0');
    uint32_t x = seed;
    for (char& c : bytes) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        c = static_cast<char>(x);
    }
    return bytes;
}

std::string Https(const char* host, const std::string& path)
{
    return "https://" + std::string(host) + path;
}

std::string Files(const std::string& path)
{
    return Https(kFilesHost, path);
}

} // namespace lifecycletest
