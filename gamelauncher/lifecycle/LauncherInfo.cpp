/*
 * Fetches the launcher's home-page information from the service hosts in turn and acts on the
 * first answer that parses. RunLauncherInfo builds the signed form once, posts it to each host and
 * hands the parsed records to HandleAnswer. HandleAnswer decides on the background, refreshes the
 * banner and toolbar picture caches, fills the announcement and toolbar managers, and reaches the
 * window only through the sink. The loaded flag, the stop flag and windowAlive are asked between
 * steps, so a loaded, stopped or closed-window run ends early. RunBackgroundDownload is the
 * separate worker that fetches a new background and deletes the one it replaces.
 */
#include "LauncherInfo.h"
#include "events/EventParams.h"

#include <json/json.h>

#include <exception>

#include "CAnnInfoMgr.h"
#include "CToolbarMgr.h"
#include "LauncherConstants.h"
#include "LifecycleMessages.h"
#include "Logger.h"
#include "PathUtil.h"
#include "PictureCache.h"
#include "VersionCheck.h"
#include "StringUtil.h"
#include "models/ServiceReplyParser.h"

namespace {

// The main window's operations this work is done for.
const char kNewsWriter[] = "CGameLauncherWnd::GetNewsConfig";
const char kBackgroundWriter[] = "CGameLauncherWnd::GeBgImage";

// Posted once for each host whose HTTP status is not 200; a reply that fails to parse posts
// nothing.
const wchar_t kNewsFailedEvent[] = L"launcher_mainInterface.game_process_req_news_failed.api";
const wchar_t kBannerFolder[] = L"img\\banner\\";
const wchar_t kToolbarFolder[] = L"img\\toolbars\\";

// The records of one answer.
struct CLauncherInfoAnswer {
    std::vector<BannerInfo> banners;
    std::vector<NewsTabInfo> newsTabs;
    AnnLinkInfo moreNews;
    DownloadAppInfo mobileGuide;
    std::vector<ToolbarItemInfo> toolbars;
    std::string backgroundUrl;
    std::string backgroundMd5;
    WebPayInfo webPay;
};

// A null stop pointer means the run is never stopped.
bool Stopped(const LauncherInfoRequest& request)
{
    return request.stop && request.stop->load();
}

// The name after the last backslash of a Windows path.
std::wstring LastPathName(const std::wstring& path)
{
    // Only backslashes count: "C:\bg\a.jpg" gives "a.jpg", and a path without one comes back
    // whole.
    const size_t slash = path.rfind(L'\\');
    return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

// Whether the answer's background must be fetched; a background in use that no longer
// reads is deleted.
bool BackgroundWanted(const LauncherInfoRequest& request, const CLauncherInfoAnswer& answer)
{
    const std::wstring& current = request.backgroundPath;
    LOG_INFO_W_AS(kNewsWriter,
                  L"获取最新的背景图: " + Utf8ToWString(answer.backgroundUrl) + L" 本地背景图：" + current);
    // An address without a safe file name is refused before any local file is looked at, so
    // nothing is fetched for it.
    const std::wstring name = PictureFileName(answer.backgroundUrl);
    if (name.empty()) {
        LOG_ERROR_AS(kNewsWriter, "the background's address names no safe file name: " + answer.backgroundUrl);
        return false;
    }
    // With no background in use there is nothing to compare; otherwise CheckLocalPicture checks
    // the file against the answer's MD5.
    const LocalPicture local =
        current.empty() ? LocalPicture::Missing : CheckLocalPicture(current, answer.backgroundMd5);
    // A fetch is wanted when the local file is missing or its name differs from the address's,
    // e.g. "...\old.jpg" in use against an address ending in "new.jpg".
    if (local == LocalPicture::Missing || name != LastPathName(current)) {
        LOG_INFO_W_AS(kNewsWriter, L"本地不存在历史背景图文件：" + current);
        return true;
    }
    LOG_INFO_W_AS(kNewsWriter, L"本地存在历史背景图文件：" + current);
    // Reached only when the names agree: an up-to-date file is kept, an unreadable one is deleted
    // and fetched again, and any other local state is fetched again too.
    switch (local) {
    case LocalPicture::UpToDate:
        if (!answer.backgroundMd5.empty())
            LOG_INFO_AS(kNewsWriter, "获取最新的背景图,md5一致，不需要再下载" + answer.backgroundMd5);
        return false;
    case LocalPicture::Unreadable:
        LOG_INFO_W_AS(kNewsWriter, L"本地历史背景图文件打开失败：" + current);
        // A failed delete is only logged; the fetch is still wanted.
        if (!DeleteFileW(current.c_str()))
            LOG_ERROR_W_AS(kNewsWriter, L"the background could not be deleted: " + current);
        return true;
    default:
        return true;
    }
}

// Sets path to the cache path of url (UTF-8, "" for an address without a safe file name)
// and lists the picture for the check.
struct CPictureJob {
    std::string url;
    // "" when the address names no safe file; the job is still listed with that empty path.
    std::wstring path;
    std::string md5;
};

void Locate(const std::wstring& folder, const std::string& url, const std::string& md5, std::string& localPath,
            std::vector<CPictureJob>& jobs)
{
    // PicturePath gives "" for an address without a safe file name, and the record's local path
    // then becomes "" as well.
    const std::wstring path = PicturePath(folder, url);
    localPath = WStringToUtf8(path);
    // Only a non-empty address that yields no path is logged; an empty address just makes an empty
    // job.
    if (path.empty() && !url.empty())
        LOG_ERROR_AS(kNewsWriter, "the picture's address names no safe file name: " + url);
    // Every call adds a job, so the list keeps the records' order.
    jobs.push_back(CPictureJob{url, path, md5});
}

// Brings every listed picture up to date, one after the other; false when the run was
// stopped first.
bool UpdatePictures(const LauncherInfoRequest& request, const std::vector<CPictureJob>& jobs,
                    const PictureCacheTexts& texts)
{
    // The stop flag is asked before each picture, not during one, so a stop waits for the picture
    // in progress.
    for (const CPictureJob& job : jobs) {
        if (Stopped(request)) return false;
        UpdatePicture(job.url, job.path, job.md5, texts);
    }
    return true;
}

LauncherInfoOutcome HandleAnswer(const LauncherInfoRequest& request, const LauncherInfoSink& sink,
                                 CLauncherInfoAnswer& answer)
{
    // The web-pay record is stored before any picture work, so the window has it even when the run
    // stops later.
    sink.storeWebPay(answer.webPay);
    // The background worker is only started, not awaited; its event is posted as it starts.
    if (!answer.backgroundUrl.empty() && BackgroundWanted(request, answer)) {
        sink.startBackground(answer.backgroundUrl);
        sink.postEvent(BackgroundUpdateEvent(answer.backgroundUrl));
    }
    // Set before the pictures, so a run stopped during them still counts as loaded and a later run
    // returns AlreadyLoaded.
    if (request.loaded) request.loaded->store(1);

    const std::wstring bannerFolder = PictureFolder(request.moduleDir, kBannerFolder);
    // Only a non-empty payment href starts the payment-picture worker.
    if (!answer.webPay.href.empty()) {
        LOG_INFO_AS(kNewsWriter, "下载网页充值中心资源：" + answer.webPay.href);
        sink.startPayPicture();
    }
    std::vector<CPictureJob> banners;
    for (BannerInfo& banner : answer.banners) {
        // Banners without a picture address get no job and keep their local path as parsed.
        if (!banner.img_url.empty()) Locate(bannerFolder, banner.img_url, banner.md5, banner.local_path, banners);
    }
    // A stop during the banners leaves the announcement and toolbar data unset and posts no
    // message.
    if (!UpdatePictures(request, banners, kBannerPictureTexts)) return LauncherInfoOutcome::WindowGone;

    // Null managers in the request fall back to the process-wide instances.
    CAnnInfoMgr* annInfo = request.annInfo ? request.annInfo : CAnnInfoMgr::GetInstance();
    annInfo->SetStartTime(request.startTimeMs);
    annInfo->SetBanners(answer.banners);
    annInfo->SetNewsTabs(answer.newsTabs);
    annInfo->SetMoreNews(answer.moreNews);
    sink.storeMobileGuide(answer.mobileGuide);
    // The announcement message goes only after all its data is set, then the mobile guide; the
    // toolbar message waits for its pictures.
    sink.post(WM_ANNOUNCEMENT_READY);
    sink.post(WM_MOBILE_GUIDE_READY);

    const std::wstring toolbarFolder = PictureFolder(request.moduleDir, kToolbarFolder);
    std::vector<CPictureJob> pictures;
    for (ToolbarItemInfo& item : answer.toolbars) {
        // Both icons of every item are listed even when their addresses are empty; of the menus,
        // only kOther entries add a picture.
        Locate(toolbarFolder, item.icon, item.icon_md5, item.icon_local_path, pictures);
        Locate(toolbarFolder, item.icon_hover, item.icon_hover_md5, item.icon_hover_local_path, pictures);
        for (ToolbarMenuInfo& menu : item.menus) {
            if (menu.type == ToolbarMenuInfo::kOther)
                Locate(toolbarFolder, menu.url, menu.md5, menu.local_path, pictures);
        }
    }
    if (!UpdatePictures(request, pictures, kToolbarPictureTexts)) return LauncherInfoOutcome::WindowGone;

    LOG_INFO_AS(kNewsWriter, FormatString("更新toolbar工具栏：%d", static_cast<int>(answer.toolbars.size())));
    CToolbarMgr* toolbar = request.toolbar ? request.toolbar : CToolbarMgr::GetInstance();
    // The items carry the local paths Locate wrote into them.
    toolbar->SetToolbarItems(answer.toolbars);
    toolbar->SetStartTime(request.startTimeMs);
    sink.post(WM_UPDATE_TOOLBAR);
    return LauncherInfoOutcome::Loaded;
}

} // namespace

std::string SignLauncherInfoForm(const std::string& downloaderKey, const std::string& gameId, const std::string& lang,
                                 const std::string& timestamp, const std::string& secret)
{
    // Both forms sign their four values joined in order, so the version check's signature serves.
    return SignVersionCheckForm(downloaderKey, gameId, lang, timestamp, secret);
}

// The timestamp comes from the caller so the body can be built for a fixed time; the signature
// covers the same four values in the order they appear in the body.
std::string BuildLauncherInfoBody(const LauncherInfoRequest& request, long long timestampSeconds)
{
    const std::string key = WStringToUtf8(request.downloaderKey);
    const std::string gameId = WStringToUtf8(request.gameId);
    const std::string lang = WStringToUtf8(request.lang);
    const std::string timestamp = FormatString("%lld", timestampSeconds);
    const std::string sign = SignLauncherInfoForm(key, gameId, lang, timestamp, request.signSecret);
    return "downloader_key=" + key + "&game_id=" + gameId + "&lang=" + lang + "&timestamp=" + timestamp +
           "&sign=" + sign;
}

std::string LauncherInfoUrl(const std::wstring& host)
{
    // The host is converted to UTF-8 and placed between the fixed scheme and path.
    return "https://" + WStringToUtf8(host) + "/sdk/pc/launcher/info";
}

LauncherEvent BackgroundUpdateEvent(const std::string& url)
{
    CEventParams params;
    params["backimg_url"] = url;
    return MainEvent(L"launcher_mainInterface.get_main_asset.update_bgimage", params);
}

std::string BackgroundDownloadUrl(const std::string& url)
{
    // compare at position 0 never throws, so "" and "/" simply fail the test and come back
    // unchanged.
    return url.compare(0, 2, "//") == 0 ? "https:" + url : url;
}

LauncherInfoResult RunLauncherInfo(const LauncherInfoRequest& request, const LauncherInfoSink& sink)
{
    LauncherInfoResult result;
    try {
        LOG_INFO_AS(kNewsWriter, "查询Launcher首页综合讯息");
        // A run after a handled answer sends nothing.
        if (request.loaded && request.loaded->load() != 0) {
            LOG_INFO_AS(kNewsWriter, "查询Launcher首页综合讯息退出：不是首次加载");
            result.outcome = LauncherInfoOutcome::AlreadyLoaded;
            return result;
        }
        // The body, with its timestamp in seconds and its signature, is built once and sent
        // unchanged to every host.
        const std::string body = BuildLauncherInfoBody(request, CurrentTimeMs() / 1000);
        for (const std::wstring& host : request.hosts) {
            // A stop set during an attempt is seen only here before the next host, or after the
            // loop.
            if (Stopped(request)) {
                result.outcome = LauncherInfoOutcome::WindowGone;
                return result;
            }
            const std::string url = LauncherInfoUrl(host);
            const HttpResponse response = PostServiceForm(url, body, request.timeoutSeconds);
            ++result.attempts;
            // The window is asked after the reply arrives, so a reply for a closed window is
            // dropped unparsed.
            if (request.windowAlive && !request.windowAlive()) {
                LOG_INFO_AS(kNewsWriter, "窗口已经释放");
                result.outcome = LauncherInfoOutcome::WindowGone;
                return result;
            }
            // A failed status posts the failure event and moves on to the next host.
            if (response.code != 200) {
                LOG_INFO_AS(kNewsWriter,
                            "LAUNCHERINFO_WEBSITE 请求数据失败" + url + " httpcode: " + std::to_string(response.code));
                sink.postEvent(LauncherEvent{kNewsFailedEvent, kMainEventPage, ""});
                continue;
            }
            LOG_INFO_W_AS(kNewsWriter,
                          L"host：" + host + L" LAUNCHERINFO_WEBSITE 请求成功:" + std::to_wstring(response.code));
            CLauncherInfoAnswer answer;
            std::string message;
            // A reply that does not parse posts no event and moves on.
            if (!ParseNewsConfig(response.body, &answer.banners, &answer.newsTabs, &answer.moreNews,
                                 &answer.mobileGuide, &answer.toolbars, &answer.backgroundUrl, &answer.webPay,
                                 &answer.backgroundMd5, &message)) {
                LOG_INFO_AS(kNewsWriter, "LAUNCHERINFO_WEBSITE 数据解析失败" + url + " 返回内容data: " + response.body);
                continue;
            }
            LOG_INFO_W_AS(kNewsWriter, L"host：" + host + L" LAUNCHERINFO_WEBSITE 数据解析成功");
            // The first host whose answer parses ends the loop; its handling decides the outcome.
            result.host = host;
            result.outcome = HandleAnswer(request, sink, answer);
            return result;
        }
        // Running out of hosts leaves NoAnswer unless the stop flag was set, e.g. during the last
        // attempt.
        if (Stopped(request)) result.outcome = LauncherInfoOutcome::WindowGone;
    } catch (const std::exception& e) {
        // Nothing above should throw; if it does, the run ends where it was.
        LOG_ERROR_AS(kNewsWriter, std::string("the launcher information failed: ") + e.what());
    }
    return result;
}

BackgroundResult RunBackgroundDownload(const BackgroundRequest& request)
{
    BackgroundResult result;
    try {
        LOG_INFO_AS(kBackgroundWriter, "背景图下载地址" + request.url);
        // The name is checked before any transfer; an unsafe one returns with newPath "" and
        // replaced false.
        const std::wstring name = PictureFileName(request.url);
        if (name.empty()) {
            LOG_ERROR_AS(kBackgroundWriter, "the background's address names no safe file name: " + request.url);
            return result;
        }
        const std::string url = BackgroundDownloadUrl(request.url);
        result.newPath = request.folder + name;
        LOG_INFO_W_AS(kBackgroundWriter, L"背景图保存路径" + result.newPath);
        // Whole path strings are compared, so only an identical spelling counts as the same file.
        const bool sameFile = result.newPath == request.oldPath;
        if (sameFile) {
            // The picture changed under the same name: the new one replaces it once complete.
            LOG_INFO_W_AS(kBackgroundWriter, FormatWString(L"旧的背景图与新的背景图同名 oldBackImg: %s NewBackImg: %s",
                                                           request.oldPath.c_str(), result.newPath.c_str()));
        }
        // Any nonzero transfer result ends the run here, before the old background is touched.
        result.transfer = DownloadReplacing(url, result.newPath);
        if (result.transfer != 0) {
            LOG_INFO_AS(kBackgroundWriter, FormatString("下载背景图失败 (%d)", result.transfer));
            return result;
        }
        // The old file is deleted only after a successful fetch, only when it is another path, and
        // only when it still exists.
        if (!sameFile && !request.oldPath.empty() && IsFileExist(request.oldPath.c_str())) {
            ForceDeleteFile(request.oldPath);
            LOG_INFO_AS(kBackgroundWriter, "旧的背景图存在，已经被删除");
        }
        result.replaced = true;
        LOG_INFO_AS(kBackgroundWriter, "下载背景图成功");
    } catch (const std::exception& e) {
        LOG_ERROR_AS(kBackgroundWriter, std::string("the background download failed: ") + e.what());
        // An exception after the transfer still reports no replacement.
        result.replaced = false;
    }
    return result;
}
