/*
 * Lets callers look up functions only in the program itself. GetModuleHandleA accepts only a null
 * name, and GetProcAddress accepts only the handle GetModuleHandleW(nullptr) returns. It resolves
 * names with dlsym over the global scope, then keeps a symbol only if it lies in the same loaded
 * object as GetProcAddress itself.
 */
#include "WinProcAddress.h"

#include <dlfcn.h>
#include "WinError.h"
#include "WinModule.h"

HMODULE GetModuleHandleA(LPCSTR name)
{
    if (name != nullptr) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    return GetModuleHandleW(nullptr);
}

FARPROC GetProcAddress(HMODULE module, LPCSTR name)
{
    if (module == nullptr || module != GetModuleHandleW(nullptr)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    void* proc = name != nullptr ? ::dlsym(RTLD_DEFAULT, name) : nullptr;
    // Only the program's own exports count, not those of the libraries it uses.
    Dl_info found{}, self{};
    // dladdr reports the base of the object holding an address. A symbol from any shared library
    // has a different base and is dropped, as is a null name.
    if (proc != nullptr &&
        (::dladdr(proc, &found) == 0 || ::dladdr(reinterpret_cast<void*>(&GetProcAddress), &self) == 0 ||
         found.dli_fbase != self.dli_fbase))
        proc = nullptr;
    if (proc == nullptr) {
        SetLastError(ERROR_PROC_NOT_FOUND);
        return nullptr;
    }
    return reinterpret_cast<FARPROC>(proc);
}
