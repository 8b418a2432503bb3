#pragma once
#include "WinTypes.h"

// COM and OLE on the calling thread. The layer's objects need no apartment; these
// keep the count that Windows keeps, so a program's pairs of calls behave as there.
#define COINIT_APARTMENTTHREADED 0x2u

// S_OK for the thread's first call, S_FALSE for each further one.
HRESULT CoInitialize(LPVOID reserved);
HRESULT CoInitializeEx(LPVOID reserved, DWORD coInit);
// Ends one CoInitialize of the calling thread.
void CoUninitialize();
HRESULT OleInitialize(LPVOID reserved);
void OleUninitialize();
