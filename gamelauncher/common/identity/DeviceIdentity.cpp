/*
 * Reads machine facts from the system: the first useful Ethernet adapter address through
 * GetAdaptersInfo, the board serial and system UUID through WMI, CPUID leaf 1, and the kernel
 * version. It also formats a freshly created GUID. Each fact comes back as text, and a query that
 * fails gives "".
 */
#include "identity/DeviceIdentity.h"
#include <Win32.h>
#include <WinAdapters.h>
#include <WinGuid.h>
#include <WinIntrin.h>
#include <WinMachine.h>
#include <vector>
#include "StringUtil.h"

namespace {

const ULONG kFirstAdapterBufferBytes = 648;
const wchar_t kZeroMac[] = L"000000000000";

std::wstring WmiString(const wchar_t* wmiClass, const wchar_t* property)
{
    std::wstring value;
    return SUCCEEDED(Win32WmiGetString(wmiClass, property, value)) ? value : std::wstring();
}

} // namespace

std::wstring GetMacAddress()
{
    ULONG size = kFirstAdapterBufferBytes;
    std::vector<unsigned char> buffer(size);
    // When the first buffer is too small, size is updated to the needed length and the call is
    // repeated once; any other result, including a second failure, gives "".
    DWORD rc = GetAdaptersInfo(reinterpret_cast<PIP_ADAPTER_INFO>(buffer.data()), &size);
    if (rc == ERROR_BUFFER_OVERFLOW) {
        buffer.assign(size, 0);
        rc = GetAdaptersInfo(reinterpret_cast<PIP_ADAPTER_INFO>(buffer.data()), &size);
    }
    if (rc != ERROR_SUCCESS) return L"";
    std::wstring lastEthernet;
    // The adapters form a linked list inside the buffer, which must outlive the loop.
    for (auto* adapter = reinterpret_cast<PIP_ADAPTER_INFO>(buffer.data()); adapter; adapter = adapter->Next) {
        // Wireless cards have a type of their own and are skipped with the rest.
        if (adapter->Type != MIB_IF_TYPE_ETHERNET) continue;
        std::wstring text;
        for (UINT i = 0; i < adapter->AddressLength; ++i) text += FormatWString(L"%02X", adapter->Address[i]);
        // The first Ethernet adapter whose first 12 digits are not all zero wins; shorter
        // addresses are returned as they are, and all-zero ones are kept so that the last of them
        // remains the fallback.
        if (text.size() < 12 || text.compare(0, 12, kZeroMac) != 0) return text;
        lastEthernet = text;
    }
    return lastEthernet;
}

std::wstring GetBaseBoardSerial()
{
    return WmiString(L"Win32_BaseBoard", L"SerialNumber");
}

std::wstring GetSystemUuid()
{
    return WmiString(L"Win32_ComputerSystemProduct", L"UUID");
}

std::wstring GetCpuId()
{
    int info[4] = {0, 0, 0, 0};
    // Leaf 1, subleaf 0: info[3] is EDX and info[0] is EAX, printed in that order.
    __cpuidex(info, 1, 0);
    return FormatWString(L"%08X%08X", static_cast<unsigned>(info[3]), static_cast<unsigned>(info[0]));
}

std::wstring GetOsVersion()
{
    DWORD major = 0, minor = 0, build = 0, revision = 0;
    // "" when the version cannot be read.
    if (!Win32GetKernelVersion(&major, &minor, &build, &revision)) return L"";
    return FormatWString(L"%d.%d.%d.%d", major, minor, build, revision);
}

std::string CreateGuidString()
{
    GUID guid = {};
    // The system's random source does not fail in practice; a zero GUID would still have the form.
    CoCreateGuid(&guid);
    // 8 + 4 + 4 + 8 × 2 = 32 digits.
    return FormatString("%08X%04X%04X%02X%02X%02X%02X%02X%02X%02X%02X", guid.Data1, guid.Data2, guid.Data3,
                        guid.Data4[0], guid.Data4[1], guid.Data4[2], guid.Data4[3], guid.Data4[4], guid.Data4[5],
                        guid.Data4[6], guid.Data4[7]);
}
