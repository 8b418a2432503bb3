#include "Event.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace DOWNLOADER {

struct Event::EventData {
    bool flag = false;
    std::mutex mutex;
    std::condition_variable cond;
};

Event::Event(bool initiallySet) : d_(new EventData)
{
    d_->flag = initiallySet;
}

Event::~Event()
{
    delete d_;
}

void Event::set()
{
    {
        std::lock_guard<std::mutex> lock(d_->mutex);
        d_->flag = true;
    }
    d_->cond.notify_all();
}

void Event::unset()
{
    std::lock_guard<std::mutex> lock(d_->mutex);
    d_->flag = false;
}

bool Event::isSetted()
{
    std::lock_guard<std::mutex> lock(d_->mutex);
    return d_->flag;
}

bool Event::wait(int ms)
{
    std::unique_lock<std::mutex> lock(d_->mutex);
    if (d_->flag || ms <= 0) {
        return d_->flag;
    }
    d_->cond.wait_for(lock, std::chrono::milliseconds(ms), [this] { return d_->flag; });
    return d_->flag;
}

} // namespace DOWNLOADER
