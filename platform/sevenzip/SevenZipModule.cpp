/*
 * Loads the Linux build of the 7-Zip library for a Windows-form path and checks it before use. It
 * picks the file, opens it with dlopen, asks GetModuleProp whether its interfaces lack a virtual
 * destructor, and looks up its BSTR functions. The last library that passes becomes the source for
 * AllocString and FreeString, held in a mutex-guarded global that FreeArchiveLibrary clears when
 * that library goes. Every failure unloads the library, writes the reason to standard error and
 * sets a Windows error code.
 */
#include "SevenZipModule.h"

#include <dlfcn.h>
#include <unistd.h>
#include <cstdio>
#include <cwctype>
#include <mutex>

namespace SevenZip {

const char* const kSystemLibraryPath = "/usr/lib/p7zip/7z.so";

namespace {

// The loaded library's handle with its two BSTR functions; all are null when none is loaded.
struct CStringFunctions {
    HMODULE module = nullptr;
    SysAllocStringFunc alloc = nullptr;
    SysFreeStringFunc release = nullptr;
};

std::mutex g_stringsLock;
CStringFunctions g_strings;

// Returns a copy, so the library's function runs outside the lock.
CStringFunctions CurrentStrings()
{
    std::lock_guard<std::mutex> lock(g_stringsLock);
    return g_strings;
}

// Case-insensitive: "7z.dll" and "7Z.DLL" both match, while "dll" is too short.
bool EndsWithDll(const std::wstring& path)
{
    static const wchar_t kSuffix[] = L".dll";
    const size_t n = 4;
    if (path.size() < n) return false;
    for (size_t i = 0; i < n; ++i) {
        if (static_cast<wchar_t>(std::towlower(path[path.size() - n + i])) != kSuffix[i]) return false;
    }
    return true;
}

// The Linux file to load for a Windows-form library path.
std::string LinuxLibraryPath(const std::wstring& dllPath)
{
    std::wstring soPath = dllPath;
    // Example: "C:\app\7z.dll" becomes "C:\app\7z.so" before conversion; any other ending is kept.
    if (EndsWithDll(soPath)) soPath.replace(soPath.size() - 4, 4, L".so");
    std::string linuxPath;
    // The converted path is used only when it converts and the file exists; otherwise the system
    // copy is loaded.
    if (Win32PathToLinux(soPath, linuxPath) && ::access(linuxPath.c_str(), F_OK) == 0) return linuxPath;
    return kSystemLibraryPath;
}

void Refuse(void* handle, const std::string& path, const char* why, DWORD error)
{
    std::fprintf(stderr, "7-Zip library %s is refused: %s\n", path.c_str(), why);
    if (handle != nullptr) ::dlclose(handle);
    SetLastError(error);
}

} // namespace

HMODULE LoadArchiveLibrary(const std::wstring& dllPath)
{
    const std::string path = LinuxLibraryPath(dllPath);
    // RTLD_NOW binds every symbol at load, so unresolved ones fail here; RTLD_LOCAL keeps the
    // library's symbols from resolving for other libraries.
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* why = ::dlerror();
        Refuse(nullptr, path, why != nullptr ? why : "it cannot be loaded", ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    auto getModuleProp = reinterpret_cast<GetModulePropFunc>(::dlsym(handle, "GetModuleProp"));
    if (getModuleProp == nullptr) {
        Refuse(handle, path, "it has no GetModuleProp, so its interface layout is unknown", ERROR_BAD_EXE_FORMAT);
        return nullptr;
    }
    PROPVARIANT layout{};
    const HRESULT hr = getModuleProp(kModulePropInterfaceType, &layout);
    // The answer must be a VT_UI4 holding 0; any other type, value or failing result refuses the
    // library.
    if (hr != S_OK || layout.vt != VT_UI4 || layout.ulVal != kInterfaceTypeNoVirtualDestructor) {
        Refuse(handle, path,
               "GetModuleProp(0) does not answer 0: its IUnknown has a virtual destructor, "
               "which this program's interfaces do not have",
               ERROR_BAD_EXE_FORMAT);
        return nullptr;
    }
    CStringFunctions strings;
    strings.module = handle;
    strings.alloc = reinterpret_cast<SysAllocStringFunc>(::dlsym(handle, "SysAllocString"));
    strings.release = reinterpret_cast<SysFreeStringFunc>(::dlsym(handle, "SysFreeString"));
    if (strings.alloc == nullptr || strings.release == nullptr) {
        Refuse(handle, path, "it exports no SysAllocString and SysFreeString", ERROR_PROC_NOT_FOUND);
        return nullptr;
    }
    // Only a fully checked library replaces the current one; a failed load leaves the previous one
    // in use.
    std::lock_guard<std::mutex> lock(g_stringsLock);
    g_strings = strings;
    return handle;
}

bool FreeArchiveLibrary(HMODULE module)
{
    if (module == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return false;
    }
    {
        std::lock_guard<std::mutex> lock(g_stringsLock);
        // Only the current library's entry is cleared, so freeing an older one leaves AllocString
        // working.
        if (g_strings.module == module) g_strings = CStringFunctions{};
    }
    if (::dlclose(module) != 0) {
        SetLastError(ERROR_INVALID_HANDLE);
        return false;
    }
    return true;
}

void* GetArchiveLibraryProc(HMODULE module, const char* name)
{
    if (module == nullptr || name == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    void* proc = ::dlsym(module, name);
    if (proc == nullptr) SetLastError(ERROR_PROC_NOT_FOUND);
    return proc;
}

BSTR AllocString(const wchar_t* text)
{
    const CStringFunctions strings = CurrentStrings();
    if (strings.alloc == nullptr) return nullptr;
    // A null text becomes an empty BSTR rather than a null one.
    return strings.alloc(text != nullptr ? text : L"");
}

void FreeString(BSTR text)
{
    const CStringFunctions strings = CurrentStrings();
    if (text != nullptr && strings.release != nullptr) strings.release(text);
}

void ClearProp(PROPVARIANT& prop)
{
    if (prop.vt == VT_BSTR) FreeString(prop.bstrVal);
    // Other types own nothing and are simply reset, leaving vt at VT_EMPTY.
    prop = PROPVARIANT{};
}

} // namespace SevenZip
