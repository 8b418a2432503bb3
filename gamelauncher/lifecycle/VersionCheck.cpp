/*
 * Signs a form once and posts it to each host in turn until one answers with HTTP 200. The answer
 * is then classified into an outcome and an ordered list of steps for the window. Events for
 * failed attempts go out at once, while every other event travels in the result's steps. A set
 * stop flag or a window that is gone ends the check as WindowGone with no steps. With no hosts the
 * loop is skipped and the check ends as NoAnswer.
 */
#include "VersionCheck.h"
#include "events/EventParams.h"

#include <json/json.h>

#include <exception>

#include "CURLEncode.h"
#include "DigestUtil.h"
#include "LauncherConstants.h"
#include "LauncherEvents.h"
#include "LifecycleMessages.h"
#include "Logger.h"
#include "StatusReport.h"
#include "StringUtil.h"
#include "http/HttpPost.h"
#include "models/JsonRead.h"
#include "models/ServiceReplyParser.h"
#include "resource/CResourceRegistry.h"
#include "system/VersionUtil.h"

namespace {

const char kFormContentType[] = "application/x-www-form-urlencoded";
const wchar_t kInitPage[] = L"launcher_init";
const wchar_t kVerCheckEvent[] = L"launcher_init.ver_check.api";
const wchar_t kHomePageFailedEvent[] = L"launcher_mainInterface.get_home_page.failed";

using resourcetext::Text;

// The value field appears only when a pointer is given, and the cost runs from the request's
// startTimeMs to now.
LauncherEvent VerCheckEvent(const VersionCheckRequest& request, bool result, int httpCode, const std::string* value)
{
    CEventParams params;
    params["result"] = result;
    params["httpcode"] = httpCode;
    if (value) params["value"] = *value;
    return LauncherEvent{kVerCheckEvent, kInitPage, ParamsWithCost(params, request.startTimeMs, CurrentTimeMs())};
}

LauncherEvent HomePageFailedEvent(const std::string& error, int httpCode, const int* code)
{
    CEventParams params;
    params["error"] = error;
    params["http_code"] = httpCode;
    if (code) params["code"] = *code;
    return MainEvent(kHomePageFailedEvent, params);
}

// The event of a failed attempt goes out now: a close or a newer check that ends this
// one must not take the attempts already made with it.
void PostAttemptEvent(const VersionCheckRequest& request, const LauncherEvent& event)
{
    // An injected postEvent takes precedence over the launcher's global asynchronous post.
    if (request.postEvent)
        request.postEvent(event);
    else
        PostLauncherEvent(true, event);
}

bool Stopped(const VersionCheckRequest& request)
{
    // A null stop flag never stops the check.
    return request.stop && request.stop->load();
}

// The steps shared by every end that shows the cannot-download button.
void StopChecking(VersionCheckResult& result)
{
    result.steps.push_back(LifecycleStep::StopTimer(TIMER_CHECKING_DOTS));
    result.steps.push_back(LifecycleStep::Post(WM_VERSION_CHECK_UI, kVersionCheckUiCannotDownload));
}

// The reservation state after the cannot-download button is shown.
void FinishReservation(VersionCheckResult& result)
{
    result.outcome = VersionCheckOutcome::Reservation;
    result.released = 0;
    result.steps.push_back(LifecycleStep::Post(WM_RESERVE_STATE));
    result.steps.push_back(LifecycleStep::Start(LifecycleWorker::News));
}

void HandleGameInfo(const VersionCheckRequest& request, VersionCheckResult& result)
{
    const GameInfo& info = result.gameInfo;
    result.released = 1;
    LOG_INFO("数据分析成功, 最新版本：" + info.launcher_version);
    int relation = 0;
    // A true return sends the launcher to update. Relation 1 with no installed game ends in
    // reservation; with an installed game it falls through to the game-data steps.
    bool older = CompareVersionString(request.launcherVersion, Utf8ToWString(info.launcher_version), &relation);
    if (older) {
        result.outcome = VersionCheckOutcome::LauncherUpdate;
        result.steps.push_back(LifecycleStep::Post(WM_LAUNCHER_UPDATE_FOUND));
        LOG_INFO("更新下载器:" + info.launcher_version);
        result.steps.push_back(LifecycleStep::Event(BuildLauncherStatusEvent(
            kStatusUpdateLauncher, LauncherStatusText(kStatusUpdateLauncher), request.startTimeMs, CurrentTimeMs())));
        CEventParams params;
        params["version"] = info.launcher_version;
        result.steps.push_back(
            LifecycleStep::Event(MainEvent(L"launcher_mainInterface.start_launcher.update_launcher", params)));
        return;
    }
    LOG_INFO("不需要更新下载器");
    if (relation == 1) {
        LOG_INFO("本地启动器版本高");
        if (request.installedGameVersion.empty()) {
            LOG_INFO("本地不存在游戏版本，显示预约");
            StopChecking(result);
            FinishReservation(result);
            return;
        }
        LOG_INFO("本地存在游戏版本，继续比较游戏版本");
    }
    // The order is: the checking UI, the dots timer, the GameData and News workers, then the
    // success event.
    result.outcome = VersionCheckOutcome::GameData;
    result.checkingTextId = L"GAME_CHECKING_POLICY";
    result.steps.push_back(LifecycleStep::Post(WM_VERSION_CHECK_UI, kVersionCheckUiChecking));
    result.steps.push_back(LifecycleStep::ArmTimer(TIMER_CHECKING_DOTS, kCheckingDotsPeriodMs));
    result.steps.push_back(LifecycleStep::Start(LifecycleWorker::GameData));
    result.steps.push_back(LifecycleStep::Start(LifecycleWorker::News));
    result.steps.push_back(LifecycleStep::Event(VerCheckEvent(request, true, 200, nullptr)));
}

void HandleAnswer(const VersionCheckRequest& request, VersionCheckResult& result)
{
    // Game info is stored for any 200 answer, even an unreadable one. It is cleared first so that
    // only this answer's fields remain.
    result.storeGameInfo = true;
    result.gameInfo.Clear();
    bool hasCode = false, dataEmpty = false, parsed = false;
    int code = 0;
    try {
        Json::Value root;
        parsed = ParseGameInfo(result.body, &result.gameInfo, &hasCode, &result.message, &root, &dataEmpty);
        if (hasCode) code = jsonread::Int(root, "code");
    } catch (const std::exception& e) {
        // Whatever reading the answer throws, the answer is unreadable.
        LOG_INFO(std::string("PKGVERCHECK_WEBSITE answer could not be read: ") + e.what());
        // All three flags are reset so that a throw after a partial parse falls into the
        // unreadable-answer branch.
        parsed = hasCode = dataEmpty = false;
    }
    if (parsed) {
        HandleGameInfo(request, result);
        return;
    }
    // This branch does not call StopChecking, so the dots timer is not stopped here. The failure
    // is posted with wParam 0 and the HTTP status 200 as lParam.
    if (!hasCode) {
        LOG_INFO("解析PKGVERCHECK_WEBSITE失败！json内容：" + result.body);
        result.outcome = VersionCheckOutcome::UnreadableAnswer;
        result.steps.push_back(LifecycleStep::Post(WM_HTTP_REQUEST_FAILED, 0, 200));
        result.steps.push_back(LifecycleStep::Event(VerCheckEvent(request, false, 200, &result.body)));
        return;
    }
    result.serviceCode = code;
    StopChecking(result);
    // A service code with empty data means reservation. Any other code is an error posted with
    // wParam 200 and the code as lParam.
    if (dataEmpty) {
        LOG_INFO("获取到预约状态" + result.body);
        result.steps.push_back(LifecycleStep::Event(HomePageFailedEvent(result.message, 200, &code)));
        FinishReservation(result);
        return;
    }
    LOG_INFO("获取PKGVERCHECK_WEBSITE失败" + result.body);
    result.outcome = VersionCheckOutcome::ErrorCode;
    result.steps.push_back(LifecycleStep::Event(HomePageFailedEvent(result.message, 200, &code)));
    result.steps.push_back(LifecycleStep::Post(WM_HTTP_REQUEST_FAILED, 200, static_cast<LPARAM>(code)));
}

void HandleNoAnswer(VersionCheckResult& result)
{
    result.outcome = VersionCheckOutcome::NoAnswer;
    StopChecking(result);
    // The last HTTP status is both filled into the text and posted as lParam.
    std::wstring text = FillLanguageText(Text(L"CANT_SEND_HTTP_CONNECT"), {std::to_wstring(result.lastStatus)});
    LOG_INFO_W(L"请求PKGVERCHECK_WEBSITE失败：" + text);
    result.steps.push_back(LifecycleStep::Post(WM_HTTP_REQUEST_FAILED, 0, static_cast<LPARAM>(result.lastStatus)));
    result.steps.push_back(LifecycleStep::Event(HomePageFailedEvent(WStringToUtf8(text), result.lastStatus, nullptr)));
}

} // namespace

std::string SignVersionCheckForm(const std::string& downloaderKey, const std::string& launcherVersion,
                                 const std::string& gameId, const std::string& timestamp, const std::string& secret)
{
    // The four values are concatenated and percent-encoded together, then the secret is appended
    // unencoded and hashed to MD5 hex. For example, key "k", version "1.0", id "7" and timestamp
    // "100" encode "k1.07100".
    std::string encoded = CURLEncode().EncodeComponent(downloaderKey + launcherVersion + gameId + timestamp);
    std::string sign;
    Md5Hex(encoded + secret, sign);
    return sign;
}

std::string BuildVersionCheckBody(const VersionCheckRequest& request, long long timestampSeconds)
{
    std::string key = WStringToUtf8(request.downloaderKey);
    std::string version = WStringToUtf8(request.launcherVersion);
    std::string gameId = WStringToUtf8(request.gameId);
    std::string timestamp = FormatString("%lld", timestampSeconds);
    std::string sign = SignVersionCheckForm(key, version, gameId, timestamp, request.signSecret);
    // The body's values go out without percent-encoding, in the same order as the signed
    // concatenation.
    return "downloader_key=" + key + "&downloader_version=" + version + "&game_id=" + gameId +
           "&timestamp=" + timestamp + "&sign=" + sign;
}

HttpResponse PostServiceForm(const std::string& url, const std::string& body, int timeoutSeconds)
{
    HttpResponse response;
    try {
        // Content-Length is taken from the body's byte count.
        response =
            HttpPost(url, kFormContentType, body, MakeFormPostHeaders(static_cast<int>(body.size())), timeoutSeconds);
    } catch (const std::exception& e) {
        LOG_INFO("request to " + url + " failed: " + e.what());
        response.code = 2; // no transfer handle, as libcurl's CURLE_FAILED_INIT
    }
    return response;
}

std::string VersionCheckUrl(const std::wstring& host)
{
    // Only the host varies; the scheme and path are fixed.
    return "https://" + WStringToUtf8(host) + "/sdk/pc/config/pkgVerCheck";
}

VersionCheckResult RunVersionCheck(const VersionCheckRequest& request)
{
    VersionCheckResult result;
    result.generation = request.generation;
    try {
        LOG_INFO_W(L"当前游戏版本信息：" + request.installedGameVersion);
        // One body with one timestamp is reused for every host, so all attempts carry the same
        // sign.
        const std::string body = BuildVersionCheckBody(request, CurrentTimeMs() / 1000);
        for (const std::wstring& host : request.hosts) {
            // The stop flag is checked before each request but not during one, so a stop waits at
            // most one request timeout.
            if (Stopped(request)) {
                result.outcome = VersionCheckOutcome::WindowGone;
                result.steps.clear();
                return result;
            }
            const HttpResponse response = PostServiceForm(VersionCheckUrl(host), body, request.timeoutSeconds);
            // The attempt count includes the final request, whatever its outcome.
            ++result.attempts;
            // The window is checked after the request because the request can take up to the full
            // timeout.
            if (request.windowAlive && !request.windowAlive()) {
                LOG_INFO("窗口已经释放");
                result.outcome = VersionCheckOutcome::WindowGone;
                result.steps.clear();
                return result;
            }
            LOG_INFO_W(L"host：" + host + L" PKGVERCHECK_WEBSITE httpcode:" + std::to_wstring(response.code));
            // The status and body are overwritten on each attempt, and HandleAnswer reads the body
            // of the 200 answer.
            result.lastStatus = response.code;
            result.body = response.body;
            if (response.code == 200) {
                HandleAnswer(request, result);
                return result;
            }
            // Any status other than 200, including the code 2 that PostServiceForm gives for an
            // exception, moves on to the next host.
            PostAttemptEvent(request, VerCheckEvent(request, false, response.code, nullptr));
        }
        if (Stopped(request)) {
            result.outcome = VersionCheckOutcome::WindowGone;
            result.steps.clear();
            return result;
        }
        // The body of the last non-200 answer is dropped so that a NoAnswer result carries no
        // body.
        result.body.clear();
        HandleNoAnswer(result);
    } catch (const std::exception& e) {
        // Nothing above should throw; if it does, the check ends as a failed one.
        LOG_INFO(std::string("version check failed: ") + e.what());
        // The steps are cleared and storing is turned off, so a partly handled answer neither
        // stores game info nor keeps any of its steps.
        result.steps.clear();
        result.storeGameInfo = false;
        HandleNoAnswer(result);
    }
    return result;
}
