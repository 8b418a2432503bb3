#pragma once
#include "WinCrash.h"
#include <ucontext.h>

// The registers of a signal's ucontext in the x64 CONTEXT layout; signal-safe.
// On other processors the context stays empty (ContextFlags 0).
void Win32ContextFromUcontext(const ucontext_t* uc, CONTEXT* context);

// The processor architecture code of minidump files for this build (9 for x64).
WORD Win32ContextArchitecture();
