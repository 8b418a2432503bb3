#pragma once
#include <mutex>
#include <string>

struct sqlite3;

// The table FailedLog of the report database: record texts that no base accepted,
// oldest first. Statements bind their values; each call runs its few statements
// under the queue lock, which is never held around a network request. Any thread;
// one object per database.
//
// Two bounds keep the queue from growing and from offering one record for ever: the
// table holds at most maxRows rows (the oldest go first), and a record whose posts
// failed maxAttempts times, counted across runs in the table FailedLogAttempts, is
// dropped. Both drops write a log line.
class CFailedLogQueue {
public:
    struct Limits {
        int maxRows = 1000;
        int maxAttempts = 10;
    };

    CFailedLogQueue() = default;
    ~CFailedLogQueue();
    CFailedLogQueue(const CFailedLogQueue&) = delete;
    CFailedLogQueue& operator=(const CFailedLogQueue&) = delete;

    // Opens or creates the database at path (Windows form) and its tables; true when open.
    bool Open(const std::wstring& path);
    bool IsOpen() const;
    void SetLimits(const Limits& limits);

    // Appends one row holding text; false when the statement failed.
    bool Insert(const std::string& text);
    // The oldest row's text: 1 when there is one, 0 when the table is empty, -1 on error.
    int SelectFirst(std::string& text);
    // Deletes every row holding text; false when the statement failed.
    bool Delete(const std::string& text);
    // Counts one more failed post of text and drops its rows when that reaches the
    // limit. Returns the attempts counted so far (0 on error).
    int RecordFailedAttempt(const std::string& text);
    // Number of rows; -1 on error.
    int Count();

private:
    bool Run(const char* sql, const std::string* text);
    void DropOldestLocked(int keep);

    mutable std::mutex m_lock;
    sqlite3* m_db = nullptr;
    Limits m_limits;
    std::string m_path;
};
