// A second process for the cross-process tests: finds a window by class and title and
// brings it back as a second launcher copy would. Exit 0 when found, 3 when not.
#include "WinUser.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 3) {
        fprintf(stderr, "usage: ui_window_peer CLASS TITLE\n");
        return 2;
    }
    std::wstring className(argv[1], argv[1] + strlen(argv[1]));
    std::wstring title(argv[2], argv[2] + strlen(argv[2]));
    HWND hwnd = FindWindowW(className.c_str(), title.c_str());
    if (hwnd == nullptr || !IsWindow(hwnd)) return 3;
    if (IsIconic(hwnd)) {
        SendMessageW(hwnd, WM_SYSCOMMAND, SC_RESTORE, 0);
    } else {
        ShowWindow(hwnd, SW_SHOW);
    }
    SetForegroundWindow(hwnd);
    return 0;
}
