#pragma once
#include <string>
#include "SevenZipInterfaces.h"

// Loads the library named folder + "7z.dll" in place of the one loaded before,
// printing the wrapper's messages on failure. Initialize calls it with the
// program folder.
bool LoadArchiveLibraryFrom(const std::wstring& folder);

// The folder of the running program with its trailing separator, or ".\" when
// its path cannot be had within MAX_PATH characters.
std::wstring ArchiveProgramFolder();

// CreateObject of the loaded library for the 7z format; E_FAIL when none is loaded.
HRESULT CreateArchiveObject(const GUID& interfaceId, void** out);
