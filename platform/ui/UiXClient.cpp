#include "UiXClient.h"

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Xlib's own answer to a lost server ends the process; for this connection the thread
// ends instead and Stop leaves the display alone.
void OnConnectionLost(Display*, void* data)
{
    static_cast<std::atomic<bool>*>(data)->store(true);
}

} // namespace

CUiXClient::CUiXClient(IUiXClientHandler* handler) : m_handler(handler) {}

CUiXClient::~CUiXClient()
{
    Stop();
}

bool CUiXClient::Start(const std::function<void(Display*)>& setup)
{
    if (m_thread.joinable()) return m_running;
    const char* name = std::getenv("DISPLAY");
    if (name == nullptr || *name == '\0') return false;
    m_display = XOpenDisplay(name);
    if (m_display == nullptr) return false;
    if (pipe2(m_wake, O_CLOEXEC | O_NONBLOCK) != 0) {
        XCloseDisplay(m_display);
        m_display = nullptr;
        return false;
    }
    XSetIOErrorExitHandler(m_display, &OnConnectionLost, &m_lost);
    if (setup) setup(m_display);
    XFlush(m_display);
    m_stop = false;
    m_running = true;
    m_thread = std::thread([this] { Run(); });
    return true;
}

void CUiXClient::Post(std::function<void(Display*)> work)
{
    if (!m_running) return;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_work.push_back(std::move(work));
    }
    Wake();
}

bool CUiXClient::Call(const std::function<void(Display*)>& work)
{
    if (!m_running) return false;
    if (std::this_thread::get_id() == m_thread.get_id()) {
        work(m_display);
        return true;
    }
    struct Done {
        std::mutex lock;
        std::condition_variable cv;
        bool done = false;
    };
    auto done = std::make_shared<Done>();
    Post([done, &work](Display* display) {
        work(display);
        std::lock_guard<std::mutex> lock(done->lock);
        done->done = true;
        done->cv.notify_all();
    });
    std::unique_lock<std::mutex> lock(done->lock);
    // The thread may end (a lost server) with the work still queued: it is then never run.
    while (!done->done) {
        if (done->cv.wait_for(lock, std::chrono::milliseconds(100), [&] { return done->done; })) break;
        if (!m_running) {
            std::lock_guard<std::mutex> queue(m_lock);
            if (m_work.empty()) return done->done;
        }
    }
    return true;
}

void CUiXClient::Stop()
{
    if (m_thread.joinable()) {
        m_stop = true;
        Wake();
        m_thread.join();
    }
    m_running = false;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_work.clear();
    }
    if (m_display != nullptr) {
        // Closing a connection whose server is gone would write to it, which Xlib answers
        // by ending the process: its socket is closed and the rest is kept, unused.
        if (m_lost) {
            close(ConnectionNumber(m_display));
            m_dead.push_back(m_display);
        } else {
            XCloseDisplay(m_display);
        }
        m_display = nullptr;
    }
    m_lost = false;
    for (int& fd : m_wake) {
        if (fd >= 0) close(fd);
        fd = -1;
    }
}

bool CUiXClient::Running() const
{
    return m_running;
}

void CUiXClient::Wake()
{
    if (m_wake[1] < 0) return;
    char one = 1;
    // A full pipe already wakes the thread.
    ssize_t written = write(m_wake[1], &one, 1);
    (void)written;
}

void CUiXClient::Run()
{
    Display* display = m_display;
    auto due = std::chrono::steady_clock::time_point::max();
    while (!m_stop && !m_lost) {
        std::deque<std::function<void(Display*)>> work;
        {
            std::lock_guard<std::mutex> lock(m_lock);
            work.swap(m_work);
        }
        for (auto& item : work) {
            if (m_lost) break;
            item(display);
        }
        while (!m_lost && XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            m_handler->OnXEvent(display, event);
        }
        if (m_lost) break;
        if (std::chrono::steady_clock::now() >= due) {
            due = std::chrono::steady_clock::time_point::max();
            m_handler->OnXTimeout(display);
        }
        int next = m_handler->NextTimeoutMs();
        due = next < 0 ? std::chrono::steady_clock::time_point::max()
                       : std::chrono::steady_clock::now() + std::chrono::milliseconds(next);
        XFlush(display);
        {
            std::lock_guard<std::mutex> lock(m_lock);
            if (!m_work.empty()) continue;
        }
        if (XPending(display) > 0) continue;
        pollfd fds[2] = {{ConnectionNumber(display), POLLIN, 0}, {m_wake[0], POLLIN, 0}};
        poll(fds, 2, next);
        // A server that went away is seen here, before Xlib reads the end of the stream:
        // Xlib would end the whole process, whatever handler this connection has.
        char peek = 0;
        if ((fds[0].revents & (POLLHUP | POLLERR)) != 0 ||
            ((fds[0].revents & POLLIN) != 0 && recv(fds[0].fd, &peek, 1, MSG_PEEK | MSG_DONTWAIT) == 0)) {
            m_lost = true;
            break;
        }
        if ((fds[1].revents & POLLIN) != 0) {
            char drain[64];
            while (read(m_wake[0], drain, sizeof(drain)) > 0) {}
        }
    }
    m_running = false;
}
