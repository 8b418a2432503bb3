#pragma once
#include "WinUser.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// Internal state of the headless window manager, shared by its source files.
namespace uiwin {

struct Timer {
    UINT elapse = 0;
    uint64_t due = 0;
    TIMERPROC proc = nullptr;
};

// Wakes a thread waiting for its queue: its condition variable, and also the desktop's event
// wait while a presenter shows the thread's windows (wake is called with the lock held).
struct QueueSignal {
    std::condition_variable cv;
    std::function<void()> wake;
    // Counts the signals, so that a thread that let go of the lock for a while can tell
    // whether one came meanwhile and must not wait for it.
    uint64_t signals = 0;
    void notify_all()
    {
        ++signals;
        cv.notify_all();
        if (wake) wake();
    }
    void wait(std::unique_lock<std::mutex>& lock) { cv.wait(lock); }
    template <class Duration>
    void wait_for(std::unique_lock<std::mutex>& lock, Duration duration)
    {
        cv.wait_for(lock, duration);
    }
};

struct WindowRecord {
    HWND hwnd = nullptr;
    std::wstring className;
    std::wstring title;
    WNDPROC proc = nullptr;
    LONG_PTR userData = 0;
    DWORD style = 0;
    DWORD exStyle = 0;
    HWND parent = nullptr; // WS_CHILD windows only
    HWND owner = nullptr;  // top-level windows created with a parent
    RECT rect{0, 0, 0, 0};
    RECT normalRect{0, 0, 0, 0};
    bool visible = false;
    bool enabled = true;
    bool iconic = false;
    bool zoomed = false;
    bool destroying = false;
    bool needsPaint = false;
    // What was invalidated since the presenter last painted: rectangles, or all of it.
    std::vector<RECT> dirty;
    bool dirtyAll = false;
    uint64_t zorder = 0;
    std::thread::id thread;
    DWORD threadId = 0;
    std::map<std::wstring, HANDLE> props;
    LPARAM icons[2] = {0, 0};
    std::map<UINT_PTR, Timer> timers;
    std::string registryFile; // cross-process entry of a top-level window, or empty
};

// A call that must run on a window's own thread; the caller waits for it unless posted.
struct Task {
    std::function<LRESULT()> fn;
    LRESULT result = 0;
    bool done = false;
    bool waited = false;
};

struct QueueItem {
    MSG msg{};
    std::shared_ptr<Task> task; // set for a marshalled call instead of a message
};

struct ThreadQueue {
    std::thread::id thread;
    QueueSignal cv;
    // A presenter's desktop events: waited for (timeout in ms, -1 for none) instead of the
    // condition variable when the queue is empty, polled once by a peek that finds nothing.
    std::function<void(int)> eventWait;
    std::function<bool()> eventPoll;
    std::deque<QueueItem> posted;
    std::deque<std::shared_ptr<Task>> sent;
    bool quit = false;
    int quitCode = 0;
};

// The one lock of the window manager. Window procedures never run while it is held.
std::mutex& Lock();
std::map<HWND, WindowRecord>& Windows();
WindowRecord* Find(HWND hwnd);
// The calling thread's queue, made on first use.
ThreadQueue& CurrentQueue();
ThreadQueue* QueueOf(std::thread::id thread);
// Wakes every thread that waits for its queue (after a clock step).
void WakeAllLocked();
// True when hwnd encodes a window of another process.
bool IsRemoteHandle(HWND hwnd);

// Runs fn on the window's thread and returns its result; from that thread it runs at once.
LRESULT RunOnOwner(HWND hwnd, const std::function<LRESULT()>& fn);
// Queues fn to run later on the window's thread; false when the window is gone.
bool PostToOwner(HWND hwnd, std::function<LRESULT()> fn);

// The virtual screen's work area; the lock must be held.
RECT WorkAreaLocked();

// Cross-process registry of top-level windows; called without the lock.
void RemoteRegister(HWND hwnd);
void RemoteUpdate(HWND hwnd);
void RemoteUnregister(const std::string& file);
HWND RemoteFind(LPCWSTR className, LPCWSTR windowName);
bool RemoteState(HWND hwnd, bool* visible, bool* iconic, std::wstring* title);
bool RemoteCommand(HWND hwnd, const std::string& verb, long value);

void SetError(DWORD error);

} // namespace uiwin
