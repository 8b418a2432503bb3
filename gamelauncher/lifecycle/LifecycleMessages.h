#pragma once
// The main window's custom messages and timers, shared by the workers that post or arm
// them and the window that handles them. WM_USER is the toolkit's base (1024); the
// definitions below spell it the same way as the toolkit, so both may be included.

#ifndef WM_USER
#define WM_USER 0x0400u
#endif

#define WM_TRAY_NOTIFY (WM_USER + 1)                  // lParam: the mouse message
#define WM_ANNOUNCEMENT_READY (WM_USER + 101)         // 1125
#define WM_BANNER_CAROUSEL (WM_USER + 102)            // lParam 0 stops, otherwise starts
#define WM_UPDATE_TOOLBAR (WM_USER + 103)             // 1127
#define WM_LAUNCHER_UPDATE_FOUND (WM_USER + 104)      // 1128
#define WM_LAUNCHER_DOWNLOAD_PROGRESS (WM_USER + 105) // to the launcher-update dialog
#define WM_LAUNCHER_DOWNLOAD_DONE (WM_USER + 106)     // to the launcher-update dialog
#define WM_LAUNCHER_DOWNLOAD_FAILED (WM_USER + 107)   // to the launcher-update dialog
#define WM_LOCAL_MD5_READY (WM_USER + 108)            // 1132
#define WM_GAME_DOWNLOAD_PROGRESS (WM_USER + 109)     // wParam: percent 0-100
#define WM_UNCOMPRESS_PROGRESS (WM_USER + 110)        // wParam: percent of the current package
#define WM_UNCOMPRESS_SUCCESS (WM_USER + 111)         // 1135
#define WM_UNCOMPRESS_FAILED (WM_USER + 112)          // 1136
#define WM_GAME_DOWNLOAD_SUCCESS (WM_USER + 113)      // 1137
#define WM_PACKAGE_MD5_READY (WM_USER + 114)          // 1138
#define WM_GAME_DOWNLOAD_FAILED (WM_USER + 115)       // the text is in m_downloadErrorText
#define WM_HTTP_REQUEST_FAILED (WM_USER + 117)        // lParam: the status code to show
#define WM_INIT_GAME_CONFIG (WM_USER + 118)           // 1142
#define WM_TRAY_MENU_COMMAND (WM_USER + 120)          // wParam 1 quit, 2 show
#define WM_REPAIR_GAME (WM_USER + 121)                // 1145
#define WM_REPAIR_CHECK_PROGRESS (WM_USER + 122)      // wParam files checked, lParam files listed
#define WM_REPAIR_DOWNLOAD_START (WM_USER + 123)      // 1147
#define WM_REPAIR_SIZE_TEXT (WM_USER + 124)           // wParam: a std::wstring* the handler deletes
#define WM_REPAIR_PROGRESS (WM_USER + 125)            // wParam: percent 0-100
#define WM_REPAIR_SPEED (WM_USER + 126)               // wParam bytes per second, lParam seconds left
#define WM_REPAIR_RESULT (WM_USER + 127)              // lParam 0 success, otherwise failure
#define WM_REPAIR_ITEM_FAILED (WM_USER + 128)         // 1152
#define WM_REPAIR_ITEM_DONE (WM_USER + 129)           // 1153
#define WM_REPAIR_CONFIG_FAILED (WM_USER + 130)       // 1154
#define WM_MOBILE_GUIDE_READY (WM_USER + 131)         // the record is m_mobileGuide
#define WM_PAY_IMAGE_READY (WM_USER + 132)            // the record is m_webPay
#define WM_AUTO_UPDATE_GAME (WM_USER + 133)           // 1157
#define WM_SHOW_UPDATE_POP (WM_USER + 134)            // 1158
#define WM_AUTO_EXECUTE (WM_USER + 135)               // 1159
#define WM_GAME_QUIT_CHECK_UPDATE (WM_USER + 136)     // 1160
#define WM_RESERVE_STATE (WM_USER + 137)              // 1161
#define WM_WRITE_INSTALL_REGISTRY (WM_USER + 138)     // 1162
#define WM_GAME_DOWNLOAD_PAUSED (WM_USER + 139)       // 1163: enable btn_continuedownload
#define WM_PLAY_BUTTON_ENABLE (WM_USER + 140)         // 1164: wParam 1 enable btn_startgame, 0 disable
#define WM_VERSION_CHECK_UI (WM_USER + 141)           // 1165: wParam one of the VersionCheckUi values
#define WM_REINSTALL_SIZE_READY (WM_USER + 142)       // 1166: lParam a heap ReinstallSizeResult the handler frees
// The launcher-update dialog's message to itself that starts the automatic update. A
// number of its own: the system's WM_ENDSESSION (22) must never start an update.
#define WM_LAUNCHER_AUTO_UPDATE (WM_USER + 150) // 1174

// The wParam of WM_VERSION_CHECK_UI.
enum VersionCheckUi {
    kVersionCheckUiCannotDownload = 0, // hide label_compremd5, show btn_cannotdown
    kVersionCheckUiChecking = 1,       // btn_startgame shown and disabled, label_compremd5 with m_checkingText
};

// Timers of the main window, with their periods in milliseconds.
#define TIMER_CHECKING_DOTS 21
#define TIMER_APPLY_BG_IMAGE 22  // one shot
#define TIMER_GAME_INFO_READY 23 // one shot
#define TIMER_COMPARE_MD5_DOTS 24
#define TIMER_DOWNLOAD_REPORT 25
#define TIMER_BANNER 100
// The launcher-update dialog's own timer: starts the checked installer.
#define TIMER_RUN_INSTALLER 21

constexpr unsigned kCheckingDotsPeriodMs = 300;
constexpr unsigned kApplyBgImagePeriodMs = 1;
constexpr unsigned kGameInfoReadyPeriodMs = 1;
constexpr unsigned kCompareMd5DotsPeriodMs = 300;
constexpr unsigned kDownloadReportPeriodMs = 5000;
constexpr unsigned kBannerPeriodMs = 5000;
constexpr unsigned kRunInstallerPeriodMs = 300;
