#include "DownloaderSandbox.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "Win32.h"

namespace {
class FixedClock : public IWin32Clock {
public:
    explicit FixedClock(long long seconds) : micros_(seconds * 1000000) {}
    int64_t UnixMicros() override { return micros_; }
    int64_t LocalOffsetSeconds(int64_t) override { return 0; }
    ULONGLONG TickMs() override { return static_cast<ULONGLONG>(micros_ / 1000); }
    void SleepMs(DWORD) override {}

private:
    int64_t micros_;
};
}  // namespace

void DownloaderSandbox::PinClock(long long unixSeconds) {
    Win32SetClock(std::make_shared<FixedClock>(unixSeconds));
}

void DownloaderSandbox::SetUp() {
    char pattern[] = "/tmp/dlcore-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
    Win32SetDriveRoot(L'D', root_);
}

void DownloaderSandbox::TearDown() {
    Win32SetClock(nullptr);
    Win32SetDriveRoot(L'D', "");
    std::error_code error;
    std::filesystem::remove_all(root_, error);
}

std::string DownloaderSandbox::Win(const std::string& name) const {
    std::string path = "D:\\" + name;
    for (char& c : path) {
        if (c == '/') {
            c = '\\';
        }
    }
    return path;
}

std::string DownloaderSandbox::Linux(const std::string& name) const {
    std::string path = root_ + "/" + name;
    for (char& c : path) {
        if (c == '\\') {
            c = '/';
        }
    }
    return path;
}

std::string DownloaderSandbox::ReadAll(const std::string& name) const {
    std::ifstream in(Linux(name), std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

bool DownloaderSandbox::Exists(const std::string& name) const {
    return std::filesystem::exists(Linux(name));
}

void DownloaderSandbox::WriteAll(const std::string& name, const std::string& bytes) const {
    std::filesystem::create_directories(std::filesystem::path(Linux(name)).parent_path());
    std::ofstream out(Linux(name), std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

RunningOptions::RunningOptions(const std::string& target) {
    options.targetFilePath = target;
    options.finishedEvent.unset();
    options.verboseOutput = [this](const std::string& line) { verbose += line + "\n"; };
    options.errorOutput = [this](const std::string& line) { errors += line + "\n"; };
}
