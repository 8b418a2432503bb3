#pragma once
#include <functional>
#include <string>

// Page names of the diagnosis's events.
extern const wchar_t* const kNetTryEventPage;  // "probe_network": runs, probes, configuration
extern const wchar_t* const kNetTryDialogPage; // "launcher_nettry_dlg": the diagnosis window

// Posts one diagnosis event asynchronously through the event reporter (or to the sink
// that a test installed). params: compact JSON text or "". Any thread.
void PostNetTryEvent(const std::wstring& eventId, const std::wstring& pageName, const std::string& params);

// Where the diagnosis's events go instead of the event reporter; null restores it.
using FNetTryEventSink = std::function<void(std::wstring eventId, std::wstring pageName, std::string params)>;
void SetNetTryEventSink(FNetTryEventSink sink);
