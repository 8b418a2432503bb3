#pragma once
#include <new>

// What the launcher's global operator new throws when the heap has no memory
// left. It is a std::bad_alloc, so the handlers for std::exception around
// thread bodies and parsers see allocation failures too.
class CNewException : public std::bad_alloc {
public:
    CNewException() noexcept = default;
    const char* what() const noexcept override;
};

// Referenced by the linker (--undefined) so that the replacement allocator is
// part of every program that links the common services.
extern "C" const char LauncherAllocationRule[];
