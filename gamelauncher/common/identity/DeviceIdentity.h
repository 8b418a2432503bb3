#pragma once
#include <string>

// Stable facts about the machine, for the event records and the device id. None of
// them fails: a fact the machine does not tell is "". Any thread.

// 12 upper-case hexadecimal digits of the first Ethernet adapter with a non-zero
// address; the last Ethernet adapter's text when all are zero; "" without one.
std::wstring GetMacAddress();
// The mainboard's serial number as the firmware reports it.
std::wstring GetBaseBoardSerial();
// The system UUID as the firmware reports it (36 characters with hyphens).
std::wstring GetSystemUuid();
// CPUID leaf 1 as 16 upper-case hexadecimal digits: EDX, then EAX.
std::wstring GetCpuId();
// The system's version as "a.b.c.d".
std::wstring GetOsVersion();
// A new GUID as 32 upper-case hexadecimal digits, no braces or hyphens.
std::string CreateGuidString();
