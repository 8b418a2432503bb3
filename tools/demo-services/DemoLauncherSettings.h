#pragma once

#include <string>

// Where a Launcher reaches the demo services: the values of its settings.ini.
struct DemoLauncherSettings {
    std::string serviceBase;  // "https://127.0.0.1:PORT"
    std::string eventLogBase; // the service base followed by "/log"
    std::string caFile;       // the CA's PEM file (a Linux path)
    std::string signSecret;   // the request-signing secret both sides use; "" writes none
};

// The Launcher's setting of the request-signing secret.
extern const char* const kDemoSignSecretSetting; // "request_sign_secret"

// The request-signing secret already in the settings file at path (a Linux path); "" when
// the file or the key is missing.
std::string ReadDemoSignSecret(const std::string& path);

// Writes the Launcher's settings file at path (a Linux path): the service base, the
// event-log base, the CA bundle and (when set) the request-signing secret of settings. Every other line of an existing file
// stays as it was (a key of the user's, such as aes_key, or a comment), except the
// addresses of endpoints these services answer, which then follow the service base.
// The file is replaced in one step and only its owner may read it, since other keys
// may be secrets. False, with error, when it cannot be written.
bool WriteDemoLauncherSettings(const std::string& path, const DemoLauncherSettings& settings, std::string& error);
