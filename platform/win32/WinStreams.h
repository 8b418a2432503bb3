#pragma once
#include "WinTypes.h"

// Alternate data streams. Linux files have none and this layer offers no
// FindFirstStreamW or FindNextStreamW: code looks them up by name (and finds
// null) as it would on a Windows release without them.

#ifndef ERROR_CALL_NOT_IMPLEMENTED
#define ERROR_CALL_NOT_IMPLEMENTED 120u
#endif

enum STREAM_INFO_LEVELS { FindStreamInfoStandard, FindStreamInfoMaxInfoLevel };

struct WIN32_FIND_STREAM_DATA {
    LARGE_INTEGER StreamSize;
    WCHAR cStreamName[MAX_PATH + 36];
};

typedef HANDLE (*FindFirstStreamWFunc)(LPCWSTR fileName, STREAM_INFO_LEVELS level, LPVOID findData, DWORD flags);
typedef BOOL (*FindNextStreamWFunc)(HANDLE find, LPVOID findData);
