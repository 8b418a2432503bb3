// The libFuzzer entry of a program built from one target source.
#include "FuzzTarget.h"

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const FuzzEntry entry = [] {
        if (FuzzTargets().size() != 1) {
            std::fprintf(stderr, "a fuzz program holds exactly one target, this one %zu\n", FuzzTargets().size());
            std::abort();
        }
        return FuzzTargets().front().entry;
    }();
    entry(data, size);
    return 0;
}
