// The launcher's own version: the build setting's, or, for a second program built from
// the same libraries at another version (the demo's newer launcher), the version that
// program names in LAUNCHER_OTHER_VERSION_TEXT. Nothing else lives in this file, so that
// such a program compiles only this file again and its definitions take the place of
// the library's.
#include "LauncherConstants.h"

#ifdef LAUNCHER_OTHER_VERSION_TEXT
#define LAUNCHER_OWN_VERSION_TEXT LAUNCHER_OTHER_VERSION_TEXT
#else
#define LAUNCHER_OWN_VERSION_TEXT LAUNCHER_APP_VERSION_TEXT
#endif

const wchar_t* const kLauncherVersion = LAUNCHER_WIDEN(LAUNCHER_OWN_VERSION_TEXT);
const char* const kLauncherVersionUtf8 = LAUNCHER_OWN_VERSION_TEXT;
