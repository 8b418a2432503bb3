/*
 * Shows the installed and offered game versions, then hashes the local package on a worker thread.
 * The same job, post and generation pattern as the package hash is used here. IsCurrentRoad is the
 * gate that both hash results pass through.
 */
#include "CGameLauncherWnd.h"

#include "InstallState.h"
#include "Logger.h"
#include "StringUtil.h"
#include "resource/CResourceRegistry.h"
#include "runtime/CGameCilentRuntime.h"

#include <memory>

using namespace DuiLib;

namespace {

// What the local hashing worker gets: the request and where to post the result.
struct CLocalHashJob {
    HWND window;
    LocalHashRequest request;
};

} // namespace

bool CGameLauncherWnd::IsCurrentRoad(int generation) const
{
    // This is false once a close is requested, so a late result is dropped even if its generation
    // is still current.
    return !m_closeRequested && m_checkGeneration.IsCurrent(generation);
}

void CGameLauncherWnd::CompareGameVersion()
{
    LOG_INFO_W(L"开始对比本地游戏文件");
    CResourceRegistry* texts = CResourceRegistry::GetInstance();
    const CGameCilentRuntime* runtime = CGameCilentRuntime::GetInstance();
    const std::wstring installed =
        runtime->m_gameVersion.empty() ? texts->GetText(L"COMMON_NONE") : runtime->m_gameVersion;
    const std::wstring line = FillLanguageText(texts->GetText(L"LUANCHER_UPDATE_VERSION"),
                                               {installed, Utf8ToWString(m_gameInfo.game_version)});
    if (m_labStep != nullptr) m_labStep->SetText(line.c_str());
    LOG_INFO_W(line);

    auto job = std::make_unique<CLocalHashJob>();
    job->window = m_hWnd;
    job->request.installPath = runtime->m_gameSavePath;
    job->request.url = m_package.url;
    // The generation and stop flag play the same role as in the package hash job.
    job->request.generation = m_checkGeneration.Current();
    job->request.stop = &m_hashStop;
    StartJobThread("local hashing", GetFileMD5Thread, std::move(job));
}

DWORD WINAPI CGameLauncherWnd::GetFileMD5Thread(LPVOID parameter)
{
    std::unique_ptr<CLocalHashJob> job(static_cast<CLocalHashJob*>(parameter));
    auto result = std::make_unique<LocalHashResult>(HashLocalPackage(job->request));
    // A hashing that the close stopped posts nothing: the window is going away.
    if (result->stopped) return 0;
    PostOwnedObject(job->window, WM_LOCAL_HASH_DONE, std::move(result));
    return 0;
}

void CGameLauncherWnd::OnLocalHashDone(LocalHashResult* raw)
{
    std::unique_ptr<LocalHashResult> result(raw);
    // A null result, a close, or a newer generation ends the handling here, and the result is
    // freed.
    if (!result || !IsCurrentRoad(result->generation)) return;
    m_package.localPath = result->localPath;
    m_package.localMd5 = result->localMd5;
    DoLifecycleSteps(result->steps, result->generation);
}
