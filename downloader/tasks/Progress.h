#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include "ProgressObs.h"

// A node of a progress tree of byte counts. Leaves report their cumulative
// count; each change is added to the parent, whose observer hears of it. Held
// by std::shared_ptr: the parent holds its children, the owner holds the root.
class Progress : public std::enable_shared_from_this<Progress> {
public:
    // A root (or detached node) with its starting done and total.
    Progress(long long done, long long total);
    virtual ~Progress();
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;

    // A new child with the given total, which is also added to this node's
    // total. Throws std::bad_weak_ptr when this node is not held by a shared_ptr.
    // All children are added before any node reports.
    std::shared_ptr<Progress> AddChild(long long total);
    // Reports a cumulative done count for this node.
    void SetValue(long long done);
    // Stores done (clamped to total), notifies, and returns the stored value minus the old one.
    long long Store(long long done);
    // Stores a positive done and adds its change to the parent.
    void StoreAndPropagate(long long done);
    // Tells the observer, when it still exists, the percent and the counts.
    void Notify();

    // Only the root has an observer; a destroyed observer is skipped.
    void SetObserver(std::weak_ptr<ProgressObs> observer);
    // Bytes done so far; any thread.
    long long Done() const { return m_done.load(); }
    // Bytes expected, fixed once the children are added.
    long long Total() const { return m_total; }
    // The children in the order they were added.
    const std::vector<std::shared_ptr<Progress>>& Children() const { return m_children; }

private:
    std::weak_ptr<Progress> m_parent;
    std::weak_ptr<ProgressObs> m_observer;
    std::vector<std::shared_ptr<Progress>> m_children;
    std::atomic<long long> m_done;
    long long m_total;
    std::mutex m_lock;
};
