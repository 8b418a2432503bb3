#pragma once
#include <string>
#include "SevenZipInterfaces.h"

namespace SevenZip {

// The system's copy of the library, used when the program folder has none.
extern const char* const kSystemLibraryPath;

// Loads the library that a Windows-form path ending in "7z.dll" names: the
// "7z.so" in that folder when it exists, else kSystemLibraryPath. Returns null
// (with the last error set and the reason on standard error) when loading
// fails or the library's interfaces are not laid out as these declarations
// expect (GetModuleProp(0) must answer 0) or its BSTR functions are missing.
// A loaded library becomes the one whose BSTR functions AllocString and
// FreeString use.
HMODULE LoadArchiveLibrary(const std::wstring& dllPath);

// Unloads a library that LoadArchiveLibrary gave; false when the system refuses.
bool FreeArchiveLibrary(HMODULE module);

// The address of one of the library's exports, or null.
void* GetArchiveLibraryProc(HMODULE module, const char* name);

// A BSTR copy of text made by the loaded library, or null when none is loaded
// or it has no memory. The caller hands it to the library or frees it.
BSTR AllocString(const wchar_t* text);

// Frees a BSTR made by the loaded library; null is ignored.
void FreeString(BSTR text);

// Frees what a PROPVARIANT holds (a BSTR) and leaves it empty.
void ClearProp(PROPVARIANT& prop);

} // namespace SevenZip
