#pragma once
#include <functional>

// The processor's CPUID instruction, as the compiler intrinsic of Windows offers it:
// info receives EAX, EBX, ECX and EDX of the leaf and sub-leaf (zeros off x86).
void __cpuidex(int info[4], int leaf, int subleaf);
// Answers CPUID from a function instead of the processor (tests); empty restores it.
void Win32SetCpuidSource(std::function<void(int info[4], int leaf, int subleaf)> source);
