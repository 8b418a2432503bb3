#pragma once
// Build constants of the launcher program. The texts come from the build settings
// (CMake cache variables); the defaults below are this game's.

#ifndef LAUNCHER_GAME_TITLE_TEXT
#define LAUNCHER_GAME_TITLE_TEXT "Korvath Reign"
#endif
#ifndef LAUNCHER_APP_VERSION_TEXT
#define LAUNCHER_APP_VERSION_TEXT "1.7.3"
#endif

#define LAUNCHER_WIDEN2(text) L##text
#define LAUNCHER_WIDEN(text) LAUNCHER_WIDEN2(text)

// The game title: the main window's caption (by which a second copy finds the first),
// the tray tip and the application name of the start event.
constexpr const wchar_t* kGameTitle = LAUNCHER_WIDEN(LAUNCHER_GAME_TITLE_TEXT);
// The launcher's own version, which it reports and compares with the service's
// (LauncherVersion.cpp holds it).
extern const wchar_t* const kLauncherVersion;
extern const char* const kLauncherVersionUtf8;
// The game id (a number, used as text) and the game code.
constexpr const wchar_t* kGameIdText = LAUNCHER_WIDEN(LAUNCHER_GAME_ID_TEXT);
constexpr const wchar_t* kGameCode = LAUNCHER_WIDEN(LAUNCHER_GAME_CODE_TEXT);
// The main window's class name, by which a second copy finds the first.
constexpr const wchar_t* kMainWindowClass = L"CGameLauncherWnd";
// Resources of the program: the skin archive and the icon of the window and the tray.
constexpr const wchar_t* kSkinResourceType = L"ZIPRES";
constexpr unsigned kSkinResourceId = 132;
constexpr unsigned kLauncherIconId = 130;
// The event page of the main window and the start-up.
constexpr const wchar_t* kMainEventPage = L"launcher_mainInterface";
