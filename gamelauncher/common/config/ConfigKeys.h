/*
 * Gives each section and key name one constant, so that every reader and writer of these files
 * uses the same bytes. The constants are char arrays, which convert to the std::string parameters
 * of the store. Each group starts with an upper-case section name followed by keys read in that
 * section.
 */
#pragma once

// Sections and keys of "default.conf" and of the game version file. The store is
// case-sensitive: these spellings (SlentSwitch, FirstPopFeatureDonwDlg among them)
// are the only ones that reach the values.
namespace ConfigKeys {

constexpr char kGame[] = "GAME";
constexpr char kGameSavePath[] = "gamesavepath";
constexpr char kGamePackagePath[] = "gamepackagepath";
constexpr char kGamePackageMd5[] = "gamepackagemd5";
constexpr char kGameVersion[] = "gameversion";

constexpr char kDownload[] = "DOWNLOAD";
constexpr char kSpeed[] = "speed";

constexpr char kBgImage[] = "BGIMAGE";
constexpr char kImagePath[] = "imagepath";

// No key of this section has a constant; its low_storage key is spelled out in CConfigFile.
constexpr char kGameConfig[] = "GAMECONFIG";

constexpr char kSetting[] = "SETTING";
constexpr char kAutoStart[] = "auto_start";
constexpr char kStartAfterGame[] = "start_after_game";
constexpr char kCloseType[] = "close_type";
constexpr char kSpeedLimit[] = "speed_limit";
constexpr char kUserUrl[] = "user_url";
constexpr char kPrivacyUrl[] = "privacy_url";
constexpr char kLanguage[] = "language";

constexpr char kVcRedist[] = "VC_REDIST";
// Used with both VC_REDIST and GAME_LOG; the section passed with it decides which value is meant.
constexpr char kSwitch[] = "switch";
constexpr char kVersion1[] = "version1";
constexpr char kVersion2[] = "version2";
constexpr char kVersion3[] = "version3";
constexpr char kVersion4[] = "version4";
constexpr char kDownloadUrl[] = "download_url";
constexpr char kFlag[] = "flag";

constexpr char kNetTry[] = "NET_TRY";
constexpr char kNetTryData[] = "NetTryData";
constexpr char kSlentSwitch[] = "SlentSwitch";

constexpr char kFeatureDown[] = "FEATURE_DOWN";
constexpr char kAutoDownPath[] = "AutoDownPath";
constexpr char kEnableAutoDown[] = "EnableAutoDown";
constexpr char kReserveGameSwitch[] = "ReserveGameSwitch";
constexpr char kFirstPopFeatureDonwDlg[] = "FirstPopFeatureDonwDlg";

constexpr char kGameLog[] = "GAME_LOG";
// Read together with kGameLog by GetGameLogPath.
constexpr char kPath[] = "path";

// The game version file.
constexpr char kCount[] = "COUNT";
constexpr char kDlcNum[] = "DLCNUM";
// This is the bare key "version", a different key from the numbered version1 to version4.
constexpr char kDlcVersion[] = "version";
constexpr char kDlcProductId[] = "product_id";

} // namespace ConfigKeys
