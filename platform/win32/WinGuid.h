#pragma once
#include "WinTypes.h"

// A new random (version 4) GUID from the system's random source; E_FAIL when the
// source cannot be read, E_INVALIDARG for a null pointer.
HRESULT CoCreateGuid(GUID* guid);
