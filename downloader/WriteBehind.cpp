/*
 * Runs queued writes on one thread that starts with the first Submit. Submit appends a Job under
 * m_mutex and wakes Loop, which takes jobs in order and runs each with the lock released. Run
 * writes through TargetFile::WriteAt and passes the byte count to the job's callback. The
 * destructor sets m_ending and joins; Loop returns only once the queue is empty.
 */
#include "WriteBehind.h"

#include <system_error>

#include "TargetFile.h"

namespace DOWNLOADER {

WriteBehind::~WriteBehind()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_ending = true;
    }
    m_wake.notify_all();
    if (m_thread.joinable()) {
        m_thread.join();
    }
}

void WriteBehind::Run(Job& job)
{
    // A job without a file reports 0 bytes.
    long long written = job.file ? job.file->WriteAt(job.offset, job.data, job.length) : 0;
    job.done(written);
}

void WriteBehind::Submit(const std::shared_ptr<TargetFile>& file, long long offset, const char* data, long long length,
                         Done done)
{
    Job job{file, offset, data, length, std::move(done)};
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // A failure to start the thread is swallowed, and the block is written below on this
        // thread.
        if (!m_thread.joinable()) {
            try {
                m_thread = std::thread(&WriteBehind::Loop, this);
            } catch (const std::system_error&) {
            }
        }
        if (m_thread.joinable()) {
            m_jobs.push_back(std::move(job));
            m_wake.notify_one();
            return;
        }
    }
    Run(job);
}

void WriteBehind::Loop()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_ending || !m_jobs.empty(); });
        // An empty queue here means m_ending is set. Remaining jobs were drained first.
        if (m_jobs.empty()) {
            return;
        }
        Job job = std::move(m_jobs.front());
        m_jobs.pop_front();
        // Unlocking during the write lets Submit queue more blocks meanwhile.
        lock.unlock();
        Run(job);
        lock.lock();
    }
}

} // namespace DOWNLOADER
