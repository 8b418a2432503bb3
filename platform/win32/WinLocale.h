#pragma once
#include <string>
#include "WinTypes.h"

typedef WORD LANGID;

// The user's interface language as a Windows language id, from the locale of the
// messages ($LC_ALL, else $LC_MESSAGES, else $LANG, as "ll_TT.codeset@modifier"):
// a known language and territory give their id, a known language alone its main
// id, anything else (C, POSIX, unset, unknown) English (United States), 0x0409.
LANGID GetUserDefaultUILanguage();
// The id of one locale name, by the rules above.
LANGID Win32LanguageIdFromLocale(const std::string& locale);
// Makes GetUserDefaultUILanguage answer id (tests); 0 asks the locale again.
void Win32SetUiLanguageOverride(LANGID id);
