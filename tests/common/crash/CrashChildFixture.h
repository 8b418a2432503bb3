/*
 * Fixture for crash tests that run this same test binary as a child process. SetUp lays out
 * C:\Games\Launcher and a "work" folder inside a CSandbox. InstallStandIn places a shell script
 * named Wrenlow32 that records its arguments and current folder. Crash starts the child with
 * environment variables that select the scenario and map drive C. Afterwards, DumpFolderFiles and
 * WaitForUploader collect what the crash left, and Lines, Slurp and Decipher turn it into
 * comparable strings.
 */
#pragma once
#include "CrashChild.h"
#include "CAes.h"
#include "StringUtil.h"
#include <ChildProcess.h>
#include <Sandbox.h>
#include <gtest/gtest.h>
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <thread>
#include <vector>

// A launcher folder C:\Games\Launcher in a sandbox, the crash child run in it (with the
// folder "work" as its current folder) and what the crash left there.
inline const char kStandIn[] = "#!/bin/sh\n"
                               "out=\"$(dirname \"$0\")/uploader-args.txt\"\n"
                               "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$out.part\"\n"
                               "echo \"cwd=$(pwd)\" >> \"$out.part\"\n"
                               "mv \"$out.part\" \"$out\"\n";

inline std::string Slurp(const std::string& path)
{
    // Copies the whole file through its buffer. A missing file yields an empty string.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

inline std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

inline std::string Decipher(const std::string& hex)
{
    // Decrypts with the same kCrashTestKey the crash child sets, turning an uploader argument back
    // into its plain text.
    CAes aes{std::string(kCrashTestKey)};
    std::string plain;
    aes.Decrypt(hex, plain);
    return plain;
}

class CCrashChildFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_launcher = m_box.Root() + "/c/Games/Launcher";
        std::filesystem::create_directories(m_launcher);
        std::filesystem::create_directories(m_box.Root() + "/work");
    }

    void InstallStandIn()
    {
        std::ofstream(m_launcher + "/Wrenlow32") << kStandIn;
        std::filesystem::permissions(m_launcher + "/Wrenlow32", std::filesystem::perms::owner_all);
    }

    // The launcher's program file (the test program, which carries the build's version)
    // and its settings with the key shared with the uploader.
    void InstallLauncher()
    {
        // A symlink to the test binary lets the launcher's program file carry the build's version.
        std::filesystem::create_symlink(TestBinaryDir() + "/test_common", m_launcher + "/Launcher");
        std::ofstream(m_launcher + "/settings.ini") << "# the launcher's settings\naes_key=" << kCrashTestKey << "\n";
    }

    CChildResult Crash(const std::string& scenario, const std::vector<std::string>& moreEnvironment = {})
    {
        const std::string self = TestBinaryDir() + "/test_common";
        // The child's current folder is where the uploader starts too.
        const std::string cwd = std::filesystem::current_path().string();
        // current_path changes the folder of the whole test process, and the child inherits it as
        // its current folder. The old folder is restored once the child ends.
        std::filesystem::current_path(m_box.Root() + "/work");
        std::vector<std::string> environment = {
            "LAUNCHER_CRASH_CHILD=" + scenario, "LAUNCHER_DRIVE_C=" + m_box.Root() + "/c",
            "LAUNCHER_CRASH_MODULE_DIR=C:\\Games\\Launcher\\", "LAUNCHER_CRASH_PROGRAM=C:\\Games\\Launcher\\Launcher"};
        environment.insert(environment.end(), moreEnvironment.begin(), moreEnvironment.end());
        // Runs this test binary with a 30000 ms limit. In the child, the static CChildEntry sees
        // LAUNCHER_CRASH_CHILD and runs the scenario before main.
        CChildResult run = RunChild({self}, environment, "", 30000);
        std::filesystem::current_path(cwd);
        return run;
    }

    std::vector<std::string> DumpFolderFiles() const
    {
        std::vector<std::string> names;
        const std::string folder = m_launcher + "/LauncherLog/dump";
        // A missing dump folder gives an empty list. Sorting puts x.dmp before x.dmp.event.
        if (!std::filesystem::exists(folder)) return names;
        for (const auto& e : std::filesystem::directory_iterator(folder)) names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    std::string WaitForUploader() const
    {
        const std::string path = m_launcher + "/uploader-args.txt";
        // Polls up to 1000 times at 10 ms, about ten seconds. Slurp then returns "" if the file
        // never appeared.
        for (int i = 0; i < 1000 && !std::filesystem::exists(path); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return Slurp(path);
    }

    CSandbox m_box;
    std::string m_launcher;
};
