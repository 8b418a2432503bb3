// A stand-in for the 7-Zip library with one of its exports wrong or missing.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <cwchar>

#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))

// tag at offset 0, six reserved bytes, and value at offset 8, which makes 16 bytes in all.
struct FakeProp {
    uint16_t vt;
    uint16_t reserved[3];
    uint64_t value;
};

#ifndef FAKE7Z_no_module_prop
// Compiled out when FAKE7Z_no_module_prop is defined, so the library then has no such export.
FAKE_EXPORT int32_t GetModuleProp(uint32_t id, FakeProp* value)
{
    value->vt = 19; // VT_UI4
#ifdef FAKE7Z_virtual_destructor
    // Only property id 0 answers 1, and every other id answers 0.
    value->value = id == 0 ? 1 : 0;
#else
    value->value = 0;
#endif
    return 0;
}
#endif

#ifndef FAKE7Z_no_create_object
FAKE_EXPORT int32_t CreateObject(const void*, const void*, void** out)
{
    *out = nullptr;
    // The call always fails and hands back a null object.
    return static_cast<int32_t>(0x80004005u);
}
#endif

FAKE_EXPORT wchar_t* SysAllocString(const wchar_t* text)
{
    const size_t n = std::wcslen(text);
    // A 32-bit byte count sits in front of the characters and the terminator. For "ab", the prefix
    // is 2 * sizeof(wchar_t) and the block holds three characters after it.
    auto* block = static_cast<uint32_t*>(std::malloc(sizeof(uint32_t) + (n + 1) * sizeof(wchar_t)));
    block[0] = static_cast<uint32_t>(n * sizeof(wchar_t));
    auto* chars = reinterpret_cast<wchar_t*>(block + 1);
    std::wmemcpy(chars, text, n + 1);
    return chars;
}

FAKE_EXPORT void SysFreeString(wchar_t* text)
{
    // Steps back over the count prefix so that free gets the pointer malloc returned.
    if (text != nullptr) std::free(reinterpret_cast<uint32_t*>(text) - 1);
}
