/*
 * Fetches the launcher's home-page information on a worker, at most once per run. StartNewsWorker
 * is guarded by m_newsLoaded and m_newsRunning, builds a CNewsJob from the window's settings and
 * hands it to a registered thread. GeNewsThread owns the job, runs GetNewsConfig and clears
 * m_newsRunning at its end. GetNewsConfig builds a sink of callbacks through which RunLauncherInfo
 * posts events, starts background and payment-picture workers, stores the payment and mobile-guide
 * data and posts messages to the window.
 */
#include "CGameLauncherWnd.h"
#include "GameLauncherWndNewsJobs.h"

#include "CWorkerRegistry.h"
#include "LauncherConstants.h"
#include "LauncherEvents.h"
#include "Logger.h"
#include "PathUtil.h"
#include "StringUtil.h"
#include "language/LanguageSelection.h"
#include "runtime/CGameCilentRuntime.h"

#include <memory>

void CGameLauncherWnd::StartNewsWorker()
{
    // The information loads once per run; a check that comes while a worker still asks
    // leaves it to that worker.
    if (m_newsLoaded.load() != 0) {
        LOG_INFO("查询Launcher首页综合讯息退出：不是首次加载");
        return;
    }
    // exchange returns the old value, so of two callers only the first sees false and goes on; the
    // flag is cleared on a failed start and at the end of the worker.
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
    // The worker gets the address of m_newsLoaded, which the guard above reads.
    request.loaded = &m_newsLoaded;
    HWND window = m_hWnd;
    // The worker can ask whether the window still exists without touching any of its controls.
    request.windowAlive = [window] { return ::IsWindow(window) != FALSE; };
    request.stop = &m_checkStop;
    // The job is released only after the thread has started, so on failure the unique_ptr frees
    // it.
    HANDLE thread = CWorkerRegistry::Instance().StartThread("launcher information", GeNewsThread, job.get());
    if (thread == nullptr) {
        m_newsRunning = false;
        LOG_ERROR("the launcher information's worker did not start");
        return;
    }
    job.release(); // the worker owns it now
    // Nothing waits on this worker by its handle, so the handle is closed at once.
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
    // The job is captured by reference; it lives in GeNewsThread until GetNewsConfig returns, so
    // this callback holds only during RunLauncherInfo.
    sink.startBackground = [this, &job](const std::string& url) {
        auto background = std::make_unique<CBackgroundJob>();
        background->owner = this;
        background->request.url = url;
        // The picture folder is a documents subfolder named by the game code.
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
    // Messages reach the window by post with both parameters zero.
    sink.post = [window](UINT message) { ::PostMessageW(window, message, 0, 0); };
    RunLauncherInfo(job.request, sink);
}
