#pragma once
// One fuzz target: an entry that takes any bytes and must neither crash, hang nor
// break the format's own promise (what is written reads back). The same source builds
// a libFuzzer program (scripts/fuzz) and joins the replay test of the normal build,
// which runs every file of the target's corpus through the entry.
#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

using FuzzEntry = void (*)(const uint8_t* data, size_t size);

struct FuzzTargetInfo {
    const char* name;
    FuzzEntry entry;
};

// Test output names a target by its name.
inline void PrintTo(const FuzzTargetInfo& target, std::ostream* out)
{
    *out << target.name;
}

// The targets linked into this program, in the order they registered.
std::vector<FuzzTargetInfo>& FuzzTargets();

struct FuzzRegistration {
    FuzzRegistration(const char* name, FuzzEntry entry);
};

// Stops the program with the broken promise when it does not hold: libFuzzer keeps the
// input as a crash, and the replay test fails.
[[noreturn]] void FuzzOracleFailed(const char* file, int line, const char* what);
#define FUZZ_CHECK(condition)                                                                                          \
    do {                                                                                                               \
        if (!(condition)) FuzzOracleFailed(__FILE__, __LINE__, #condition);                                            \
    } while (0)

#define LAUNCHER_FUZZ_TARGET(name)                                                                                     \
    static void name##Entry(const uint8_t* data, size_t size);                                                         \
    static const FuzzRegistration name##Registration(#name, name##Entry);                                              \
    static void name##Entry(const uint8_t* data, size_t size)

// The input as text.
inline std::string FuzzText(const uint8_t* data, size_t size)
{
    return std::string(reinterpret_cast<const char*>(data), size);
}

// A folder of this process's own below /tmp (Linux form, made on the first call), for the
// targets whose input reaches the code as a file.
const std::string& FuzzScratchFolder();
