#pragma once
#include <X11/Xlib.h>

#include <atomic>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

// What a CUiXClient's thread hands its events and timeouts to; called on that thread only.
class IUiXClientHandler {
public:
    virtual ~IUiXClientHandler() = default;
    virtual void OnXEvent(Display* display, XEvent& event) = 0;
    // Milliseconds until OnXTimeout is wanted, -1 for never.
    virtual int NextTimeoutMs() { return -1; }
    virtual void OnXTimeout(Display* display) {}
};

// An X connection of its own, served by a thread of its own, for the desktop's services
// that must answer the X server whatever the UI thread is doing (the tray icon, the
// clipboard). The display is only ever touched on that thread. A server that goes away
// ends the thread instead of the process.
class CUiXClient {
public:
    explicit CUiXClient(IUiXClientHandler* handler);
    ~CUiXClient();
    CUiXClient(const CUiXClient&) = delete;
    CUiXClient& operator=(const CUiXClient&) = delete;

    // Opens the display named by DISPLAY, runs setup on it on the calling thread, then
    // starts the thread; false (and nothing started) when the display cannot be opened.
    bool Start(const std::function<void(Display*)>& setup);
    // Runs work on the thread; from any thread but the client's own. Dropped once the
    // client has stopped.
    void Post(std::function<void(Display*)> work);
    // Runs work on the thread and waits for it; false when the client is not running.
    bool Call(const std::function<void(Display*)>& work);
    // Ends the thread and closes the connection; not from the client's own thread.
    void Stop();
    // True from Start until Stop or until the server went away.
    bool Running() const;

private:
    void Run();
    void Wake();

    IUiXClientHandler* m_handler;
    Display* m_display = nullptr;
    std::thread m_thread;
    int m_wake[2] = {-1, -1};
    std::mutex m_lock;
    std::deque<std::function<void(Display*)>> m_work;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_running{false};
    std::atomic<bool> m_lost{false};
    // Connections whose server went away: never touched again.
    std::vector<Display*> m_dead;
};
