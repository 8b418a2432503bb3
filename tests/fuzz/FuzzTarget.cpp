/*
 * Holds the list of linked targets that the registration objects fill, stops the program when an
 * oracle fails, and makes one scratch folder per process.
 */
#include "FuzzTarget.h"

#include <cstdio>
#include <cstdlib>
#include <string>

std::vector<FuzzTargetInfo>& FuzzTargets()
{
    // A function-local static is built on first use, so registrations running from other files'
    // static initializers find it ready.
    static std::vector<FuzzTargetInfo> targets;
    return targets;
}

FuzzRegistration::FuzzRegistration(const char* name, FuzzEntry entry)
{
    FuzzTargets().push_back({name, entry});
}

void FuzzOracleFailed(const char* file, int line, const char* what)
{
    std::fprintf(stderr, "%s:%d: fuzz oracle failed: %s\n", file, line, what);
    std::abort();
}

const std::string& FuzzScratchFolder()
{
    static const std::string folder = [] {
        // mkdtemp fills the XXXXXX in place, so the pattern must be a writable array.
        char pattern[] = "/tmp/launcher-fuzz-XXXXXX";
        const char* made = mkdtemp(pattern);
        if (made == nullptr) FuzzOracleFailed(__FILE__, __LINE__, "no scratch folder below /tmp");
        return std::string(made);
    }();
    return folder;
}
