#pragma once
#include <Win32.h>
#include <memory>
#include <string>
#include "events/LogDataItem.h"

class CEventSender;

// The launcher's event reporter: builds one record per event from the device and
// run identity and posts it to the event-log service; records that no base accepts
// wait in the unsent-event queue, which a retry thread drains. One process-wide
// instance; its fields are written only by Init, so any thread may post.
class CCountData {
public:
    // The reporter, made and initialised by the first call. Any thread.
    static CCountData* GetInstance();
    // For tests that run several launchers in one process: ends the reporter (its retry
    // thread told to end, its sending threads waited for up to timeoutMs), so that the
    // next GetInstance makes a new one from the settings and identity of then. One whose
    // threads still run after the wait stays until the exit.
    static void ResetInstance(DWORD timeoutMs);

    CCountData();
    // Closes the trace-id block and tells the retry thread to end; the database closes
    // when the last sending thread is done with it.
    ~CCountData();
    CCountData(const CCountData&) = delete;
    CCountData& operator=(const CCountData&) = delete;

    // Reads the identity, publishes the trace id, opens the queue and starts the retry thread.
    void Init();

    // Posts one event: in place (async false: blocks for the requests) or on a thread of
    // its own. True when a base accepted the record, a thread took it or the queue did;
    // false when it was not accepted and there is no database.
    bool PostLogData_New(bool async, std::wstring eventId, std::wstring pageName, std::string jsonParams);

    // The sending thread of an asynchronous post; owns its parameter.
    static DWORD WINAPI PostLogDataThread(LPVOID job);
    // The queue's retry thread: moves the installer's events into the queue, then sends
    // one row a second until the table is empty.
    static DWORD WINAPI RetryFailedLogThread(LPVOID sender);

    // The device id: 32 lower-case hexadecimal digits.
    const std::string& GetUdid() const { return m_udid; }
    const std::wstring& GetUdid2() const { return m_udid2; }
    const std::string& GetTraceId() const { return m_traceId; }
    // Waits until the sending threads and the retry thread have ended; for tests and
    // a tidy shut-down. False when timeoutMs passed first.
    bool WaitForThreads(DWORD timeoutMs);

private:
    LogDataItem MakeRecord(const std::wstring& eventId, const std::wstring& pageName,
                           const std::string& jsonParams) const;

    std::wstring m_systemUuid;
    std::wstring m_macAddress;
    std::wstring m_cpuId;
    std::wstring m_baseBoardSerial;
    std::wstring m_downloaderKey;
    std::string m_udid;
    std::string m_traceId;
    std::wstring m_osVersion;
    std::wstring m_launcherVersion;
    std::wstring m_udid2;
    HANDLE m_traceIdMapping = nullptr;
    std::shared_ptr<CEventSender> m_sender;
};
