/*
 * Fills a Windows-layout CONTEXT record from a Linux signal ucontext, and reports the architecture
 * code that goes with that layout. On x86-64, each general register is copied one to one. The
 * packed segment word is split into four selectors, and the FXSAVE area is copied whole when the
 * kernel supplied one. On any other processor the record is only zeroed.
 */
#include "WinCrashContext.h"
#include <cstring>

#if defined(__x86_64__)

void Win32ContextFromUcontext(const ucontext_t* uc, CONTEXT* c)
{
    // Zeroing first leaves every field the ucontext has no source for at zero instead of stack
    // contents.
    std::memset(c, 0, sizeof(*c));
    const greg_t* g = uc->uc_mcontext.gregs;
    // The flags claim the control, integer, floating-point and segment parts, which are the ones
    // filled in below.
    c->ContextFlags = CONTEXT_FULL | CONTEXT_SEGMENTS;
    c->Rax = static_cast<DWORD64>(g[REG_RAX]);
    c->Rcx = static_cast<DWORD64>(g[REG_RCX]);
    c->Rdx = static_cast<DWORD64>(g[REG_RDX]);
    c->Rbx = static_cast<DWORD64>(g[REG_RBX]);
    c->Rsp = static_cast<DWORD64>(g[REG_RSP]);
    c->Rbp = static_cast<DWORD64>(g[REG_RBP]);
    c->Rsi = static_cast<DWORD64>(g[REG_RSI]);
    c->Rdi = static_cast<DWORD64>(g[REG_RDI]);
    c->R8 = static_cast<DWORD64>(g[REG_R8]);
    c->R9 = static_cast<DWORD64>(g[REG_R9]);
    c->R10 = static_cast<DWORD64>(g[REG_R10]);
    c->R11 = static_cast<DWORD64>(g[REG_R11]);
    c->R12 = static_cast<DWORD64>(g[REG_R12]);
    c->R13 = static_cast<DWORD64>(g[REG_R13]);
    c->R14 = static_cast<DWORD64>(g[REG_R14]);
    c->R15 = static_cast<DWORD64>(g[REG_R15]);
    c->Rip = static_cast<DWORD64>(g[REG_RIP]);
    c->EFlags = static_cast<DWORD>(g[REG_EFL]);
    // The kernel packs cs, gs, fs and ss into one word, 16 bits each.
    const uint64_t segments = static_cast<uint64_t>(g[REG_CSGSFS]);
    // Example: a packed word 0x002b000000000033 gives SegCs 0x33, SegGs 0, SegFs 0 and SegSs 0x2b.
    c->SegCs = static_cast<WORD>(segments & 0xffff);
    c->SegGs = static_cast<WORD>((segments >> 16) & 0xffff);
    c->SegFs = static_cast<WORD>((segments >> 32) & 0xffff);
    c->SegSs = static_cast<WORD>((segments >> 48) & 0xffff);
    // With no saved floating-point state, FltSave and MxCsr keep the zeros from the memset.
    if (uc->uc_mcontext.fpregs) {
        // The sizes must agree so that the memcpy copies exactly one save area into FltSave.
        static_assert(sizeof(*uc->uc_mcontext.fpregs) == sizeof(c->FltSave), "FXSAVE area");
        std::memcpy(c->FltSave, uc->uc_mcontext.fpregs, sizeof(c->FltSave));
        // CONTEXT keeps its own MxCsr field beside the copy inside FltSave, so it is set
        // separately.
        c->MxCsr = uc->uc_mcontext.fpregs->mxcsr;
    }
}

WORD Win32ContextArchitecture()
{
    return 9;
}

#else

void Win32ContextFromUcontext(const ucontext_t*, CONTEXT* c)
{
    std::memset(c, 0, sizeof(*c));
}

WORD Win32ContextArchitecture()
{
    return 0xffff;
}

#endif
