/*
 * Routes diagnosis events either to a replaceable callback or, when none is set, to the shared
 * event reporter. The callback sits in a heap object that is never freed and is guarded by
 * g_sinkLock. Posting copies the callback under the lock and then calls the copy outside the lock.
 */
#include "NetTryEvents.h"

#include <mutex>

#include "events/CCountData.h"

const wchar_t* const kNetTryEventPage = L"probe_network";
const wchar_t* const kNetTryDialogPage = L"launcher_nettry_dlg";

namespace {

std::mutex g_sinkLock;
FNetTryEventSink& Sink()
{
    // Never destroyed: detached diagnosis threads may still post at process exit.
    static auto* sink = new FNetTryEventSink;
    return *sink;
}

} // namespace

void PostNetTryEvent(const std::wstring& eventId, const std::wstring& pageName, const std::string& params)
{
    FNetTryEventSink sink;
    {
        std::lock_guard<std::mutex> hold(g_sinkLock);
        // The sink is copied rather than called under the lock, so a slow sink, or one that calls
        // SetNetTryEventSink, does not block other posters.
        sink = Sink();
    }
    if (sink) {
        sink(eventId, pageName, params);
        return;
    }
    CCountData::GetInstance()->PostLogData_New(true, eventId, pageName, params);
}

void SetNetTryEventSink(FNetTryEventSink sink)
{
    std::lock_guard<std::mutex> hold(g_sinkLock);
    Sink() = std::move(sink);
}
