#pragma once
#include <json/json.h>

#include <cstdint>
#include <string>
#include <vector>

#include "LifecycleSteps.h"
#include "http/CurlTransport.h"
#include "OwnDigest.h"
#include "TestJson.h"
#include "https/CTestHttpServer.h"

namespace lifecycletest {

// The host name the lifecycle tests give their services; the test server's certificate
// carries it and libcurl is sent to the server for it.
constexpr const char* kServiceHost = "svc.lifecycle.test";
constexpr const char* kFilesHost = "cdn.lifecycle.test";
constexpr const char* kBackupHost = "backup.lifecycle.test";
// The game's install folder in the tests, on the sandbox's D: drive; a test takes it (and
// Files) with a using-declaration.
inline const std::wstring kInstall = L"D:\\Games\\QARTEX Game\\";

// A trusted-certificate HTTPS server for the three hosts, with libcurl trusting the test
// CA and sent to it, for the life of the object.
class CServiceServer {
public:
    explicit CServiceServer(
        testsupport::CTestHttpServer::Certificate certificate = testsupport::CTestHttpServer::Certificate::Trusted);
    ~CServiceServer();
    testsupport::CTestHttpServer server;

private:
    CurlTransportSettings m_saved;
};

// How many GET requests for path reached server.
size_t GetCount(const testsupport::CTestHttpServer& server, const std::string& path);

// A step as a line: "post 1165 1 0", "arm 21 300", "kill 21", "start news",
// "event <id> <page>" (the parameters are compared apart, parsed).
std::string Describe(const LifecycleStep& step);
std::vector<std::string> Describe(const LifecycleSteps& steps);

// The parameters of the event steps, parsed, in their order.
std::vector<Json::Value> EventParams(const LifecycleSteps& steps);

using testsupport::ParseJson;

// The tests' own MD5, lower and upper case.
using testsupport::OwnMd5Hex;
using testsupport::OwnMd5HexUpper;
// text with a-z in upper case.
std::string UpperText(std::string text);

// size bytes that look like a packed package (no runs a transfer could compress away),
// the same for the same seed.
std::string PackageBytes(size_t size, uint32_t seed = 2463534242u);

// "https://" host path.
std::string Https(const char* host, const std::string& path);
// The address of path on the files host.
std::string Files(const std::string& path);

} // namespace lifecycletest
