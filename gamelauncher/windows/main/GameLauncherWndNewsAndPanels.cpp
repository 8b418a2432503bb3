#include "CGameLauncherWnd.h"
#include "events/EventParams.h"

#include "CWorkerRegistry.h"
#include "EntryLink.h"
#include "GameLauncherWndNewsJobs.h"
#include "LauncherConstants.h"
#include "LauncherEvents.h"
#include "Logger.h"
#include "PathUtil.h"
#include "PayPicture.h"
#include "StringUtil.h"
#include "announcement/CAnnWnd.h"
#include "events/CCountData.h"
#include "language/LanguageSelection.h"
#include "runtime/CGameCilentRuntime.h"
#include "system/ShellUtil.h"
#include "toolbar/CToolbarWnd.h"

#include <json/json.h>

#include <memory>

using namespace DuiLib;

namespace {

// The event's address when the entry names none.
const char kNoHomeUrl[] = "GAME_HOME_URL_VALUE";

} // namespace

void CGameLauncherWnd::StartNewsWorker()
{
    // The information loads once per run; a check that comes while a worker still asks
    // leaves it to that worker.
    if (m_newsLoaded.load() != 0) {
        LOG_INFO("查询Launcher首页综合讯息退出：不是首次加载");
        return;
    }
    if (m_newsRunning.exchange(true)) {
        LOG_INFO("the launcher information is being fetched already");
        return;
    }
    auto job = std::make_unique<CNewsJob>();
    job->owner = this;
    job->window = m_hWnd;
    LauncherInfoRequest& request = job->request;
    request.downloaderKey = m_downloaderKey;
    request.gameId = kGameIdText;
    request.lang = ToServerLanguageCode(GetLanguageFromRegistry());
    request.hosts = m_apiHosts;
    request.signSecret = GetRequestSignSecret();
    request.startTimeMs = m_startTimeMs;
    request.moduleDir = GetModuleDir();
    request.backgroundPath = CGameCilentRuntime::GetInstance()->m_bgImagePath;
    request.loaded = &m_newsLoaded;
    HWND window = m_hWnd;
    request.windowAlive = [window] { return ::IsWindow(window) != FALSE; };
    request.stop = &m_checkStop;
    HANDLE thread = CWorkerRegistry::Instance().StartThread("launcher information", GeNewsThread, job.get());
    if (thread == nullptr) {
        m_newsRunning = false;
        LOG_ERROR("the launcher information's worker did not start");
        return;
    }
    job.release(); // the worker owns it now
    CloseHandle(thread);
}

DWORD WINAPI CGameLauncherWnd::GeNewsThread(LPVOID parameter)
{
    std::unique_ptr<CNewsJob> job(static_cast<CNewsJob*>(parameter));
    LOG_INFO("开启请求咨询接口线程");
    job->owner->GetNewsConfig(*job);
    job->owner->m_newsRunning = false;
    return 0;
}

void CGameLauncherWnd::GetNewsConfig(const CNewsJob& job)
{
    const HWND window = job.window;
    LauncherInfoSink sink;
    sink.postEvent = [](const LauncherEvent& event) { PostLauncherEvent(true, event); };
    sink.startBackground = [this, &job](const std::string& url) {
        auto background = std::make_unique<CBackgroundJob>();
        background->owner = this;
        background->request.url = url;
        background->request.folder = GetDocumentsSubDir(FormatWString(L"\\%s\\", kGameCode).c_str());
        background->request.oldPath = job.request.backgroundPath;
        HANDLE thread =
            CWorkerRegistry::Instance().StartThread("background picture", GeBgImageThread, background.get());
        if (thread == nullptr) {
            LOG_ERROR("the background's worker did not start");
            return;
        }
        background.release();
        CloseHandle(thread);
    };
    sink.storeWebPay = [this](const WebPayInfo& webPay) { m_webPay = webPay; };
    sink.startPayPicture = [this] {
        HANDLE thread = CWorkerRegistry::Instance().StartThread("payment picture", InitGetPayImgThread, this);
        if (thread == nullptr)
            LOG_ERROR("the payment picture's worker did not start");
        else
            CloseHandle(thread);
    };
    sink.storeMobileGuide = [this](const DownloadAppInfo& guide) { m_mobileGuide = guide; };
    sink.post = [window](UINT message) { ::PostMessageW(window, message, 0, 0); };
    RunLauncherInfo(job.request, sink);
}

DWORD WINAPI CGameLauncherWnd::GeBgImageThread(LPVOID parameter)
{
    std::unique_ptr<CBackgroundJob> job(static_cast<CBackgroundJob*>(parameter));
    job->owner->GeBgImage(*job);
    return 0;
}

void CGameLauncherWnd::GeBgImage(const CBackgroundJob& job)
{
    const BackgroundResult result = RunBackgroundDownload(job.request);
    if (!result.replaced) return;
    {
        std::lock_guard<std::mutex> guard(m_newBackgroundLock);
        m_newBackground = result.newPath;
    }
    ArmTimer(TIMER_APPLY_BG_IMAGE, kApplyBgImagePeriodMs);
}

void CGameLauncherWnd::StoreNewBackground()
{
    std::wstring path;
    {
        std::lock_guard<std::mutex> guard(m_newBackgroundLock);
        path.swap(m_newBackground);
    }
    if (path.empty()) return;
    CGameCilentRuntime* runtime = CGameCilentRuntime::GetInstance();
    runtime->m_bgImagePath = path;
    runtime->SaveConfig();
}

// The entry is written before the message is posted; the UI thread reads it only then.
DWORD WINAPI CGameLauncherWnd::InitGetPayImgThread(LPVOID window)
{
    auto* self = static_cast<CGameLauncherWnd*>(window);
    if (RunPayPicture(GetModuleDir(), self->m_webPay)) ::PostMessageW(self->m_hWnd, WM_PAY_IMAGE_READY, 0, 0);
    return 0;
}

// One tick of the banner timer: the next banner, the first after the last.
void CGameLauncherWnd::AdvanceBanner()
{
    if (m_annWnd == nullptr) return;
    const int next = m_annWnd->m_curBanner >= m_annWnd->BannerPageCount() - 1 ? 0 : m_annWnd->m_curBanner + 1;
    m_annWnd->ShowBannerForward(next);
}

// The wheel reaches the panel through the window's message filter instead (m_panelHook):
// this window answers every message "not handled", and only a filter can keep the kit
// from scrolling what the panel used the wheel for.
void CGameLauncherWnd::HandOnToPanels(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled)
{
    if (uMsg == WM_MOUSEWHEEL) return;
    if (m_annWnd != nullptr) {
        if (uMsg == WM_MOUSEMOVE) m_annWnd->OnOwnerMouseMove(uMsg, wParam, lParam, bHandled);
        m_annWnd->HandleCustomMessage(uMsg, wParam, lParam, bHandled);
    }
    if (m_toolbarWnd != nullptr) {
        if (uMsg == WM_MOUSEMOVE) m_toolbarWnd->OnOwnerMouseMove(uMsg, wParam, lParam, bHandled);
        m_toolbarWnd->HandleCustomMessage(uMsg, wParam, lParam, bHandled);
    }
}

void CGameLauncherWnd::HandNotifyOnToPanels(TNotifyUI& msg)
{
    if (m_annWnd != nullptr) m_annWnd->Notify(msg);
    if (m_toolbarWnd != nullptr) m_toolbarWnd->Notify(msg);
}

// The event keeps the placeholder for an entry without an address, but only a web
// address is opened: the placeholder, or any other text, would be a file name to the shell.
void OpenEntryLink(const std::string& href, CEventParams& params)
{
    params["url"] = href.empty() ? std::string(kNoHomeUrl) : href;
    if (!href.empty()) OpenUrl(Utf8ToWString(href));
}

void CGameLauncherWnd::OnMobileTipsClick()
{
    CEventParams params;
    params["id"] = m_mobileGuide.id;
    OpenEntryLink(m_mobileGuide.href, params);
    params["cost"] = Json::Int64(CurrentTimeMs() - m_startTimeMs);
    CCountData::GetInstance()->PostLogData_New(true, L"launcher_resourceNew.mobileGame_downloadGuide.click",
                                               L"launcher_resourceNew", CompactJson(params));
}

// The payment page, as the mobile guide's click (OpenEntryLink) with the picture's address.
void CGameLauncherWnd::OnWebPayClick()
{
    CEventParams params;
    params["id"] = m_webPay.id;
    OpenEntryLink(m_webPay.href, params);
    params["img_url"] = m_webPay.imgUrl;
    params["cost"] = Json::Int64(CurrentTimeMs() - m_startTimeMs);
    CCountData::GetInstance()->PostLogData_New(true, L"launcher_resourceNew.webpay.click", L"launcher_resourceNew",
                                               CompactJson(params));
}
