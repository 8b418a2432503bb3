/*
 * Keeps a tree of byte counters. AddChild grows the parent's total by each child's total. Leaves
 * report cumulative counts through SetValue. Store clamps the count to the node's total and
 * returns the change against the old value, and only that change is added to the parent, under the
 * parent's lock. Notify turns the counts into a percent for the observer and pins it at 100.
 */
#include "Progress.h"

Progress::Progress(long long done, long long total) : m_done(done), m_total(total) {}

Progress::~Progress() = default;

std::shared_ptr<Progress> Progress::AddChild(long long total)
{
    std::shared_ptr<Progress> child = std::make_shared<Progress>(0, total);
    child->m_parent = shared_from_this();
    m_children.push_back(child);
    // Example: a root of total 0 that gets children of 300 and 700 ends with a total of 1000.
    m_total += total;
    return child;
}

void Progress::SetValue(long long done)
{
    // A node with children only stores the count; nothing goes up the tree from it.
    if (!m_children.empty()) {
        Store(done);
        return;
    }
    if (!m_parent.expired()) {
        StoreAndPropagate(done);
    } else {
        Store(done);
    }
}

long long Progress::Store(long long done)
{
    // The change is the stored (clamped) one: a child that over-reports must not
    // push its parent past the parent's total.
    const long long stored = done > m_total ? m_total : done;
    long long old = m_done.exchange(stored);
    Notify();
    return stored - old;
}

void Progress::StoreAndPropagate(long long done)
{
    // A zero or negative count is ignored, so resetting a leaf never lowers its parent.
    if (done <= 0) {
        return;
    }
    long long change = Store(done);
    std::shared_ptr<Progress> parent = m_parent.lock();
    if (!parent) {
        return;
    }
    std::lock_guard<std::mutex> lock(parent->m_lock);
    // Example: the parent has 900 of 1000 and the child's change is 150, so the sum is 1050 and
    // the parent's done is set to 1000.
    long long sum = parent->m_done.fetch_add(change) + change;
    if (sum > parent->m_total) {
        parent->m_done = parent->m_total;
    }
    parent->Notify();
}

void Progress::Notify()
{
    std::shared_ptr<ProgressObs> observer = m_observer.lock();
    if (!observer) {
        return;
    }
    long long done = m_done.load();
    long long total = m_total;
    if (total <= 0) {
        observer->OnPercent(0);
        observer->OnProgress(done, total);
        return;
    }
    // Example: 250 of 1000 gives 25; a done above the total gives 100, and the total is reported
    // as both counts.
    long long percent = done * 100 / total;
    if (percent >= 100) {
        observer->OnPercent(100);
        observer->OnProgress(total, total);
    } else {
        observer->OnPercent(static_cast<int>(percent));
        observer->OnProgress(done, total);
    }
}

void Progress::SetObserver(std::weak_ptr<ProgressObs> observer)
{
    m_observer = std::move(observer);
}
