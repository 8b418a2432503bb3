#pragma once
#include <UIlib.h>
#include <Win32.h>
#include <string>

// Paths in the controls that show them: the player reads and types the desktop's form
// (/home/me/Games/QARTEX Game/), while the system keeps the Windows form inside.

// Shows the Windows-form path in control, in the form the player reads. UI thread.
inline void SetPathText(DuiLib::CControlUI* control, const std::wstring& path)
{
    if (control != nullptr) control->SetText(Win32PathForDisplay(path).c_str());
}

// The Windows form of the path that control shows; "" for an empty or missing control, and
// a text that is no path stays as it is. UI thread.
inline std::wstring GetPathText(DuiLib::CControlUI* control)
{
    if (control == nullptr) return L"";
    const std::wstring shown = control->GetText();
    std::wstring path;
    return Win32PathFromDisplay(shown, path) ? path : shown;
}
