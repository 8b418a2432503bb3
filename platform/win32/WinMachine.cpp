/*
 * Answers a few WMI queries and the kernel version from Linux files and uname. The file paths and
 * an optional kernel release text are globals guarded by g_machineLock. Each query copies them
 * under the lock and reads files only after the lock is released. ReadText trims whitespace and
 * treats a blank file as unreadable, so an empty serial number gives WBEM_E_NOT_FOUND.
 */
#include "WinMachine.h"
#include "WinCodePage.h"
#include <cctype>
#include <cstring>
#include <cwchar>
#include <fstream>
#include <mutex>
#include <sstream>
#include <sys/utsname.h>

namespace {

std::mutex g_machineLock;
std::string g_dmiFolder = "/sys/class/dmi/id";
std::string g_machineIdFile = "/etc/machine-id";
std::string g_kernelRelease;

std::string Trimmed(const std::string& text)
{
    size_t begin = 0, end = text.size();
    while (begin < end && std::isspace(static_cast<unsigned char>(text[begin]))) ++begin;
    while (end > begin && std::isspace(static_cast<unsigned char>(text[end - 1]))) --end;
    return text.substr(begin, end - begin);
}

// Returns false when the file cannot be opened, cannot be read, or holds only whitespace. Text is
// still overwritten with the empty trimmed result in the blank case.
bool ReadText(const std::string& path, std::string& text)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::stringstream s;
    s << in.rdbuf();
    if (in.bad()) return false;
    text = Trimmed(s.str());
    return !text.empty();
}

std::string Upper(std::string text)
{
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// 32 hexadecimal digits as a UUID text with hyphens, upper case as WMI writes it.
bool UuidFromMachineId(const std::string& id, std::string& uuid)
{
    // Only 32 hex digits without hyphens are accepted. They split 8-4-4-4-12, so
    // "0123456789abcdef0123456789abcdef" becomes "01234567-89AB-CDEF-0123-456789ABCDEF".
    if (id.size() != 32) return false;
    for (char c : id)
        if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
    uuid = Upper(id.substr(0, 8) + "-" + id.substr(8, 4) + "-" + id.substr(12, 4) + "-" + id.substr(16, 4) + "-" +
                 id.substr(20));
    return true;
}

} // namespace

HRESULT Win32WmiGetString(LPCWSTR wmiClass, LPCWSTR property, std::wstring& value)
{
    if (!wmiClass || !property) return WBEM_E_NOT_FOUND;
    std::string dmi, machineId;
    {
        std::lock_guard<std::mutex> lock(g_machineLock);
        dmi = g_dmiFolder;
        machineId = g_machineIdFile;
    }
    std::string text;
    // Class and property names are compared ignoring case.
    if (!wcscasecmp(wmiClass, L"Win32_BaseBoard") && !wcscasecmp(property, L"SerialNumber")) {
        if (!ReadText(dmi + "/board_serial", text)) return WBEM_E_NOT_FOUND;
    } else if (!wcscasecmp(wmiClass, L"Win32_ComputerSystemProduct") && !wcscasecmp(property, L"UUID")) {
        std::string id;
        // product_uuid wins when it is readable and not blank, in upper case. The machine-id is
        // used only otherwise, and a machine-id in any other form also gives WBEM_E_NOT_FOUND.
        if (ReadText(dmi + "/product_uuid", text))
            text = Upper(text);
        else if (!ReadText(machineId, id) || !UuidFromMachineId(id, text))
            return WBEM_E_NOT_FOUND;
    } else {
        return WBEM_E_NOT_FOUND;
    }
    // The file text is taken as UTF-8 and converted to the wide result.
    value = Win32FromUtf8(text);
    return S_OK;
}

void Win32SetFirmwareFiles(const std::string& dmiFolder, const std::string& machineIdFile)
{
    std::lock_guard<std::mutex> lock(g_machineLock);
    g_dmiFolder = dmiFolder.empty() ? "/sys/class/dmi/id" : dmiFolder;
    g_machineIdFile = machineIdFile.empty() ? "/etc/machine-id" : machineIdFile;
}

BOOL Win32GetKernelVersion(DWORD* major, DWORD* minor, DWORD* build, DWORD* revision)
{
    std::string release;
    {
        std::lock_guard<std::mutex> lock(g_machineLock);
        release = g_kernelRelease;
    }
    // An empty stored release means the real one from uname is used.
    if (release.empty()) {
        utsname names;
        if (uname(&names) != 0) return FALSE;
        release = names.release;
    }
    DWORD parts[4] = {0, 0, 0, 0};
    int found = 0;
    // Each run of digits is one number, and any other character separates runs. "6.8.0-45-generic"
    // gives 6, 8, 0, 45; "5.15" gives 5, 15, 0, 0.
    for (size_t i = 0; i < release.size() && found < 4;) {
        if (!std::isdigit(static_cast<unsigned char>(release[i]))) {
            ++i;
            continue;
        }
        unsigned long long number = 0;
        while (i < release.size() && std::isdigit(static_cast<unsigned char>(release[i])))
            number = std::min<unsigned long long>(number * 10 + static_cast<unsigned>(release[i++] - '0'), 0xFFFF);
        parts[found++] = static_cast<DWORD>(number);
    }
    // A release with no digits gives FALSE, and the outputs are left untouched.
    if (!found) return FALSE;
    if (major) *major = parts[0];
    if (minor) *minor = parts[1];
    if (build) *build = parts[2];
    if (revision) *revision = parts[3];
    return TRUE;
}

void Win32SetKernelRelease(const std::string& release)
{
    std::lock_guard<std::mutex> lock(g_machineLock);
    g_kernelRelease = release;
}
