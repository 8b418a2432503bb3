/*
 * Emulates the Win32 message loop per thread. Each thread that touches the window manager gets a
 * ThreadQueue, registered by thread id, holding posted messages, posted tasks and sent tasks.
 * PostMessageW and PostToOwner append to the owning thread's queue and signal it. SendMessageW and
 * RunOnOwner hand a task to the owner and block until it has run, running tasks sent to the caller
 * meanwhile. GetMessageW, PeekMessageW and WaitMessage all go through TakeMessage, which serves
 * sent tasks, then posted items, then quit, paint and due timers, and otherwise waits. Shared
 * state changes only under Lock(), which is let go of before running tasks, hooks or event
 * callbacks.
 */
#include "UiClock.h"
#include "UiHooks.h"
#include "WinClock.h"
#include "WinUserState.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <vector>

namespace uiwin {

namespace {

// Maps thread ids to queues and is guarded by Lock(). It is allocated once and never freed, so
// QueueHolder destructors that run at thread or process exit can still erase from it.
std::map<std::thread::id, ThreadQueue*>& Queues()
{
    static auto* queues = new std::map<std::thread::id, ThreadQueue*>;
    return *queues;
}

// Owns the calling thread's queue and withdraws it when the thread ends.
struct QueueHolder {
    ThreadQueue* queue = nullptr;
    // Thread-local like its holder, so UiSetIdleHook sets it and TakeMessage reads it without the
    // lock.
    std::function<bool()> idleHook;
    // Runs at thread exit. After the erase, QueueOf finds no queue for this thread, so later posts
    // and sends to its windows fail.
    ~QueueHolder()
    {
        if (queue == nullptr) return;
        std::lock_guard<std::mutex> lock(Lock());
        Queues().erase(queue->thread);
        delete queue;
    }
};

thread_local QueueHolder t_holder;

// When set, timers give no wait timeouts, so waiting threads depend on UiClockMoved waking them
// after a clock step.
std::atomic<bool> g_virtualClock{false};

// A null filter accepts any window. With min and max both zero any message passes; otherwise the
// range is inclusive, so min 10 and max 20 accept 10 and 20 but not 21.
bool Matches(HWND filter, UINT min, UINT max, HWND hwnd, UINT message)
{
    if (filter != nullptr && filter != hwnd) return false;
    if (min == 0 && max == 0) return true;
    return message >= min && message <= max;
}

// The task runs without the lock and its result is stored under it. Only waited tasks notify, and
// they notify every queue because the task does not record which thread waits; WaitForTask
// rechecks done after each wakeup.
void RunTask(const std::shared_ptr<Task>& task)
{
    LRESULT result = task->fn();
    std::lock_guard<std::mutex> lock(Lock());
    task->result = result;
    task->done = true;
    if (task->waited) {
        for (auto& entry : Queues()) entry.second->cv.notify_all();
    }
}

// Waits for a task given to another thread, answering calls made to this thread meanwhile
// so that two threads calling each other cannot deadlock.
LRESULT WaitForTask(std::unique_lock<std::mutex>& lock, const std::shared_ptr<Task>& task)
{
    ThreadQueue& own = CurrentQueue();
    // Tasks sent to this thread are run while waiting: if thread A sends to B while B sends to A,
    // each runs the other's task and both finish.
    while (!task->done) {
        if (!own.sent.empty()) {
            std::shared_ptr<Task> incoming = own.sent.front();
            own.sent.pop_front();
            // The lock is released while running, so the task may itself send or post.
            lock.unlock();
            RunTask(incoming);
            lock.lock();
            continue;
        }
        // Woken by any waited task finishing or by a new sent task; the loop rechecks done, so
        // wakeups meant for other tasks are harmless.
        own.cv.wait(lock);
    }
    return task->result;
}

// Returns the next message in a fixed priority order, runs tasks as it finds them, or waits. With
// remove false the message stays queued; with wait false it returns false instead of blocking;
// returnAfterTask makes it return false right after any single task has run.
bool TakeMessage(LPMSG msg, HWND filter, UINT min, UINT max, bool remove, bool wait, bool returnAfterTask = false)
{
    ThreadQueue& queue = CurrentQueue();
    std::unique_lock<std::mutex> lock(Lock());
    // Allows at most one desktop poll per call, so a poll that keeps delivering cannot loop
    // forever.
    bool polled = false;
    for (;;) {
        // Sent tasks come first and ignore the filter, because their senders are blocked.
        if (!queue.sent.empty()) {
            std::shared_ptr<Task> task = queue.sent.front();
            queue.sent.pop_front();
            lock.unlock();
            RunTask(task);
            if (returnAfterTask) return false;
            lock.lock();
            continue;
        }
        auto item = queue.posted.begin();
        // The first item that is either a task or a matching message is taken; tasks ignore the
        // filter.
        for (; item != queue.posted.end(); ++item) {
            if (item->task || Matches(filter, min, max, item->msg.hwnd, item->msg.message)) break;
        }
        if (item != queue.posted.end()) {
            if (item->task) {
                std::shared_ptr<Task> task = item->task;
                queue.posted.erase(item);
                lock.unlock();
                RunTask(task);
                if (returnAfterTask) return false;
                lock.lock();
                continue;
            }
            *msg = item->msg;
            // Without remove, the next call returns the same message again.
            if (remove) queue.posted.erase(item);
            return true;
        }
        // Quit is reported only when no posted message matches, so messages posted before
        // PostQuitMessage are still delivered; it ignores the filter.
        if (queue.quit) {
            *msg = MSG{};
            msg->message = WM_QUIT;
            msg->wParam = static_cast<WPARAM>(queue.quitCode);
            if (remove) queue.quit = false;
            return true;
        }
        // WM_PAINT comes from the needsPaint flag rather than the queue, so repeated invalidations
        // of one window yield a single paint.
        for (auto& entry : Windows()) {
            WindowRecord& rec = entry.second;
            if (rec.thread != queue.thread || rec.destroying || !rec.needsPaint) continue;
            if (!Matches(filter, min, max, rec.hwnd, WM_PAINT)) continue;
            *msg = MSG{};
            msg->hwnd = rec.hwnd;
            msg->message = WM_PAINT;
            msg->time = static_cast<DWORD>(UiNowMs());
            if (remove) rec.needsPaint = false;
            return true;
        }
        // Finds the earliest-due timer among this thread's live windows that pass the filter. With
        // timers due at 1200 and 1500, now 1300 delivers the one due at 1200; at now 1100 nothing
        // is delivered and 1200 becomes the wait deadline.
        uint64_t now = UiNowMs();
        WindowRecord* dueWindow = nullptr;
        UINT_PTR dueId = 0;
        uint64_t nextDue = UINT64_MAX;
        for (auto& entry : Windows()) {
            WindowRecord& rec = entry.second;
            if (rec.thread != queue.thread || rec.destroying) continue;
            for (auto& timer : rec.timers) {
                if (!Matches(filter, min, max, rec.hwnd, WM_TIMER)) continue;
                if (timer.second.due < nextDue) {
                    nextDue = timer.second.due;
                    dueWindow = &rec;
                    dueId = timer.first;
                }
            }
        }
        if (dueWindow != nullptr && nextDue <= now) {
            Timer& timer = dueWindow->timers[dueId];
            *msg = MSG{};
            msg->hwnd = dueWindow->hwnd;
            msg->message = WM_TIMER;
            msg->wParam = dueId;
            // The timer procedure travels in lParam so that DispatchMessageW can call it directly.
            msg->lParam = reinterpret_cast<LPARAM>(timer.proc);
            msg->time = static_cast<DWORD>(now);
            // Rescheduling counts from now, so a late timer fires once instead of catching up: due
            // 1200, elapse 100, taken at 1350 gives a next due of 1450.
            if (remove) timer.due = now + timer.elapse;
            return true;
        }
        if (!wait) {
            // A peek also takes in what the desktop delivered meanwhile, once.
            if (!queue.eventPoll || polled) return false;
            polled = true;
            std::function<bool()> poll = queue.eventPoll;
            lock.unlock();
            bool delivered = poll();
            lock.lock();
            if (!delivered) return false;
            continue;
        }
        // The idle hook may act before the thread blocks; true means it did something, so the
        // queue is scanned again.
        if (t_holder.idleHook) {
            std::function<bool()> hook = t_holder.idleHook;
            const uint64_t signalled = queue.cv.signals;
            lock.unlock();
            bool acted = hook();
            lock.lock();
            // A post that came while the hook ran has signalled already: waiting now would
            // wait for a signal that never comes again.
            if (acted || queue.cv.signals != signalled) continue;
        }
        if (queue.eventWait) {
            // The desktop's events and the posts of other threads (through cv.wake) both end it.
            int timeout = -1;
            // A timer seen here is not yet due, so nextDue - now is positive: due 5000 at now 4800
            // waits at most 200 ms. Under the virtual clock the wait has no timeout.
            if (dueWindow != nullptr && !g_virtualClock.load()) {
                timeout = static_cast<int>(std::min<uint64_t>(nextDue - now, 0x7FFFFFFF));
            }
            std::function<void(int)> waitForEvents = queue.eventWait;
            lock.unlock();
            waitForEvents(timeout);
            lock.lock();
            continue;
        }
        if (dueWindow != nullptr && !g_virtualClock.load()) {
            // Woken by posts, sends, timer changes, quit or clock steps, or by the next timer
            // deadline; the loop then rescans.
            queue.cv.wait_for(lock, std::chrono::milliseconds(nextDue - now));
        } else {
            queue.cv.wait(lock);
        }
    }
}

} // namespace

// The caller must not hold Lock(), since registering takes it. Only this thread sets t_holder, so
// the pointer is read without the lock.
ThreadQueue& CurrentQueue()
{
    if (t_holder.queue == nullptr) {
        auto* queue = new ThreadQueue;
        queue->thread = std::this_thread::get_id();
        std::lock_guard<std::mutex> lock(Lock());
        Queues()[queue->thread] = queue;
        t_holder.queue = queue;
    }
    return *t_holder.queue;
}

// The caller holds Lock(). Returns null for a thread that never made a queue or has ended.
ThreadQueue* QueueOf(std::thread::id thread)
{
    auto it = Queues().find(thread);
    return it == Queues().end() ? nullptr : it->second;
}

// Signalling through QueueSignal also bumps each signal count, so a thread running its idle hook
// meanwhile rescans instead of sleeping.
void WakeAllLocked()
{
    for (auto& entry : Queues()) entry.second->cv.notify_all();
}

LRESULT RunOnOwner(HWND hwnd, const std::function<LRESULT()>& fn)
{
    CurrentQueue(); // made before the lock is taken: making it takes the lock too
    std::unique_lock<std::mutex> lock(Lock());
    WindowRecord* rec = Find(hwnd);
    // An unknown window, or a thread without a queue, yields 0.
    if (rec == nullptr) return 0;
    // On the owning thread the call runs at once and without the lock.
    if (rec->thread == std::this_thread::get_id()) {
        lock.unlock();
        return fn();
    }
    ThreadQueue* queue = QueueOf(rec->thread);
    if (queue == nullptr) return 0;
    auto task = std::make_shared<Task>();
    task->fn = fn;
    // waited makes RunTask broadcast completion, which wakes this thread's WaitForTask.
    task->waited = true;
    queue->sent.push_back(task);
    queue->cv.notify_all();
    return WaitForTask(lock, task);
}

bool PostToOwner(HWND hwnd, std::function<LRESULT()> fn)
{
    std::lock_guard<std::mutex> lock(Lock());
    WindowRecord* rec = Find(hwnd);
    if (rec == nullptr || rec->destroying) return false;
    ThreadQueue* queue = QueueOf(rec->thread);
    if (queue == nullptr) return false;
    QueueItem item;
    item.task = std::make_shared<Task>();
    item.task->fn = std::move(fn);
    // The task rides in the posted queue, so it runs in order with posted messages and nobody
    // waits for it. True means queued, not run.
    queue->posted.push_back(item);
    queue->cv.notify_all();
    return true;
}

} // namespace uiwin

using namespace uiwin;

uint64_t UiNowMs()
{
    return static_cast<uint64_t>(GetTickCount64());
}

// Waking every waiter after the switch makes threads blocked on a timer timeout recompute it under
// the new mode.
void UiSetClockVirtual(bool isVirtual)
{
    g_virtualClock.store(isVirtual);
    UiClockMoved();
}

bool UiIsClockVirtual()
{
    return g_virtualClock.load();
}

void UiClockMoved()
{
    std::lock_guard<std::mutex> lock(Lock());
    WakeAllLocked();
}

// Installs the presenter's callbacks on the calling thread's queue. wait replaces the
// condition-variable wait, poll is tried once by an empty peek, and wake runs on every signal so
// posts interrupt a blocked wait.
void UiSetDesktopEvents(std::function<void(int)> wait, std::function<bool()> poll, std::function<void()> wake)
{
    ThreadQueue& queue = CurrentQueue();
    std::lock_guard<std::mutex> lock(Lock());
    queue.eventWait = std::move(wait);
    queue.eventPoll = std::move(poll);
    queue.cv.wake = std::move(wake);
}

bool UiTakeDirtyRects(HWND hwnd, std::vector<RECT>* rects)
{
    std::lock_guard<std::mutex> lock(Lock());
    WindowRecord* rec = Find(hwnd);
    // Clearing first makes the swap leave the record's list empty. The return is dirtyAll, and
    // false for an unknown window.
    rects->clear();
    if (rec == nullptr) return false;
    bool all = rec->dirtyAll;
    rects->swap(rec->dirty);
    rec->dirtyAll = false;
    return all;
}

void UiSetIdleHook(std::function<bool()> hook)
{
    // Ensures the holder owns a queue; the hook itself lives in the holder.
    CurrentQueue();
    t_holder.idleHook = std::move(hook);
}

bool UiNextTimerDue(uint64_t* due)
{
    std::thread::id self = std::this_thread::get_id();
    std::lock_guard<std::mutex> lock(Lock());
    bool found = false;
    for (auto& entry : Windows()) {
        if (entry.second.thread != self || entry.second.destroying) continue;
        for (auto& timer : entry.second.timers) {
            // *due is written only when some timer exists, and ends at the smallest due time.
            if (!found || timer.second.due < *due) *due = timer.second.due;
            found = true;
        }
    }
    return found;
}

// Each pass picks one window under the lock and destroys it without the lock, because
// DestroyWindow runs window procedures and may remove other windows. The map is rescanned each
// time, preferring unowned top-level windows. Once no window is left, posted items and quit are
// cleared.
void UiResetThreadState()
{
    std::thread::id self = std::this_thread::get_id();
    for (;;) {
        HWND victim = nullptr;
        {
            std::lock_guard<std::mutex> lock(Lock());
            for (auto& entry : Windows()) {
                if (entry.second.thread == self && !entry.second.destroying && entry.second.owner == nullptr &&
                    entry.second.parent == nullptr) {
                    victim = entry.first;
                    break;
                }
            }
            if (victim == nullptr) {
                for (auto& entry : Windows()) {
                    if (entry.second.thread == self && !entry.second.destroying) {
                        victim = entry.first;
                        break;
                    }
                }
            }
        }
        if (victim == nullptr) break;
        DestroyWindow(victim);
    }
    ThreadQueue& queue = CurrentQueue();
    std::lock_guard<std::mutex> lock(Lock());
    queue.posted.clear();
    queue.quit = false;
    queue.quitCode = 0;
}

BOOL PostMessageW(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (hwnd != nullptr && IsRemoteHandle(hwnd)) {
        // Only a restore request crosses to another process's window.
        if (message == WM_SYSCOMMAND && wParam == SC_RESTORE) {
            return RemoteCommand(hwnd, "syscommand", static_cast<long>(wParam)) ? TRUE : FALSE;
        }
        SetError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    ThreadQueue* target = nullptr;
    // A null window posts a thread message to the caller. The queue is fetched before locking
    // because creating it takes the lock.
    if (hwnd == nullptr) target = &CurrentQueue();
    std::lock_guard<std::mutex> lock(Lock());
    if (hwnd != nullptr) {
        WindowRecord* rec = Find(hwnd);
        if (rec == nullptr || rec->destroying) {
            SetError(ERROR_INVALID_WINDOW_HANDLE);
            return FALSE;
        }
        target = QueueOf(rec->thread);
        if (target == nullptr) {
            SetError(ERROR_INVALID_WINDOW_HANDLE);
            return FALSE;
        }
    }
    QueueItem item;
    item.msg.hwnd = hwnd;
    item.msg.message = message;
    item.msg.wParam = wParam;
    item.msg.lParam = lParam;
    item.msg.time = static_cast<DWORD>(UiNowMs());
    target->posted.push_back(item);
    target->cv.notify_all();
    return TRUE;
}

LRESULT SendMessageW(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    // For another process's window the result is always 0; a restore is forwarded, but its outcome
    // is not reported.
    if (IsRemoteHandle(hwnd)) {
        if (message == WM_SYSCOMMAND && wParam == SC_RESTORE) {
            RemoteCommand(hwnd, "syscommand", static_cast<long>(wParam));
        } else {
            SetError(ERROR_ACCESS_DENIED);
        }
        return 0;
    }
    WNDPROC proc;
    {
        std::lock_guard<std::mutex> lock(Lock());
        WindowRecord* rec = Find(hwnd);
        if (rec == nullptr) {
            SetError(ERROR_INVALID_WINDOW_HANDLE);
            return 0;
        }
        proc = rec->proc;
    }
    // The procedure is read under the lock and called without it, on the owning thread.
    return RunOnOwner(hwnd, [=] { return proc(hwnd, message, wParam, lParam); });
}

void PostQuitMessage(int exitCode)
{
    ThreadQueue& queue = CurrentQueue();
    std::lock_guard<std::mutex> lock(Lock());
    // A flag rather than a queued item: a second call before WM_QUIT is taken only replaces the
    // exit code.
    queue.quit = true;
    queue.quitCode = exitCode;
    queue.cv.notify_all();
}

BOOL GetMessageW(LPMSG msg, HWND hwnd, UINT filterMin, UINT filterMax)
{
    // Blocks until something arrives. Returns FALSE for WM_QUIT, -1 for a null msg, and TRUE
    // otherwise.
    if (msg == nullptr) return -1;
    TakeMessage(msg, hwnd, filterMin, filterMax, true, true);
    return msg->message == WM_QUIT ? FALSE : TRUE;
}

BOOL PeekMessageW(LPMSG msg, HWND hwnd, UINT filterMin, UINT filterMax, UINT removeMsg)
{
    if (msg == nullptr) return FALSE;
    return TakeMessage(msg, hwnd, filterMin, filterMax, (removeMsg & PM_REMOVE) != 0, false) ? TRUE : FALSE;
}

BOOL WaitMessage()
{
    MSG msg;
    // Returns once a message is available, leaving it queued, or once a single task has run.
    TakeMessage(&msg, nullptr, 0, 0, false, true, true);
    return TRUE;
}

BOOL TranslateMessage(const MSG* msg)
{
    return FALSE;
}

LRESULT DispatchMessageW(const MSG* msg)
{
    if (msg == nullptr || msg->hwnd == nullptr) return 0;
    // A WM_TIMER carrying a procedure goes straight to it with the message time, without looking
    // up the window.
    if (msg->message == WM_TIMER && msg->lParam != 0) {
        reinterpret_cast<TIMERPROC>(msg->lParam)(msg->hwnd, WM_TIMER, msg->wParam, msg->time);
        return 0;
    }
    WNDPROC proc;
    {
        std::lock_guard<std::mutex> lock(Lock());
        WindowRecord* rec = Find(msg->hwnd);
        // A message whose window died while it waited in the queue is dropped.
        if (rec == nullptr || rec->thread != std::this_thread::get_id()) return 0;
        proc = rec->proc;
    }
    return proc(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapse, TIMERPROC proc)
{
    // elapse is clamped to between USER_TIMER_MINIMUM and 0x7FFFFFFF ms. Setting an existing id
    // replaces its period, due time and procedure.
    if (elapse < USER_TIMER_MINIMUM) elapse = USER_TIMER_MINIMUM;
    if (elapse > 0x7FFFFFFFu) elapse = 0x7FFFFFFFu;
    std::lock_guard<std::mutex> lock(Lock());
    WindowRecord* rec = Find(hwnd);
    if (rec == nullptr || rec->destroying) {
        SetError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    Timer& timer = rec->timers[id];
    timer.elapse = elapse;
    timer.due = UiNowMs() + elapse;
    timer.proc = proc;
    ThreadQueue* queue = QueueOf(rec->thread);
    // Signals the owner so a thread waiting on an older deadline recomputes it.
    if (queue != nullptr) queue->cv.notify_all();
    return id != 0 ? id : 1;
}

BOOL KillTimer(HWND hwnd, UINT_PTR id)
{
    std::lock_guard<std::mutex> lock(Lock());
    WindowRecord* rec = Find(hwnd);
    if (rec == nullptr) {
        SetError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    // TRUE only when a timer with this id existed.
    return rec->timers.erase(id) != 0 ? TRUE : FALSE;
}

LRESULT CallWindowProcW(WNDPROC proc, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    return proc != nullptr ? proc(hwnd, message, wParam, lParam) : 0;
}
