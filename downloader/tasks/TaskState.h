#pragma once

// Bits of a task's state word. The values that occur are 0 (new), running,
// paused, and finished together with succeeded, canceled or failed.
enum TaskState : int {
    kTaskNew = 0,
    kTaskRunning = 2,
    kTaskPaused = 4,
    kTaskFinished = 8,
    kTaskSucceeded = 16,
    kTaskCanceledBit = 32,
    kTaskFailedBit = 64,
    kTaskDone = kTaskFinished | kTaskSucceeded,       // 24
    kTaskCanceled = kTaskFinished | kTaskCanceledBit, // 40
    kTaskFailed = kTaskFinished | kTaskFailedBit,     // 72
};
