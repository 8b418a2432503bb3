#pragma once
#include <Win32.h>
#include <string>

// The id of a running process whose program is the given full path (a drive path,
// any letter case, doubled backslashes allowed) or, for a bare name such as
// game.exe, whose program file has that name; 0 when none runs. Looks at no more
// than 2048 processes.
DWORD FindProcessIdByPath(const std::wstring& pathOrName);
