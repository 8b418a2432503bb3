#pragma once

// Observer of the root of a progress tree. Its operations run on the thread
// that changed the tree, one at a time per root.
class ProgressObs {
public:
    virtual ~ProgressObs() = default;
    // The root's done and total after a change; done never exceeds a positive total.
    virtual void OnProgress(long long done, long long total) {}
    // The root's share done, 0 to 100.
    virtual void OnPercent(int percent) {}
};
