#pragma once
#include "WinUser.h"

#include <functional>
#include <string>
#include <vector>

// What the headless shell recorded, and the answers tests give it.

struct UiTrayIconRecord {
    HWND hwnd;
    UINT id;
    UINT callbackMessage;
    UINT iconResource;
    std::wstring tip;
};
// The icons in the notification area now, in the order they were added.
std::vector<UiTrayIconRecord> UiTrayIcons();

// How often FlashWindow was called for hwnd.
int UiFlashCount(HWND hwnd);

// The Unicode text on the clipboard; false when it holds none.
bool UiClipboardText(std::wstring* text);
// Makes the next OpenClipboard calls fail (true) or succeed again (false).
void UiSetClipboardBusy(bool busy);

struct UiFolderPickerRequest {
    HWND owner;
    std::wstring title;
    UINT flags;
    // What the caller selected with BFFM_SETSELECTIONW during BFFM_INITIALIZED.
    std::wstring initialSelection;
};
// Answers the folder pickers of headless owners: the hook returns true with the chosen
// folder, or false for a cancel. Without a hook the kit's own chooser runs.
void UiSetFolderPickerHook(std::function<bool(const UiFolderPickerRequest&, std::wstring*)> hook);

// Forgets every record and answer (tray icons, flashes, clipboard, picker hook).
void UiResetRecorders();
