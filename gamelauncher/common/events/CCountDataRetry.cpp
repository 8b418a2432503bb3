#include <Win32.h>
#include <WinRegistry.h>
#include <exception>
#include "Logger.h"
#include "StringUtil.h"
#include "events/CCountData.h"
#include "events/CEventSender.h"
#include "http/CurlTransport.h"
#include "registry/CRegistry.h"

namespace {

const int kRetryTimeoutSeconds = 3;
const DWORD kPassIntervalMs = 1000;
// After this many failed passes in a row the service is taken as down for this run;
// the rows wait for the next start instead of being posted for ever.
const int kFailedPassesPerRun = 3;

// The events the installer could not send, each a finished record text under its id.
const wchar_t* const kInstallerEvents[] = {
    L"downloader_install.home_page.show",       L"downloader_install.install_now.click",
    L"downloader_install.install_succeed.show", L"downloader_install.run_now.click",
    L"downloader_install.update.click",         L"downloader_install.agreement.click",
};

void MoveInstallerEvents(CFailedLogQueue& queue)
{
    const std::wstring key = L"SOFTWARE\\" + Utf8ToWString(LAUNCHER_GAME_CODE_TEXT);
    CRegistry registry;
    for (const wchar_t* name : kInstallerEvents) {
        std::wstring text;
        DWORD type = 0;
        if (registry.ReadString(key, name, text, &type) != ERROR_SUCCESS) continue;
        // A record the queue refused stays in the registry for the next start.
        if (!text.empty() && !queue.Insert(WStringToUtf8(text))) {
            LOG_ERROR("installer event " + WStringToUtf8(name) + " kept in the registry: the queue refused it");
            continue;
        }
        HKEY handle = nullptr;
        if (RegOpenKeyExW(HKEY_CURRENT_USER, key.c_str(), 0, KEY_ALL_ACCESS, &handle) == ERROR_SUCCESS) {
            RegDeleteValueW(handle, name);
            RegCloseKey(handle);
        }
    }
}

DWORD DrainQueue(CEventSender& sender)
{
    CFailedLogQueue& queue = sender.Queue();
    if (!queue.IsOpen()) return static_cast<DWORD>(-1);
    MoveInstallerEvents(queue);
    int failedPasses = 0;
    while (!sender.Stopping()) {
        std::string text;
        if (queue.SelectFirst(text) != 1) return 0;
        if (sender.Offer(text, kRetryTimeoutSeconds)) {
            queue.Delete(text);
            failedPasses = 0;
        } else {
            queue.RecordFailedAttempt(text);
            if (++failedPasses >= kFailedPassesPerRun) {
                LOG_ERROR(FormatString("event-log service refused %d posts in a row; %d queued records wait for the "
                                       "next start",
                                       failedPasses, queue.Count()));
                return 0;
            }
        }
        Sleep(kPassIntervalMs);
    }
    return 0;
}

} // namespace

DWORD WINAPI CCountData::RetryFailedLogThread(LPVOID parameter)
{
    std::unique_ptr<std::shared_ptr<CEventSender>> holder(static_cast<std::shared_ptr<CEventSender>*>(parameter));
    std::shared_ptr<CEventSender> sender = *holder;
    holder.reset();
    DWORD result = 0;
    try {
        result = DrainQueue(*sender);
    } catch (const std::exception& e) {
        LOG_ERROR(std::string("unsent-event retry thread failed: ") + e.what());
    } catch (...) {
        LOG_ERROR("unsent-event retry thread failed");
    }
    ReleaseThreadTlsState();
    sender->ThreadEnded();
    return result;
}
