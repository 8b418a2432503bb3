/*
 * Keeps unsent event records in an SQLite file. Open creates the connection and both tables, and
 * every public call takes m_lock before touching m_db, so the private helpers Run and
 * DropOldestLocked rely on the caller already holding it. CStatement wraps each prepared statement
 * so that it is finalised on every return path. Insert trims the table before appending, and
 * SelectFirst and Delete serve the retry loop oldest first. RecordFailedAttempt keeps a per-text
 * failure count in FailedLogAttempts, which Delete and the trimming also clear. Until Open
 * succeeds, every call reports failure.
 */
#include "events/CFailedLogQueue.h"
#include <Win32.h>
#include <sqlite3.h>
#include "Logger.h"
#include "StringUtil.h"

namespace {

// Given to sqlite3_busy_timeout: a statement on a locked file keeps retrying for up to this many
// milliseconds before it fails.
const int kBusyTimeoutMs = 2000;

// One prepared statement, finalised when it goes out of scope.
class CStatement {
public:
    CStatement(sqlite3* db, const char* sql) { m_rc = sqlite3_prepare_v2(db, sql, -1, &m_statement, nullptr); }
    ~CStatement() { sqlite3_finalize(m_statement); }
    // Preparing text that holds no statement returns SQLITE_OK with a null handle, so both are
    // checked.
    bool Ok() const { return m_rc == SQLITE_OK && m_statement; }
    bool BindText(int index, const std::string& text)
    {
        // SQLITE_TRANSIENT makes SQLite copy the bytes, so the string may go away before Step. The
        // explicit length keeps embedded zero bytes. Parameter indexes start at 1.
        return sqlite3_bind_text(m_statement, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT) ==
               SQLITE_OK;
    }
    bool BindInt(int index, int value) { return sqlite3_bind_int(m_statement, index, value) == SQLITE_OK; }
    int Step() { return sqlite3_step(m_statement); }
    sqlite3_stmt* Get() { return m_statement; }

private:
    sqlite3_stmt* m_statement = nullptr;
    int m_rc = SQLITE_ERROR;
};

} // namespace

CFailedLogQueue::~CFailedLogQueue()
{
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_db) sqlite3_close(m_db);
    m_db = nullptr;
}

bool CFailedLogQueue::Open(const std::wstring& path)
{
    std::lock_guard<std::mutex> lock(m_lock);
    std::string file;
    // A second Open on an open queue fails instead of replacing the first connection; so does a
    // path the conversion rejects.
    if (m_db || !Win32PathToLinux(path, file)) return false;
    m_path = WStringToUtf8(path);
    // Several threads share the connection one statement at a time, so any threading
    // mode but single-thread serves; FULLMUTEX asks for the safest.
    if (sqlite3_open_v2(file.c_str(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                        nullptr) != SQLITE_OK) {
        LOG_ERROR("cannot open " + m_path + ": " + (m_db ? sqlite3_errmsg(m_db) : "out of memory"));
        // sqlite3_open_v2 can hand back a handle even when it fails; closing it releases that
        // handle, and closing null is harmless.
        sqlite3_close(m_db);
        m_db = nullptr;
        return false;
    }
    // A second launcher may hold the file for a moment while it starts.
    sqlite3_busy_timeout(m_db, kBusyTimeoutMs);
    // Fails harmlessly when the table is left from an earlier run.
    sqlite3_exec(m_db, "create table FailedLog( logvalue TEXT)", nullptr, nullptr, nullptr);
    // Attempt counts live in their own table, keyed by text, so they survive restarts along with
    // the queued rows.
    sqlite3_exec(m_db,
                 "create table if not exists FailedLogAttempts(logvalue TEXT PRIMARY KEY, attempts INTEGER NOT NULL)",
                 nullptr, nullptr, nullptr);
    return true;
}

bool CFailedLogQueue::IsOpen() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_db != nullptr;
}

void CFailedLogQueue::SetLimits(const Limits& limits)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_limits = limits;
}

// Runs one statement with at most one bound text; the caller holds m_lock. Only SQLITE_DONE counts
// as success, so this suits statements that return no rows.
bool CFailedLogQueue::Run(const char* sql, const std::string* text)
{
    if (!m_db) return false;
    CStatement statement(m_db, sql);
    if (!statement.Ok() || (text && !statement.BindText(1, *text))) return false;
    return statement.Step() == SQLITE_DONE;
}

// Trims FailedLog to keep rows by rowid, oldest first, then drops attempt counts whose text no
// longer has a row. Example: 1000 rows with keep 999 deletes the single lowest rowid.
void CFailedLogQueue::DropOldestLocked(int keep)
{
    CStatement count(m_db, "select count(*) from FailedLog");
    if (!count.Ok() || count.Step() != SQLITE_ROW) return;
    int rows = sqlite3_column_int(count.Get(), 0);
    if (rows <= keep) return;
    CStatement drop(m_db, "delete from FailedLog where rowid in (select rowid from FailedLog order by rowid limit ?)");
    if (!drop.Ok() || !drop.BindInt(1, rows - keep) || drop.Step() != SQLITE_DONE) return;
    Run("delete from FailedLogAttempts where logvalue not in (select logvalue from FailedLog)", nullptr);
    LOG_ERROR(FormatString("unsent-event queue %s is full (%d rows): dropped the %d oldest", m_path.c_str(), rows,
                           rows - keep));
}

bool CFailedLogQueue::Insert(const std::string& text)
{
    std::lock_guard<std::mutex> lock(m_lock);
    if (!m_db) return false;
    // Trimming to maxRows - 1 leaves room for the new row: with maxRows 1000, the table never
    // holds more than 1000 rows after the insert.
    DropOldestLocked(m_limits.maxRows - 1);
    return Run("insert into FailedLog(logvalue) values(?)", &text);
}

int CFailedLogQueue::SelectFirst(std::string& text)
{
    std::lock_guard<std::mutex> lock(m_lock);
    if (!m_db) return -1;
    CStatement statement(m_db, "select logvalue from FailedLog order by rowid limit 1");
    if (!statement.Ok()) return -1;
    int rc = statement.Step();
    if (rc == SQLITE_DONE) return 0;
    if (rc != SQLITE_ROW) return -1;
    // The text is read before its byte count, the order SQLite documents. The count, not a
    // terminating zero, sets the length, and a NULL column gives an empty string.
    const unsigned char* value = sqlite3_column_text(statement.Get(), 0);
    text.assign(value ? reinterpret_cast<const char*>(value) : "",
                static_cast<size_t>(sqlite3_column_bytes(statement.Get(), 0)));
    return 1;
}

bool CFailedLogQueue::Delete(const std::string& text)
{
    std::lock_guard<std::mutex> lock(m_lock);
    // Every row with this exact text goes, duplicates included, and its attempt count with it; the
    // second statement's result does not change the return value.
    bool deleted = Run("delete from FailedLog where logvalue = ?", &text);
    Run("delete from FailedLogAttempts where logvalue = ?", &text);
    return deleted;
}

int CFailedLogQueue::RecordFailedAttempt(const std::string& text)
{
    std::lock_guard<std::mutex> lock(m_lock);
    // Upsert: the first failure inserts 1 and each later one adds 1. Duplicate rows of the same
    // text share a single count.
    if (!m_db || !Run("insert into FailedLogAttempts(logvalue, attempts) values(?, 1) "
                      "on conflict(logvalue) do update set attempts = attempts + 1",
                      &text))
        return 0;
    CStatement select(m_db, "select attempts from FailedLogAttempts where logvalue = ?");
    if (!select.Ok() || !select.BindText(1, text) || select.Step() != SQLITE_ROW) return 0;
    int attempts = sqlite3_column_int(select.Get(), 0);
    // Example with maxAttempts 10: the tenth failure reads 10, deletes the text's rows and its
    // count, and still returns 10.
    if (attempts >= m_limits.maxAttempts) {
        Run("delete from FailedLog where logvalue = ?", &text);
        Run("delete from FailedLogAttempts where logvalue = ?", &text);
        LOG_ERROR(FormatString("dropped an unsent event record of %u bytes from %s after %d failed posts",
                               static_cast<unsigned>(text.size()), m_path.c_str(), attempts));
    }
    return attempts;
}

int CFailedLogQueue::Count()
{
    std::lock_guard<std::mutex> lock(m_lock);
    if (!m_db) return -1;
    CStatement statement(m_db, "select count(*) from FailedLog");
    if (!statement.Ok() || statement.Step() != SQLITE_ROW) return -1;
    return sqlite3_column_int(statement.Get(), 0);
}
