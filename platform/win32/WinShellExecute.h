#pragma once
#include <functional>
#include <string>
#include "WinTypes.h"

#ifndef SW_HIDE
#define SW_HIDE 0
#endif
#ifndef SW_SHOWNORMAL
#define SW_SHOWNORMAL 1
#endif
#ifndef SW_SHOW
#define SW_SHOW 5
#endif
#define SEE_MASK_DEFAULT 0x00000000u
#define SEE_MASK_NOCLOSEPROCESS 0x00000040u
#define SEE_MASK_FLAG_NO_UI 0x00000400u
#define SE_ERR_FNF 2
#define SE_ERR_ACCESSDENIED 5
#define SE_ERR_NOASSOC 31

struct SHELLEXECUTEINFOW {
    DWORD cbSize;
    ULONG fMask;
    HWND hwnd;
    LPCWSTR lpVerb;
    LPCWSTR lpFile;
    LPCWSTR lpParameters;
    LPCWSTR lpDirectory;
    int nShow;
    HINSTANCE hInstApp;
    void* lpIDList;
    LPCWSTR lpClass;
    void* hkeyClass;
    DWORD dwHotKey;
    HANDLE hIconOrMonitor;
    HANDLE hProcess;
};
typedef SHELLEXECUTEINFOW* LPSHELLEXECUTEINFOW;

// Opens file with the verb "open" (or none; other verbs have no association here).
// An http or https address goes to the user's browser (xdg-open, or the browser
// hook of the tests); a program (Windows form, ".exe" optional) runs with the
// parameters split by the Windows rules, in directory or the current folder, as a
// process of its own with no window and nothing inherited. Anything else (other
// address schemes, documents) has no association. "explorer.exe" (or "explorer"),
// Windows' file manager, with one existing folder as its parameter shows that folder
// in the user's file manager (xdg-open, or the folder hook of the tests). A value above 32 on success,
// else SE_ERR_FNF (no such file), SE_ERR_ACCESSDENIED or SE_ERR_NOASSOC.
HINSTANCE ShellExecuteW(HWND owner, LPCWSTR verb, LPCWSTR file, LPCWSTR parameters, LPCWSTR directory, INT show);
// As ShellExecuteW, the result in hInstApp; with SEE_MASK_NOCLOSEPROCESS a started
// program's process handle comes back in hProcess (null for an address).
BOOL ShellExecuteExW(SHELLEXECUTEINFOW* info);

// Tests: while a hook is set, addresses go to it instead of a browser; its answer
// tells whether the browser took them.
void Win32SetBrowserHook(std::function<bool(const std::wstring& url)> hook);
// Tests: while a hook is set, folders for the file manager go to it (as Linux paths)
// instead; its answer tells whether the file manager took them.
void Win32SetFolderHook(std::function<bool(const std::string& folder)> hook);

// One program start as ShellExecuteW or ShellExecuteExW was asked for it.
struct Win32ProgramStart {
    HWND owner;
    std::wstring verb; // "" for the default verb (none given)
    std::wstring file;
    std::wstring parameters;
    std::wstring directory;
    int show;
};
// Tests: while a recorder is set, a program that would run (it exists and may run) is
// not started; the start goes to the recorder, whose answer is the result (above 32 for
// a start). Addresses and the file manager are not recorded.
void Win32SetProgramRecorder(std::function<int(const Win32ProgramStart& start)> recorder);
