#pragma once
#include "WinCom.h"

// The taskbar button's progress (ITaskbarList3). Headless, the layer records each
// window's state and value; calls are safe from any thread.
enum TBPFLAG {
    TBPF_NOPROGRESS = 0x0,
    TBPF_INDETERMINATE = 0x1,
    TBPF_NORMAL = 0x2,
    TBPF_ERROR = 0x4,
    TBPF_PAUSED = 0x8,
};

extern const GUID CLSID_TaskbarList;
extern const GUID IID_ITaskbarList3;

struct ITaskbarList3 : IUnknown {
    virtual HRESULT HrInit() = 0;
    virtual HRESULT SetProgressValue(HWND hwnd, ULONGLONG completed, ULONGLONG total) = 0;
    virtual HRESULT SetProgressState(HWND hwnd, TBPFLAG flags) = 0;

protected:
    ~ITaskbarList3() = default;
};

// What the taskbar shows for a window: false when no call was made for it.
bool Win32TaskbarProgress(HWND hwnd, TBPFLAG* state, ULONGLONG* completed, ULONGLONG* total);
// Makes creating the taskbar object fail (false) or work again (true), and forgets every
// recorded window.
void Win32SetTaskbarAvailable(bool available);
