/*
 * Gives each test a fresh sandbox whose drive D: maps to the d directory under the sandbox root.
 * It converts names between the Windows form the downloader is given and the Linux path the checks
 * read. It can also pin the clock, which TearDown unpins.
 */
#include "DownloaderSandbox.h"

#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "FixedClock.h"
#include "Win32.h"

void DownloaderSandbox::PinClock(long long unixSeconds)
{
    // gmtime_r splits the seconds into a UTC calendar time; tm_year counts from 1900 and tm_mon
    // from 0, hence the two offsets.
    time_t seconds = static_cast<time_t>(unixSeconds);
    struct tm utc = {};
    gmtime_r(&seconds, &utc);
    CFixedClock::Install(utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec, 0);
}

void DownloaderSandbox::SetUp()
{
    m_sandbox.reset(new CSandbox);
}

void DownloaderSandbox::TearDown()
{
    // Clears any clock that PinClock installed, so a pinned time does not leak into the next test.
    Win32SetClock(nullptr);
    m_sandbox.reset();
}

std::string DownloaderSandbox::Win(const std::string& name) const
{
    std::string path = "D:\\" + name;
    for (char& c : path) {
        if (c == '/') {
            c = '\\';
        }
    }
    return path;
}

std::string DownloaderSandbox::Linux(const std::string& name) const
{
    std::string path = m_sandbox->Root() + "/d/" + name;
    for (char& c : path) {
        if (c == '\\') {
            c = '/';
        }
    }
    return path;
}

std::string DownloaderSandbox::ReadAll(const std::string& name) const
{
    // If the file is missing, nothing is read from the stream and the result is an empty string.
    std::ifstream in(Linux(name), std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

bool DownloaderSandbox::Exists(const std::string& name) const
{
    return std::filesystem::exists(Linux(name));
}

void DownloaderSandbox::WriteAll(const std::string& name, const std::string& bytes) const
{
    // Parent directories are created first, so names with subfolders can be written.
    std::filesystem::create_directories(std::filesystem::path(Linux(name)).parent_path());
    std::ofstream out(Linux(name), std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

RunningOptions::RunningOptions(const std::string& target)
{
    options.targetFilePath = target;
    options.finishedEvent.unset();
    // The lambdas capture this, so they append to this record's strings; a copy of the record
    // would still write into the original.
    options.verboseOutput = [this](const std::string& line) { verbose += line + "\n"; };
    options.errorOutput = [this](const std::string& line) { errors += line + "\n"; };
}
