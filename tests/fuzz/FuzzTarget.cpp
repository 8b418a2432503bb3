#include "FuzzTarget.h"

#include <cstdio>
#include <cstdlib>

std::vector<FuzzTargetInfo>& FuzzTargets()
{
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
