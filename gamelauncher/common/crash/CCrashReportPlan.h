#pragma once
#include "CCrashCipher.h"
#include <memory>
#include <string>

// What the crash report needs of the machine and the program; fixed before a crash.
struct CCrashIdentity {
    std::wstring moduleDir;  // the program's folder with a trailing '\'
    std::wstring version;    // the launcher's file version, e.g. 1.0.3.12
    std::wstring macAddress; // 12 hexadecimal digits, may be empty
    std::string guid;        // 32 hexadecimal digits, new for this run
    std::string aesKey;      // the key shared with the uploader
};

// Everything of the crash report that does not depend on the crash itself, made in
// normal code so that the crash filter only fills in the moment, the process and
// the thread. Immutable once published.
struct CCrashReportPlan {
    explicit CCrashReportPlan(const CCrashIdentity& identity);

    std::wstring dumpFolder;   // <module dir>LauncherLog\dump
    std::wstring namePrefix;   // <dump folder>\QARTEX-v<version>-<mac>-<guid>-
    std::string version;       // UTF-8
    std::string keyPrefix;     // tool/orvane/pclauncher_dmp/Sandmere/32/
    std::wstring uploaderPath; // <module dir>Wrenlow32.exe
    std::string storageType;   // the enciphered "2"
    CCrashCipher cipher;
};

// Prepares the plan and the layer's crash calls (folders, clock) and publishes the
// plan for the filter; false when the program's folder cannot be reached.
bool PrepareCrashReport(const CCrashIdentity& identity);
// The published plan, null before PrepareCrashReport. Signal-safe.
const CCrashReportPlan* GetCrashReportPlan();
