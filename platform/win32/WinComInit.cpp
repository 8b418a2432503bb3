/*
 * Counts CoInitialize calls per thread, so the first returns S_OK and later ones S_FALSE. The
 * count never drops below zero, and the Ole calls forward to the Co calls.
 */
#include "WinComInit.h"

namespace {

thread_local int t_comCount = 0;

} // namespace

HRESULT CoInitializeEx(LPVOID, DWORD)
{
    return t_comCount++ == 0 ? S_OK : S_FALSE;
}

HRESULT CoInitialize(LPVOID reserved)
{
    return CoInitializeEx(reserved, COINIT_APARTMENTTHREADED);
}

void CoUninitialize()
{
    if (t_comCount > 0) --t_comCount;
}

HRESULT OleInitialize(LPVOID reserved)
{
    return CoInitialize(reserved);
}

void OleUninitialize()
{
    CoUninitialize();
}
