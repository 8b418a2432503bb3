#include "http/HttpTexts.h"

#include <cwchar>

// Until the skin's language tables are reachable from here, the English texts stand in.
std::wstring GetHttpText(const wchar_t* id) {
    if (!id) return std::wstring();
    if (std::wcscmp(id, L"DOWNLOAD_SERVER_ERROR") == 0) return L"Download server error. (%d)";
    if (std::wcscmp(id, L"TIME_OVER_ONEDAY") == 0) return L"Over 1d";
    return id;
}
