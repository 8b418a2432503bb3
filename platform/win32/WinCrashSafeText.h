#pragma once
#include <cstddef>

// Fixed-buffer text helpers of the crash calls: no allocation, no lock.

const size_t kCrashPathMax = 4096;

// UTF-8 of a wide text into out (size bytes with the NUL); false when it does not fit.
bool CrashWideToUtf8(const wchar_t* text, char* out, size_t size);
// The Linux path of a Windows-form path below a prepared folder; false when none holds it.
bool CrashLinuxPathOf(const wchar_t* path, char* out, size_t size);
// When path ends in ".exe" (any case), cuts the suffix off and returns true.
bool CrashDropExeSuffix(char* path);
