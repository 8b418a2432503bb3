/*
 * Holds the launcher's settings in one process-wide object. LoadConfig fills its members from
 * "default.conf" through CConfigFile and from the game version file in the game folder.
 * SaveConfig, SaveFeatureDownConfig and ApplyCloudConfig write them back in separate groups. The
 * text settings go through one table of member pointers, so loading and saving stay in step. The
 * game-log folder and the network diagnosis data sit behind their own mutexes, and
 * GetGamePersistentDataDir picks the game's data folder from the game-log setting, the game folder
 * and a per-user fallback that is formed once.
 */
#include "CGameCilentRuntime.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <set>

#include <Win32.h>
#include "DigestUtil.h"
#include "PathUtil.h"
#include "StringUtil.h"
#include "config/CConfigFile.h"
#include "config/ConfigFileIo.h"
#include "config/ConfigKeys.h"
#include "config/SettingValue.h"

using namespace ConfigKeys;

namespace {

// Games of this publisher keep their data below this folder of LocalAppDataLow.
const wchar_t kPersistentDataSubDir[] = L"\\Tolvy\\Korvath Reign";
// More DLC entries than this stand for a damaged count, not for a real list.
const int kMaxDlcEntries = 9999;

// One entry per UTF-16 setting. The member pointer lets LoadConfig and SaveConfig walk
// kTextSettings with the same code, so a new text setting needs one line here plus its member.
struct TextSetting {
    const char* section;
    const char* key;
    std::wstring CGameCilentRuntime::*value;
};

// The UTF-16 texts of "default.conf" in the order they are loaded and saved.
const TextSetting kTextSettings[] = {
    {kGame, kGameSavePath, &CGameCilentRuntime::m_gameSavePath},
    {kDownload, kSpeed, &CGameCilentRuntime::m_downloadSpeed},
    {kBgImage, kImagePath, &CGameCilentRuntime::m_bgImagePath},
    {kGame, kGamePackagePath, &CGameCilentRuntime::m_gamePackagePath},
    {kGame, kGamePackageMd5, &CGameCilentRuntime::m_gamePackageMd5},
    {kGameConfig, "re_os", &CGameCilentRuntime::m_reOs},
    {kGameConfig, "re_cpu", &CGameCilentRuntime::m_reCpu},
    {kGameConfig, "re_memory", &CGameCilentRuntime::m_reMemory},
    {kGameConfig, "re_display_card", &CGameCilentRuntime::m_reDisplayCard},
    {kGameConfig, "re_directx", &CGameCilentRuntime::m_reDirectx},
    {kGameConfig, "re_storage", &CGameCilentRuntime::m_reStorage},
    {kGameConfig, "low_os", &CGameCilentRuntime::m_lowOs},
    {kGameConfig, "low_cpu", &CGameCilentRuntime::m_lowCpu},
    {kGameConfig, "low_memory", &CGameCilentRuntime::m_lowMemory},
    {kGameConfig, "low_display_card", &CGameCilentRuntime::m_lowDisplayCard},
    {kGameConfig, "low_directx", &CGameCilentRuntime::m_lowDirectx},
    {kGameConfig, "low_storage", &CGameCilentRuntime::m_lowStorage},
    {kSetting, kAutoStart, &CGameCilentRuntime::m_autoStart},
    {kSetting, kStartAfterGame, &CGameCilentRuntime::m_startAfterGame},
    {kSetting, kCloseType, &CGameCilentRuntime::m_closeType},
    {kSetting, kSpeedLimit, &CGameCilentRuntime::m_speedLimit},
    {kSetting, kUserUrl, &CGameCilentRuntime::m_userUrl},
    {kSetting, kPrivacyUrl, &CGameCilentRuntime::m_privacyUrl},
    {kSetting, kLanguage, &CGameCilentRuntime::m_language},
};

// The default FEATURE_DOWN AutoDownPath as UTF-8: the program folder's text, then the game code,
// then " Game\".
std::string DefaultAutoDownPath()
{
    return FormatString("%s%s Game\\", WStringToUtf8(GetModuleDir()).c_str(), LAUNCHER_GAME_CODE_TEXT);
}

// The fallback folder, formed once; never destroyed, as threads that outlive main may ask.
struct CPersistentDataFallback {
    std::mutex lock;
    bool known = false;
    std::wstring folder;
};

CPersistentDataFallback& PersistentDataFallbackState()
{
    static auto* state = new CPersistentDataFallback;
    return *state;
}

std::wstring PersistentDataFallback()
{
    CPersistentDataFallback& state = PersistentDataFallbackState();
    std::lock_guard<std::mutex> hold(state.lock);
    if (!state.known) {
        std::wstring base;
        LPWSTR path = nullptr;
        // When the known folder cannot be found, base stays empty and the result is the sub-folder
        // text alone; CoTaskMemFree accepts the null that path still holds then.
        if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_LocalAppDataLow, 0, nullptr, &path)) && path) base = path;
        CoTaskMemFree(path);
        state.folder = base + kPersistentDataSubDir;
        state.known = true;
    }
    return state.folder;
}

std::mutex g_runtimeLock;
std::shared_ptr<CGameCilentRuntime> g_runtime;
// Runtimes that ResetInstance replaced: a thread that still holds one finds it whole, and
// it goes at the exit.
std::vector<std::shared_ptr<CGameCilentRuntime>> g_retiredRuntimes;

} // namespace

// The raw pointer stays valid after ResetInstance, because the replaced runtime is kept in
// g_retiredRuntimes rather than destroyed. The constructor loads the configuration while
// g_runtimeLock is held, so concurrent first calls all wait for one loaded runtime.
CGameCilentRuntime* CGameCilentRuntime::GetInstance()
{
    std::lock_guard<std::mutex> guard(g_runtimeLock);
    if (!g_runtime) g_runtime = std::make_shared<CGameCilentRuntime>();
    return g_runtime.get();
}

void CGameCilentRuntime::ResetInstance()
{
    std::lock_guard<std::mutex> guard(g_runtimeLock);
    if (g_runtime) g_retiredRuntimes.push_back(std::move(g_runtime));
    g_runtime.reset();
}

CGameCilentRuntime::CGameCilentRuntime()
{
    LoadConfig();
}

CGameCilentRuntime::~CGameCilentRuntime() = default;

std::wstring CGameCilentRuntime::GameVersionFilePath(const std::wstring& gameFolder)
{
    // The empty wide literal makes the adjacent narrow macro text part of one wide literal: with a
    // game code ABC the name is L"ABC_config.ini", appended to the folder.
    return gameFolder + L"" LAUNCHER_GAME_CODE_TEXT L"_config.ini";
}

void CGameCilentRuntime::LoadConfig()
{
    CConfigFile store;
    for (const TextSetting& setting : kTextSettings)
        this->*setting.value = Utf8ToWString(store.GetString(setting.section, setting.key));
    std::string netTryData = store.GetNetTryData();
    // The file keeps this data in Base64URL form. It is converted to standard Base64 before it is
    // stored, and an empty text stays empty.
    SetNetTryData(netTryData.empty() ? std::string() : Base64UrlToBase64(netTryData));
    m_slentSwitch = IntOrDefault(store.GetSlentSwitch(), 0);

    // Each default here matches the member's initialiser, so an empty key leaves the same value
    // that a new runtime has.
    m_vcRedistSwitch = IntOrDefault(store.GetVcRedistSwitch(), 1);
    m_vcRedistVersion1 = IntOrDefault(store.GetVcRedistVersion1(), 14);
    m_vcRedistVersion2 = IntOrDefault(store.GetVcRedistVersion2(), 40);
    m_vcRedistVersion3 = IntOrDefault(store.GetVcRedistVersion3(), 33810);
    m_vcRedistVersion4 = IntOrDefault(store.GetVcRedistVersion4(), 0);
    m_vcRedistDownloadUrl = Utf8ToWString(StringOrDefault(store.GetVcRedistDownloadUrl(), LAUNCHER_VC_REDIST_URL_TEXT));
    m_vcRedistFlag = IntOrDefault(store.GetVcRedistFlag(), 1);

    // Runs only when the game folder is known. It also replaces m_dlcList, and a file that is not
    // there leaves m_gameVersion empty.
    if (!m_gameSavePath.empty()) ReadGameVersionFile(m_gameVersion, GameVersionFilePath(m_gameSavePath));

    m_enableAutoDown = IntOrDefault(store.GetEnableAutoDown(), 1);
    m_autoDownPath = StringOrDefault(store.GetAutoDownPath(), DefaultAutoDownPath());
    m_reserveGameSwitch = IntOrDefault(store.GetReserveGameSwitch(), 0);
    m_firstPopFeatureDonwDlg = IntOrDefault(store.GetFirstPopFeatureDonwDlg(), 1);

    m_gameLogSwitch = IntOrDefault(store.GetGameLogSwitch(), 0);
    // Worker threads read the game-log path through GetSharedText, so it is written under
    // m_gameLogLock. It is stored as read, without the check that SetSharedText makes.
    std::lock_guard<std::mutex> guard(m_gameLogLock);
    m_gameLogPath = store.GetGameLogPath();
}

void CGameCilentRuntime::SaveConfig()
{
    CConfigFile store;
    for (const TextSetting& setting : kTextSettings)
        store.SetValue(setting.section, setting.key, WStringToUtf8(this->*setting.value));
    store.SetNetTryData(GetNetTryData());
    store.SetSlentSwitch(IntToText(m_slentSwitch));
    // The same store receives the FEATURE_DOWN values, so they are written together with the rest.
    SaveFeatureDownConfig(&store);
    if (!m_gameSavePath.empty()) WriteGameVersionFile(GameVersionFilePath(m_gameSavePath), std::wstring(m_gameVersion));
}

void CGameCilentRuntime::SaveFeatureDownConfig(CConfigFile* store)
{
    std::unique_ptr<CConfigFile> own;
    // When the caller gives no store, a local one is made, and own releases it when the call
    // returns.
    if (!store) {
        own.reset(new CConfigFile());
        store = own.get();
    }
    store->SetAutoDownPath(m_autoDownPath);
    store->SetEnableAutoDown(IntToText(m_enableAutoDown));
    store->SetReserveGameSwitch(IntToText(m_reserveGameSwitch));
    store->SetFirstPopFeatureDonwDlg(IntToText(m_firstPopFeatureDonwDlg));
}

void CGameCilentRuntime::ApplyCloudConfig()
{
    CConfigFile store;
    store.SetValue(kVcRedist, kSwitch, IntToText(m_vcRedistSwitch));
    store.SetValue(kVcRedist, kVersion1, IntToText(m_vcRedistVersion1));
    store.SetValue(kVcRedist, kVersion2, IntToText(m_vcRedistVersion2));
    store.SetValue(kVcRedist, kVersion3, IntToText(m_vcRedistVersion3));
    store.SetValue(kVcRedist, kVersion4, IntToText(m_vcRedistVersion4));
    store.SetValue(kVcRedist, kDownloadUrl, WStringToUtf8(m_vcRedistDownloadUrl));
    store.SetValue(kVcRedist, kFlag, IntToText(m_vcRedistFlag));
    std::lock_guard<std::mutex> guard(m_gameLogLock);
    store.SetValue(kGameLog, kPath, m_gameLogPath);
    store.SetValue(kGameLog, kSwitch, IntToText(m_gameLogSwitch));
}

bool CGameCilentRuntime::SetSharedText(const std::string& path)
{
    // The folder comes from the cloud answer and is joined to the game folder.
    bool safe = path.empty() || IsSafeRelativePath(path);
    // An empty path is accepted and clears the folder. A refused path such as "..\logs" also
    // leaves the folder empty and returns false.
    std::lock_guard<std::mutex> guard(m_gameLogLock);
    m_gameLogPath = safe ? path : std::string();
    return safe;
}

std::string CGameCilentRuntime::GetSharedText()
{
    std::lock_guard<std::mutex> guard(m_gameLogLock);
    return m_gameLogPath;
}

std::string CGameCilentRuntime::GetNetTryData()
{
    std::lock_guard<std::mutex> guard(m_netTryLock);
    return m_netTryData;
}

void CGameCilentRuntime::SetNetTryData(const std::string& data)
{
    std::lock_guard<std::mutex> guard(m_netTryLock);
    m_netTryData = data;
}

void CGameCilentRuntime::ForgetPersistentDataFallback()
{
    CPersistentDataFallback& state = PersistentDataFallbackState();
    std::lock_guard<std::mutex> hold(state.lock);
    state.known = false;
}

// The game-log folder inside the game folder when the switch puts it in force and it
// exists; else "LocalPersistentData\" inside the game folder for the known games when
// it exists; else the publisher's folder under LocalAppDataLow (no trailing '\').
std::wstring CGameCilentRuntime::GetGamePersistentDataDir()
{
    const std::wstring fallback = PersistentDataFallback();
    if (m_gameSavePath.empty()) return fallback;
    if (m_gameLogSwitch == 1) {
        std::string logPath = GetSharedText();
        if (!logPath.empty() && IsSafeRelativePath(logPath)) {
            std::wstring candidate = m_gameSavePath + Utf8ToWString(logPath) + L"\\";
            if (IsDirectoryExist(candidate)) return candidate;
        }
    }
    if (IsKnownGameId()) {
        std::wstring candidate = m_gameSavePath + L"LocalPersistentData\\";
        if (IsDirectoryExist(candidate)) return candidate;
    }
    return fallback;
}

void CGameCilentRuntime::ReadGameVersionFile(std::wstring& version, const std::wstring& path)
{
    // The DLC list is cleared first, so a file that cannot be opened leaves both the list and the
    // version empty.
    m_dlcList.clear();
    if (!CanOpenForReading(path)) {
        version.clear();
        return;
    }
    bool loaded = false;
    CConfigFile store(path, loaded);
    version = Utf8ToWString(store.GetString(kGame, kGameVersion));
    // A missing or unreadable count gives 0. A count above kMaxDlcEntries is cut down to it, and a
    // negative count makes the loop run no times.
    int count = std::min(IntOrDefault(store.GetString(kCount, kDlcNum), 0), kMaxDlcEntries);
    for (int n = 1; n <= count; ++n) {
        // Sections are DLC1 to DLCn, numbered from 1 in the same way WriteGameVersionFile writes
        // them.
        std::string section = WStringToUtf8(FormatWString(L"DLC%d", n));
        DlcInfo dlc;
        dlc.version = store.GetString(section, kDlcVersion);
        dlc.product_id = store.GetString(section, kDlcProductId);
        m_dlcList.push_back(dlc);
    }
}

void CGameCilentRuntime::WriteGameVersionFile(const std::wstring& path, const std::wstring& version)
{
    if (version.empty()) return;
    // The file is created when it cannot be opened for reading, before the store is made on path.
    if (!CanOpenForReading(path)) CreateEmptyFileIfMissing(path);
    bool loaded = false;
    CConfigFile store(path, loaded);
    store.SetValue(kGame, kGameVersion, WStringToUtf8(version));
    store.SetValue(kCount, kDlcNum, FormatString("%d", static_cast<int>(m_dlcList.size())));
    for (size_t i = 0; i < m_dlcList.size(); ++i) {
        std::string section = WStringToUtf8(FormatWString(L"DLC%d", static_cast<int>(i + 1)));
        store.SetValue(section, kDlcVersion, m_dlcList[i].version);
        store.SetValue(section, kDlcProductId, m_dlcList[i].product_id);
    }
}

int CGameCilentRuntime::ReadFileMd5List(const std::wstring& path, std::vector<FileMd5Item>& records)
{
    return ReadFileMd5Records(path, records);
}

bool IsKnownGameId()
{
    // Matched against the build's game id text; the game ids themselves are not explained here.
    static const std::set<std::string> known = {"14631", "14759", "19503"};
    return known.count(LAUNCHER_GAME_ID_TEXT) != 0;
}

bool IsSafeRelativePath(const std::string& path)
{
    // A leading separator, which makes the path rooted, refuses it at once, and so does any ':',
    // which a drive or stream name needs.
    if (path.empty() || path[0] == '\\' || path[0] == '/' || path.find(':') != std::string::npos) return false;
    size_t start = 0;
    // The loop runs while start <= size, so the last component is checked even after a trailing
    // separator. For "a/./b" the parts a, . and b pass. For "a/ ../b" the part " .." holds only
    // dots and blanks and is refused. Empty parts, as in "a//b", pass.
    while (start <= path.size()) {
        size_t end = path.find_first_of("\\/", start);
        if (end == std::string::npos) end = path.size();
        // Windows drops trailing dots and blanks of a component, so "..." and ". ." are ".." too.
        std::string part = path.substr(start, end - start);
        if (part != "." && !part.empty() && part.find_first_not_of(". ") == std::string::npos) return false;
        start = end + 1;
    }
    return true;
}
