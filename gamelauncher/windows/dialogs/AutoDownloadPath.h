#pragma once
#include <UIlib.h>

// Lets the user pick the automatic download's folder through the folder picker, opening at
// the folder the edit holds; the picked folder (with the game's own folder below it) goes
// into the edit and the log. A cancel changes nothing. UI thread.
void ChooseAutoDownloadPath(HWND owner, DuiLib::CEditUI* edit);
