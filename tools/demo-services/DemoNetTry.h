#pragma once

#include <string>

namespace httplib {
class Server;
}

// The pass phrase of the demo's diagnosis configuration (the Launcher's setting
// "nettry_pass_phrase" must hold it); a demo value, not a credential of any service.
extern const char kDemoNetTryPassPhrase[];

// The diagnosis's probe list for gameId as the configuration service enciphers it:
// Base64 of AES-128-ECB (PKCS#7) under the first 16 bytes of SHA-1 of passPhrase, over a
// list of targets on baseUrl's host and port (an HTTP target, a TCP target and a download).
std::string BuildDemoNetTryCipher(const std::string& gameId, const std::string& baseUrl, const std::string& passPhrase);

// Adds the diagnosis's routes to server, whose base address is baseUrl
// ("https://127.0.0.1:PORT"): the configuration at "/support/netcheck/config/safe" (a form
// POST with gameId, answered {"code":0,"data":cipher}), and the probe targets
// "/nettry/probe" and "/nettry/NetTryDown.bin" (64 KiB).
void AddDemoNetTryRoutes(httplib::Server& server, const std::string& baseUrl,
                         const std::string& passPhrase = kDemoNetTryPassPhrase);
