/*
 * Decides which one package the installed game needs, asks the download servers for its size, and
 * returns what to do next as LifecycleSteps. RunGameData drives it. ChooseGamePackage picks the
 * matching update patch or the full package. QueryPackageSize tries url, then each backup, adding
 * a failure event for each miss. A final step arms TIMER_GAME_INFO_READY. ParsePackageSize reads
 * the answer's size texts and WholeBytes turns a size into whole bytes for logs. ResetInstallRoad
 * empties what a new check replaces.
 */
#include "GameData.h"
#include "events/EventParams.h"

#include <json/json.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <exception>

#include "LauncherEvents.h"
#include "LifecycleMessages.h"
#include "Logger.h"
#include "StringUtil.h"
#include "http/CCurlHelper.h"

namespace {

const wchar_t kSizeFailedEvent[] = L"launcher_mainInterface.get_game_size.failed";

LauncherEvent SizeFailedEvent(const char* member, const std::string& url)
{
    CEventParams params;
    // The member names the address kind: "url" for the main address, "reserve_temp" for a backup.
    params[member] = url;
    return MainEvent(kSizeFailedEvent, params);
}

// kind 0 marks the full package; the backup address is appended, so callers pass a fresh package.
void FullPackage(const GameInfo& info, GamePackage& package)
{
    package.url = info.package_url;
    package.md5 = info.package_md5;
    package.backupUrls.push_back(info.package_url_backup);
    package.kind = 0;
    package.version = info.game_version;
    package.uncompressedSize = ParsePackageSize(info.package_uncompress_size);
}

// One size query; true with the size when the server named one.
bool QuerySize(const std::string& url, double& size, const std::atomic<bool>* stop)
{
    // remote starts below 0, so a helper result of 0 that stores no size still counts as no size.
    double remote = -1;
    CCurlHelper helper;
    helper.SetStopFlag(stop);
    int rc = helper.GetRemoteFileSize(url, &remote);
    if (rc != 0 || remote < 0) return false;
    size = remote;
    return true;
}

} // namespace

double ParsePackageSize(const std::string& text)
{
    // An empty text is an absent size: 0 with no log line.
    if (text.empty()) return 0;
    // Digits only, and at most the largest signed 64-bit value: a sign, a fraction or a
    // number beyond that is no byte count.
    bool digits = text.find_first_not_of("0123456789") == std::string::npos;
    long long value = 0;
    if (digits) {
        char* end = nullptr;
        errno = 0;
        value = std::strtoll(text.c_str(), &end, 10);
        // strtoll would accept blanks and a sign, which the digit check already refused; past the
        // signed range it sets ERANGE, so "99999999999999999999" is refused here.
        digits = errno == 0 && *end == '\0';
    }
    if (!digits) {
        LOG_ERROR("the answer's size is not a byte count and is taken as absent: " + text.substr(0, 64));
        return 0;
    }
    return static_cast<double>(value);
}

long long WholeBytes(double size)
{
    // 2^63 is the first double past the signed 64-bit range.
    if (!(size > 0)) return 0;
    if (size >= 9223372036854775808.0) return INT64_MAX;
    return static_cast<long long>(size);
}

GamePackage ChooseGamePackage(const GameInfo& info, const std::wstring& installedGameVersion)
{
    GamePackage package;
    LOG_INFO("开始判断游戏是否需要更新");
    LOG_INFO_W(L"游戏本地版本：" + installedGameVersion);
    LOG_INFO("游戏最新版本：" + info.game_version);
    // No installed game: the full package, with the answer's package_size as its size.
    if (installedGameVersion.empty()) {
        FullPackage(info, package);
        package.size = ParsePackageSize(info.package_size);
        return package;
    }
    const std::string installed = WStringToUtf8(installedGameVersion);
    for (const DiffPackageInfo& diff : info.diff_packages) {
        // A patch is taken only when its diff_version equals the installed version exactly; the
        // first match wins.
        if (diff.diff_version != installed) continue;
        LOG_INFO("存在对应升级补丁：" + diff.diff_version);
        package.url = diff.diff_package_url;
        package.md5 = diff.diff_package_md5;
        package.backupUrls.push_back(diff.diff_package_url_backup);
        package.kind = 1;
        package.version = diff.diff_version;
        package.uncompressedSize = ParsePackageSize(diff.diff_package_uncompress_size);
        package.isDiffUrl = package.url.find("_sdk_diff") != std::string::npos;
        return package;
    }
    // The installed version is the answer's and no patch matched: the package stays default, its
    // empty url making RunGameData skip the size query. A different version with no patch gets the
    // full package, sized later by QueryPackageSize.
    if (installed != info.game_version) FullPackage(info, package);
    return package;
}

double FallbackPackageSize(const GameInfo& info, const GamePackage& /*package*/)
{
    return ParsePackageSize(info.package_size);
}

bool QueryPackageSize(const GameInfo& info, GamePackage& package, const std::function<bool()>& windowAlive,
                      const std::atomic<bool>* stop, LifecycleSteps& steps, std::vector<std::string>& sizeQueries,
                      bool& sizeFromServer)
{
    // A null stop means never stopped.
    auto stopped = [stop] { return stop && stop->load(); };
    sizeFromServer = false;
    if (stopped()) return false;
    sizeQueries.push_back(package.url);
    double size = 0;
    bool found = QuerySize(package.url, size, stop);
    if (found) {
        if (stopped() || (windowAlive && !windowAlive())) {
            LOG_INFO("窗口已经释放，终止之后运行");
            return false;
        }
        LOG_INFO(FormatString("从cdn服务器获取文件大小成功：%s 文件大小：%.0f", package.url.c_str(), size));
    } else {
        if (stopped()) return false;
        // The main address's failure event goes in before any backup is tried, so steps keep the
        // order of the queries.
        steps.push_back(LifecycleStep::Event(SizeFailedEvent("url", package.url)));
        LOG_INFO("从cdn服务器获取文件大小失败：" + package.url);
        for (const std::string& backup : package.backupUrls) {
            if (stopped()) return false;
            sizeQueries.push_back(backup);
            if (QuerySize(backup, size, stop)) {
                found = true;
                LOG_INFO(FormatString("从cdn服务器获取文件大小成功：%s 文件大小：%.0f", backup.c_str(), size));
                break;
            }
            if (stopped()) return false;
            LOG_INFO("从cdn服务器获取文件大小失败：" + backup);
            steps.push_back(LifecycleStep::Event(SizeFailedEvent("reserve_temp", backup)));
        }
    }
    sizeFromServer = found;
    package.size = found ? size : FallbackPackageSize(info, package);
    return true;
}

GameDataResult RunGameData(const GameDataRequest& request)
{
    GameDataResult result;
    result.generation = request.generation;
    try {
        const GameInfo& info = request.gameInfo;
        GamePackage& package = result.package;
        package = ChooseGamePackage(info, request.installedGameVersion);
        // Only a first install sends this event; its size is the answer's package_size, e.g.
        // "2147483648" logged as 2147483648.
        if (request.installedGameVersion.empty()) {
            long long size = WholeBytes(package.size);
            LOG_INFO(FormatString("从服务器获取文件大小：%lld", size));
            CEventParams params;
            params["size"] = FormatString("url:%s size:%lld", package.url.c_str(), size);
            result.steps.push_back(
                LifecycleStep::Event(MainEvent(L"launcher_mainInterface.download_file.get_game_size", params)));
        }
        if (!package.url.empty()) {
            if (!QueryPackageSize(info, package, request.windowAlive, request.stop, result.steps, result.sizeQueries,
                                  result.sizeFromServer)) {
                // Steps gathered so far are dropped too, and no timer is armed.
                result.windowGone = true;
                result.steps.clear();
                return result;
            }
        }
    } catch (const std::exception& e) {
        // The size is only a help for the progress; the road goes on with what it has.
        LOG_INFO(std::string("game data failed: ") + e.what());
    }
    // Armed on every path except windowGone, after an exception too.
    result.steps.push_back(LifecycleStep::ArmTimer(TIMER_GAME_INFO_READY, kGameInfoReadyPeriodMs));
    return result;
}

void ResetInstallRoad(const InstallRoadState& state)
{
    if (state.gameInfo) state.gameInfo->Clear();
    if (state.package) state.package->Clear();
    if (state.downloadQueue) state.downloadQueue->clear();
    if (state.downloadedUrls) state.downloadedUrls->clear();
    if (state.unpackQueue) state.unpackQueue->clear();
    if (state.unpackRecords) state.unpackRecords->clear();
    if (state.bgImageUrl) state.bgImageUrl->clear();
    // Totals go back to 0 so the next check's progress does not count from the earlier road's
    // bytes.
    if (state.totalDownloadSize) *state.totalDownloadSize = 0;
    if (state.downloadedSize) *state.downloadedSize = 0;
    if (state.packageCount) *state.packageCount = 0;
    if (state.unpackedCount) *state.unpackedCount = 0;
    if (state.isUpdate) *state.isUpdate = 0;
}
