#pragma once
#include "WinUser.h"

#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

// Internal state of the headless window manager, shared by its source files.
namespace uiwin {

struct Timer {
    UINT elapse = 0;
    uint64_t due = 0;
    TIMERPROC proc = nullptr;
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
    std::condition_variable cv;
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
