#pragma once

#include "UploadRecord.h"

#include <string>
#include <vector>

struct sqlite3;

// The uploader's queue database: opens it, makes sure the table Wrenlow
// exists, and lists the queued rows. Every value is bound, never spliced.
class SqliteManager {
public:
    SqliteManager() = default;
    ~SqliteManager();
    SqliteManager(const SqliteManager&) = delete;
    SqliteManager& operator=(const SqliteManager&) = delete;

    // Opens (creating when missing) the database at path (UTF-8, Windows
    // form) and creates the table. False, with a line on standard error, when
    // either fails.
    bool Init(const std::string& path);

    // Every queued row, newest (highest id) first; empty when not open.
    std::vector<UploadRecord> QueryAll();

    // Queues one upload with status 0; failures are written to standard error.
    bool Insert(const std::string& dumpPath, const std::string& ossPath);

    // Removes the row with id; a row that is not there is reported on
    // standard output, failures on standard error.
    bool Delete(int64_t id);

    // Closes the database when it is open.
    void Close();

    sqlite3* Handle() const { return m_db; }
    bool IsOpen() const { return m_open; }

private:
    sqlite3* m_db = nullptr;
    std::string m_path;
    bool m_open = false;
};
