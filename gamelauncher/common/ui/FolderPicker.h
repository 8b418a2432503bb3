#pragma once
#include <ShellUi.h>
#include <Win32.h>
#include <string>

// The system folder picker for the launcher's windows. It lives in common_ui because
// the picker belongs to the window kit, which the windows link and the common
// services do not.

namespace folderpicker_detail {

// Opens the picker at the folder whose text lpData points to.
inline int SelectInitialFolder(HWND dialog, UINT message, LPARAM, LPARAM lpData)
{
    if (message == BFFM_INITIALIZED) SendMessageW(dialog, BFFM_SETSELECTIONW, TRUE, lpData);
    return 0;
}

} // namespace folderpicker_detail

// Lets the user pick a folder, opening at initialFolder when it is not empty (through
// callback when given, with initialFolder's text as its data). Returns the folder without
// a trailing '\' (a drive root D:\ gives D:), or, when subFolder is not empty, the
// folder, '\', subFolder and '\'; "" when the user cancels or picks an item that is no
// file-system folder. UI thread.
inline std::wstring BrowseForFolder(HWND owner, const std::wstring& title, const std::wstring& initialFolder,
                                    const std::wstring& subFolder, BFFCALLBACK callback = nullptr)
{
    wchar_t displayName[MAX_PATH] = {};
    BROWSEINFOW info = {};
    info.hwndOwner = owner;
    info.pidlRoot = nullptr;
    info.pszDisplayName = displayName;
    info.lpszTitle = title.c_str();
    info.ulFlags = BIF_RETURNONLYFSDIRS;
    if (!initialFolder.empty()) {
        info.lpfn = callback != nullptr ? callback : &folderpicker_detail::SelectInitialFolder;
        info.lParam = reinterpret_cast<LPARAM>(initialFolder.c_str());
    }
    PIDLIST_ABSOLUTE item = SHBrowseForFolderW(&info);
    if (!item) return L"";
    wchar_t path[MAX_PATH] = {};
    const BOOL gotPath = SHGetPathFromIDListW(item, path);
    CoTaskMemFree(item);
    if (!gotPath) return L"";
    std::wstring folder = path;
    if (!folder.empty() && folder.back() == L'\\') folder.pop_back();
    return subFolder.empty() ? folder : folder + L"\\" + subFolder + L"\\";
}
