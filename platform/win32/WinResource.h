#pragma once
#include "WinTypes.h"

// Resources of the program: Windows keeps them in the executable's resource section;
// here a program's parts register their blobs at start-up (for example the skin's
// generated source) and the usual calls find them. Names and types are strings (matched
// without regard to ASCII case, as Windows does) or integers made with MAKEINTRESOURCEW.

typedef void* HRSRC;
typedef void* HGLOBAL;

#define MAKEINTRESOURCEW(i) (reinterpret_cast<LPWSTR>(static_cast<ULONG_PTR>(static_cast<WORD>(i))))
#define IS_INTRESOURCE(r) ((reinterpret_cast<ULONG_PTR>(r) >> 16) == 0)

#define ERROR_RESOURCE_DATA_NOT_FOUND 1812u
#define ERROR_RESOURCE_TYPE_NOT_FOUND 1813u
#define ERROR_RESOURCE_NAME_NOT_FOUND 1814u
#define ERROR_RESOURCE_LANG_NOT_FOUND 1815u

// Registers size bytes at data (which must outlive every user, normally static data)
// as the resource name of type in module (null: the program itself). A second blob
// under the same module, type and name replaces the first. Safe from any thread and
// from static initialisers; always TRUE.
BOOL Win32RegisterResource(HMODULE module, LPCWSTR type, LPCWSTR name, const void* data, DWORD size);

// The resource name of type in module (null: the program); null with
// ERROR_RESOURCE_TYPE_NOT_FOUND or ERROR_RESOURCE_NAME_NOT_FOUND when there is none.
HRSRC FindResourceW(HMODULE module, LPCWSTR name, LPCWSTR type);
// The loaded resource of a found one; null for a null resource.
HGLOBAL LoadResource(HMODULE module, HRSRC resource);
// The first byte of a loaded resource; null for a null one.
LPVOID LockResource(HGLOBAL loaded);
// The size in bytes of a found resource; 0 for a null one.
DWORD SizeofResource(HMODULE module, HRSRC resource);
// Resources stay loaded for the process's life; FALSE as on Windows.
BOOL FreeResource(HGLOBAL loaded);
