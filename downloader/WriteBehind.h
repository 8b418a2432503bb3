#pragma once
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace DOWNLOADER {

class TargetFile;

// Writes blocks into temporary files on a thread of its own, in the order they were
// queued, so that the transfer thread receives the next blocks while the file takes the
// last ones. The thread starts with the first block and ends with this object.
class WriteBehind {
public:
    // What is told once a block was written: how many of its bytes reached the file.
    using Done = std::function<void(long long written)>;

    WriteBehind() = default;
    // Writes every block still queued, then ends the thread.
    ~WriteBehind();
    WriteBehind(const WriteBehind&) = delete;
    WriteBehind& operator=(const WriteBehind&) = delete;

    // Queues length bytes at data for offset of file; data must stay as it is until done
    // has been called, on the writer's thread. A writer that cannot start a thread
    // writes the block at once, on the calling thread.
    void Submit(const std::shared_ptr<TargetFile>& file, long long offset, const char* data, long long length,
                Done done);

private:
    struct Job {
        std::shared_ptr<TargetFile> file;
        long long offset;
        const char* data;
        long long length;
        Done done;
    };
    static void Run(Job& job);
    void Loop();

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<Job> m_jobs;
    bool m_ending = false;
    std::thread m_thread;
};

} // namespace DOWNLOADER
