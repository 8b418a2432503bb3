#pragma once
#include "DownloaderExport.h"

namespace DOWNLOADER {

// A manual-reset event: once set it stays set until unset. Any thread may use it.
class DOWNLOADER_API Event {
public:
    // Makes the event, set or clear.
    explicit Event(bool initiallySet = false);
    // Destroys the event; no thread may be waiting on it.
    ~Event();
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;

    // Sets the flag and wakes every waiter.
    void set();
    // Clears the flag.
    void unset();
    // Whether the flag is set now.
    bool isSetted();
    // Waits up to ms milliseconds (none for 0 or less) for the flag; returns the flag.
    bool wait(int ms);

private:
    struct EventData;
    EventData* m_d;
};

} // namespace DOWNLOADER
