/*
 * Implements the download probe. A worker made through Create streams the target address into a
 * fixed file beside the program. The transfer is bounded by byte and time caps held in
 * process-wide atomics, which SetNetTryDownloadLimits may change from any thread. The file name
 * depends only on silent mode and on the extension of the address, so each download replaces the
 * previous one of the same mode.
 */
#include "probes/CDownloadNetTryWorker.h"

#include <atomic>
#include <filesystem>

#include "PathUtil.h"
#include "StringUtil.h"
#include "http/CCurlHelper.h"

std::unique_ptr<CNetTryWorkerBase> CDownloadNetTryWorker::Create(const FNetTryTarget& target, bool silent)
{
    auto worker = std::make_unique<CDownloadNetTryWorker>();
    worker->Setup(target, silent);
    return worker;
}

namespace {

std::atomic<long long> g_maxBytes{64ll * 1024 * 1024};
std::atomic<long> g_maxSeconds{60};

} // namespace

// The caps are read at the start of each NetTryWork, so a change affects probes that start
// afterwards, not a transfer already running.
void SetNetTryDownloadLimits(long long maxBytes, long maxSeconds)
{
    g_maxBytes = maxBytes;
    g_maxSeconds = maxSeconds;
}

// Nothing is set here; the address goes to DownloadFileOnHandle in NetTryWork instead.
void CDownloadNetTryWorker::SetupCurlOptions() {}

std::wstring NetTryDownloadPath(const std::string& address, bool silent)
{
    const size_t slash = address.rfind('/');
    const std::string name = slash == std::string::npos ? address : address.substr(slash + 1);
    const std::string extension = std::filesystem::path(name).extension().string();
    return GetModuleDir() + L"NetTry\\" + (silent ? L"NetTryDownFormSilent" : L"NetTryDownFormNormal") +
           Utf8ToWString(extension);
}

int CDownloadNetTryWorker::NetTryWork()
{
    const std::wstring target = NetTryDownloadPath(m_address, m_silent);
    CreateDirectoryTree(GetModuleDir() + L"NetTry");
    // An earlier file at the same path is removed first, so a failed or capped download cannot
    // leave the old file looking like its result.
    if (IsFileExist(target.c_str())) ForceDeleteFile(target);
    // A probe list is outside input: the caps keep a large or endless answer from
    // filling the disk or holding the run forever.
    curl_easy_setopt(m_curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(g_maxBytes.load()));
    curl_easy_setopt(m_curl, CURLOPT_TIMEOUT, g_maxSeconds.load());
    CCurlHelper helper;
    // The helper gets the stop flag and ProbeBounds, so the download ends on the diagnosis's stop
    // and aborts under the same connect and low-speed limits as the other probes.
    helper.SetStopFlag(m_stop);
    helper.SetBounds(ProbeBounds());
    return helper.DownloadFileOnHandle(m_curl, m_address, target);
}
