/*
 * Creates the layer's COM objects by class id. Only in-process requests for CLSID_TaskbarList
 * succeed, through Win32CreateTaskbarList; any other class reports not registered.
 */
#include "WinCom.h"

#include "WinTaskbar.h"

#include <cstring>

HRESULT Win32CreateTaskbarList(REFIID iid, LPVOID* object);

bool IsEqualGUID(const GUID& a, const GUID& b)
{
    return a.Data1 == b.Data1 && a.Data2 == b.Data2 && a.Data3 == b.Data3 &&
           memcmp(a.Data4, b.Data4, sizeof(a.Data4)) == 0;
}

HRESULT CoCreateInstance(REFCLSID clsid, LPUNKNOWN outer, DWORD context, REFIID iid, LPVOID* object)
{
    if (object == nullptr) return E_INVALIDARG;
    *object = nullptr;
    if (outer != nullptr) return CLASS_E_NOAGGREGATION;
    if ((context & CLSCTX_INPROC_SERVER) != 0 && IsEqualGUID(clsid, CLSID_TaskbarList)) {
        return Win32CreateTaskbarList(iid, object);
    }
    return REGDB_E_CLASSNOTREG;
}
