/*
 * Looks up the stream-enumeration functions once, during static initialization, and gives every
 * caller the same pair. A missing module or function leaves its pointer null.
 */
#include "StreamFunctions.h"

#include "WinProcAddress.h"

namespace {

CStreamFunctions LookUpStreamFunctions()
{
    CStreamFunctions functions;
    HMODULE kernel = GetModuleHandleA("kernel32.dll");
    if (kernel != nullptr) {
        functions.findFirstStream = reinterpret_cast<FindFirstStreamWFunc>(GetProcAddress(kernel, "FindFirstStreamW"));
        functions.findNextStream = reinterpret_cast<FindNextStreamWFunc>(GetProcAddress(kernel, "FindNextStreamW"));
    }
    return functions;
}

CStreamFunctions g_streamFunctions = LookUpStreamFunctions();

} // namespace

CStreamFunctions& StreamFunctions()
{
    return g_streamFunctions;
}
