#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "Task.h"

// A flag that threads can wait for, with a time limit so that a fault fails
// the test instead of hanging it.
class Gate {
public:
    void Open()
    {
        {
            std::lock_guard<std::mutex> lock(m_lock);
            m_open = true;
        }
        m_changed.notify_all();
    }
    bool IsOpen() const
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_open;
    }
    // True when the gate opened within the limit.
    bool Wait(int timeoutMs = 10000) const
    {
        std::unique_lock<std::mutex> lock(m_lock);
        return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return m_open; });
    }

private:
    mutable std::mutex m_lock;
    mutable std::condition_variable m_changed;
    bool m_open = false;
};

// A thread-safe list of the names of things that happened, in order.
class EventLog {
public:
    void Add(const std::string& event)
    {
        {
            std::lock_guard<std::mutex> lock(m_lock);
            m_events.push_back(event);
        }
        m_changed.notify_all();
    }
    std::vector<std::string> Events() const
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_events;
    }
    size_t Count(const std::string& event) const
    {
        std::lock_guard<std::mutex> lock(m_lock);
        size_t n = 0;
        for (const std::string& e : m_events) {
            n += e == event ? 1 : 0;
        }
        return n;
    }
    // Waits until event has happened at least count times.
    bool WaitFor(const std::string& event, size_t count = 1, int timeoutMs = 10000) const
    {
        std::unique_lock<std::mutex> lock(m_lock);
        return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
            size_t n = 0;
            for (const std::string& e : m_events) {
                n += e == event ? 1 : 0;
            }
            return n >= count;
        });
    }

private:
    mutable std::mutex m_lock;
    mutable std::condition_variable m_changed;
    std::vector<std::string> m_events;
};

// A task whose attempt and hooks are scripted by the test; every hook call is
// logged as "<name>.<hook>".
class ScriptTask : public Task {
public:
    explicit ScriptTask(std::string name, EventLog* log = nullptr) : m_name(std::move(name)), m_log(log) {}

    std::function<bool(int attempt)> work = [](int) { return true; };
    std::function<void()> onError;
    std::atomic<int> attempts{0};
    std::atomic<int> pauses{0};
    std::atomic<int> resumes{0};
    std::atomic<int> finishes{0};
    std::atomic<int> stops{0};
    std::atomic<int> successes{0};
    std::atomic<int> cancels{0};
    std::atomic<int> errors{0};
    std::string errorText;

    bool DoWork() override
    {
        int attempt = ++attempts;
        Log("work");
        return work(attempt);
    }
    void OnPause() override
    {
        ++pauses;
        Log("pause");
    }
    void OnResume() override
    {
        ++resumes;
        Log("resume");
    }
    void OnFinished() override
    {
        ++finishes;
        Log("finished");
        Task::OnFinished();
    }
    void OnStop() override
    {
        ++stops;
        Log("stop");
    }
    void OnSuccess() override
    {
        ++successes;
        Log("success");
    }
    void OnError(const std::exception& error) override
    {
        ++errors;
        errorText = error.what();
        Log("error");
        if (onError) {
            onError();
        }
    }
    void OnCanceled() override
    {
        ++cancels;
        Log("canceled");
    }

private:
    void Log(const std::string& hook)
    {
        if (m_log) {
            m_log->Add(m_name + "." + hook);
        }
    }
    std::string m_name;
    EventLog* m_log;
};

// Polls a condition that no event announces (a worker's idle count), until it
// holds or the limit passes.
bool WaitUntil(const std::function<bool()>& condition, int timeoutMs = 10000);
