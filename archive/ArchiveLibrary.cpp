/*
 * Loads the 7-Zip library and keeps its CreateObject entry, through which every 7z archive object
 * is made. Initialize finds the program folder and loads the library from it. CreateArchiveObject
 * then builds the reader and writer from the stored entry, and fails with E_FAIL until a load has
 * succeeded.
 */
#include "ArchiveLibrary.h"

#include <cstdio>
#include "ArchiveApi.h"
#include "SevenZipModule.h"

namespace {

// Written only by Initialize, which the launcher calls once at start. The
// module stays loaded until the process ends: unloading it at exit would pull
// the code from under any unpack thread still running then.
HMODULE g_module = nullptr;
SevenZip::CreateObjectFunc g_createObject = nullptr;

} // namespace

std::wstring ArchiveProgramFolder()
{
    wchar_t path[MAX_PATH + 1] = {};
    const DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH + 1);
    // The buffer holds one character more than MAX_PATH, so a return above MAX_PATH means the path
    // was cut short.
    if (n == 0 || n > MAX_PATH) return L".\\";
    const std::wstring full(path, n);
    const size_t sep = full.find_last_of(L"\\/");
    if (sep == std::wstring::npos) return L".\\";
    return full.substr(0, sep + 1);
}

bool LoadArchiveLibraryFrom(const std::wstring& folder)
{
    const std::wstring libraryPath = folder + L"7z.dll";
    bool unloaded = true;
    if (g_module != nullptr) {
        // The entry is cleared before the old module is freed, so it never points into unloaded
        // code. If the free fails, the old handle stays and the load is reported as failed.
        g_createObject = nullptr;
        if (SevenZip::FreeArchiveLibrary(g_module))
            g_module = nullptr;
        else
            unloaded = false;
    }
    if (unloaded) g_module = SevenZip::LoadArchiveLibrary(libraryPath);
    if (!unloaded || g_module == nullptr) {
        std::fputs("\nCan not load 7-zip library\n", stdout);
        std::fflush(stdout);
        return false;
    }
    g_createObject =
        reinterpret_cast<SevenZip::CreateObjectFunc>(SevenZip::GetArchiveLibraryProc(g_module, "CreateObject"));
    if (g_createObject == nullptr) {
        if (SevenZip::FreeArchiveLibrary(g_module)) g_module = nullptr;
        std::fputs("\nCan not get CreateObject\n", stdout);
        std::fflush(stdout);
        return false;
    }
    return true;
}

HRESULT CreateArchiveObject(const GUID& interfaceId, void** out)
{
    *out = nullptr;
    if (g_createObject == nullptr) return E_FAIL;
    return g_createObject(&SevenZip::CLSID_Format7z, &interfaceId, out);
}

ARCHIVE_API bool Initialize()
{
    return LoadArchiveLibraryFrom(ArchiveProgramFolder());
}

ARCHIVE_API void Uninitialize() {}
