/*
 * Wraps one SQLite connection for the uploader's queue table. Init opens or creates the database,
 * sets a busy timeout and creates the table. QueryAll, Insert and Delete each run one prepared,
 * bound statement, and they refuse to run while m_open is false. Close is called by Init and by
 * the destructor and drops the connection, so Init may run again.
 */
#include "SqliteManager.h"

#include "Console.h"
#include "UploaderUtil.h"

#include "WinPath.h"

#include <sqlite3.h>

namespace {

// IF NOT EXISTS lets Init run against an existing database without error, and both timestamps come
// from the database's clock when a row is inserted.
const char kCreateTable[] = "CREATE TABLE IF NOT EXISTS Wrenlow ("
                            "id INTEGER PRIMARY KEY AUTOINCREMENT, "
                            "dump_path TEXT NOT NULL, "
                            "oss_path TEXT NOT NULL, "
                            "create_time DATETIME DEFAULT CURRENT_TIMESTAMP, "
                            "update_time DATETIME DEFAULT CURRENT_TIMESTAMP, "
                            "status INTEGER DEFAULT 0)";

// A second uploader run may hold the database for a moment; waiting a little
// keeps its statements from failing at once.
const int kBusyTimeoutMs = 2000;

// sqlite3_column_text gives null for a NULL column, so that column reads as an empty string
// instead of building a std::string from null.
std::string ColumnText(sqlite3_stmt* stmt, int column)
{
    const unsigned char* text = sqlite3_column_text(stmt, column);
    return text ? reinterpret_cast<const char*>(text) : std::string();
}

} // namespace

SqliteManager::~SqliteManager()
{
    Close();
}

bool SqliteManager::Init(const std::string& path)
{
    // Closing first lets Init be called again on the same object without leaking the earlier
    // connection.
    Close();
    m_path = path;
    std::string file;
    if (!Win32PathToLinux(Utf8ToWide(path.c_str()), file)) {
        ConsoleErr("无法打开数据库: unusable path " + path);
        return false;
    }
    if (sqlite3_open_v2(file.c_str(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
        // sqlite3_open_v2 can set m_db even when it fails, so the handle is closed here; a null
        // m_db means no handle could be allocated.
        ConsoleErr(std::string("无法打开数据库: ") + (m_db ? sqlite3_errmsg(m_db) : "out of memory"));
        if (m_db) sqlite3_close(m_db);
        m_db = nullptr;
        return false;
    }
    // m_open is set before the table is created, so a failed CREATE still leaves the connection
    // open until Close.
    m_open = true;
    sqlite3_busy_timeout(m_db, kBusyTimeoutMs);

    char* error = nullptr;
    if (sqlite3_exec(m_db, kCreateTable, nullptr, nullptr, &error) != SQLITE_OK) {
        ConsoleErr(std::string("SQL错误: ") + (error ? error : sqlite3_errmsg(m_db)));
        ConsoleErr("创建Wrenlow表失败");
        sqlite3_free(error);
        return false;
    }
    ConsoleOut("Wrenlow表创建成功");
    ConsoleOut("数据库初始化成功: " + path);
    return true;
}

std::vector<UploadRecord> SqliteManager::QueryAll()
{
    std::vector<UploadRecord> records;
    if (!m_open) {
        ConsoleErr("数据库未连接");
        return records;
    }
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(m_db,
                           "SELECT id, dump_path, oss_path, create_time, update_time, status FROM Wrenlow "
                           "ORDER BY id DESC",
                           -1, &stmt, nullptr) != SQLITE_OK) {
        ConsoleErr(std::string("准备SQL语句失败: ") + sqlite3_errmsg(m_db));
        return records;
    }
    // Any step result other than a row ends the loop, an error included, and the rows read so far
    // are returned.
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        UploadRecord record;
        record.id = sqlite3_column_int64(stmt, 0);
        record.dump_path = ColumnText(stmt, 1);
        record.oss_path = ColumnText(stmt, 2);
        record.create_time = ColumnText(stmt, 3);
        record.update_time = ColumnText(stmt, 4);
        record.status = sqlite3_column_int(stmt, 5);
        records.push_back(record);
    }
    sqlite3_finalize(stmt);
    return records;
}

bool SqliteManager::Insert(const std::string& dumpPath, const std::string& ossPath)
{
    if (!m_open) return false;
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(m_db, "INSERT INTO Wrenlow (dump_path, oss_path, status) VALUES (?, ?, ?)", -1, &stmt,
                           nullptr) != SQLITE_OK) {
        ConsoleErr(std::string("准备SQL语句失败: ") + sqlite3_errmsg(m_db));
        return false;
    }
    // SQLITE_TRANSIENT makes SQLite copy the text, because the strings need not outlive the call;
    // the explicit byte length binds the whole string.
    sqlite3_bind_text(stmt, 1, dumpPath.c_str(), static_cast<int>(dumpPath.size()), SQLITE_TRANSIENT);
    sqlite3_bind_text(stmt, 2, ossPath.c_str(), static_cast<int>(ossPath.size()), SQLITE_TRANSIENT);
    sqlite3_bind_int64(stmt, 3, 0);
    const bool done = sqlite3_step(stmt) == SQLITE_DONE;
    if (done)
        ConsoleOut("Wrenlow记录插入成功");
    else
        ConsoleErr(std::string("插入记录失败: ") + sqlite3_errmsg(m_db));
    sqlite3_finalize(stmt);
    return done;
}

bool SqliteManager::Delete(int64_t id)
{
    if (!m_open) return false;
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(m_db, "DELETE FROM Wrenlow WHERE id = ?", -1, &stmt, nullptr) != SQLITE_OK) {
        ConsoleErr(std::string("准备SQL语句失败: ") + sqlite3_errmsg(m_db));
        return false;
    }
    sqlite3_bind_int64(stmt, 1, id);
    const bool done = sqlite3_step(stmt) == SQLITE_DONE;
    if (!done)
        ConsoleErr(std::string("删除记录失败: ") + sqlite3_errmsg(m_db));
    else if (sqlite3_changes(m_db) == 0)
        ConsoleOut("未找到ID为 " + std::to_string(id) + " 的记录");
    else
        ConsoleOut("Wrenlow记录删除成功，ID: " + std::to_string(id));
    sqlite3_finalize(stmt);
    return done;
}

void SqliteManager::Close()
{
    // A repeated Close finds m_db null and only resets the fields.
    if (m_db) sqlite3_close(m_db);
    m_db = nullptr;
    m_open = false;
}
