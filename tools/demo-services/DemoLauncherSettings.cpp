#include "DemoLauncherSettings.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "CProgramSettings.h"
#include "DemoNetTry.h"
#include "DemoVersionCheck.h"
#include "WinPath.h"

const char* const kDemoSignSecretSetting = "request_sign_secret";
const char* const kDemoNetTryPassPhraseSetting = "nettry_pass_phrase";
const char* const kDemoAesKeySetting = "aes_key";

namespace {

// Keys that the demo decides: its addresses, CA and diagnosis pass phrase, and an address of its own endpoints that
// would lead the Launcher elsewhere.
const char* const kReplacedKeys[] = {kServiceBaseSetting, kEventLogBaseSetting, kCaFileSetting, "cloud_config_address",
                                     kDemoNetTryPassPhraseSetting};

// The key of a "key=value" line, read as the Launcher reads it; "" for other lines.
std::string KeyOf(const std::string& line)
{
    const size_t equals = line.find('=');
    if (equals == std::string::npos) return std::string();
    const size_t begin = line.find_first_not_of(" \t\r");
    if (begin == std::string::npos || begin >= equals || line[begin] == '#') return std::string();
    const size_t end = line.find_last_not_of(" \t\r", equals - 1);
    return line.substr(begin, end - begin + 1);
}

bool IsReplaced(const std::string& key, bool secretGiven)
{
    if (key == kDemoSignSecretSetting) return secretGiven;
    for (const char* replaced : kReplacedKeys)
        if (key == replaced) return true;
    return false;
}

// The lines of the file at path that stay; false when it exists but cannot be read, so
// that the user's lines are never lost to a rewrite.
bool ReadKeptLines(const std::string& path, bool secretGiven, std::vector<std::string>& kept)
{
    std::ifstream in(path, std::ios::binary);
    if (!in.is_open()) return errno == ENOENT;
    const std::string marker = "# demo-services:";
    for (std::string line; std::getline(in, line);) {
        if (kept.empty() && line.compare(0, 3, "\xEF\xBB\xBF") == 0) line.erase(0, 3);
        if (line.compare(0, marker.size(), marker) == 0 || IsReplaced(KeyOf(line), secretGiven)) continue;
        kept.push_back(line);
    }
    return !in.bad();
}

bool WriteAll(int fd, const std::string& text)
{
    for (size_t done = 0; done < text.size();) {
        const ssize_t wrote = write(fd, text.data() + done, text.size() - done);
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) return false;
        done += static_cast<size_t>(wrote);
    }
    return true;
}

} // namespace

bool WriteDemoLauncherSettings(const std::string& path, const DemoLauncherSettings& settings, std::string& error)
{
    std::vector<std::string> kept;
    errno = 0;
    if (!ReadKeptLines(path, !settings.signSecret.empty(), kept)) {
        error = "cannot read the Launcher settings " + path + ": " + std::strerror(errno);
        return false;
    }
    std::ostringstream text;
    for (const std::string& line : kept) text << line << "\n";
    text << "# demo-services: where a Launcher in this folder reaches the demo services\n";
    text << kServiceBaseSetting << "=" << settings.serviceBase << "\n";
    text << kEventLogBaseSetting << "=" << settings.eventLogBase << "\n";
    text << kCaFileSetting << "=" << settings.caFile << "\n";
    if (!settings.signSecret.empty()) text << kDemoSignSecretSetting << "=" << settings.signSecret << "\n";
    text << kDemoNetTryPassPhraseSetting << "=" << kDemoNetTryPassPhrase << "\n";
    // The key that enciphers the Launcher's unpack records: a key of the user's stays,
    // else the folder gets a random one of its own, so that the demo writes its records.
    bool hasAesKey = false;
    for (const std::string& line : kept) hasAesKey = hasAesKey || KeyOf(line) == kDemoAesKeySetting;
    if (!hasAesKey) {
        const std::string key = MakeDemoSignSecret().substr(0, 16);
        if (key.size() == 16) text << kDemoAesKeySetting << "=" << key << "\n";
    }

    const std::string part = path + ".part";
    const auto fail = [&](const char* what) {
        error = std::string("cannot ") + what + " the Launcher settings " + part + ": " + std::strerror(errno);
        unlink(part.c_str());
        return false;
    };
    const int fd = open(part.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return fail("create");
    // A part file that an earlier run left keeps its mode: make it the owner's alone.
    if (fchmod(fd, 0600) != 0 || !WriteAll(fd, text.str()) || fsync(fd) != 0) {
        const int failure = errno;
        close(fd);
        errno = failure;
        return fail("write");
    }
    if (close(fd) != 0) return fail("write");
    if (std::rename(part.c_str(), path.c_str()) != 0) return fail("rename");
    return true;
}

std::string ReadDemoSignSecret(const std::string& path)
{
    return CProgramSettings(Win32PathFromLinux(path)).Get(kDemoSignSecretSetting, "");
}
