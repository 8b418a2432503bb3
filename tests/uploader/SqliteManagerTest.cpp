/*
 * Tests SqliteManager, the uploader's queue database, on real files in temporary folders. It
 * covers creating the queue table, failing on a missing folder or a foreign file, inserting,
 * listing newest first, deleting by id and reading NULL times. Each call runs inside Capture so
 * its console messages can be compared, after GBK-to-UTF-8 conversion, with the exact text
 * printed. Init takes the Windows form of the path, while the raw sqlite3 calls here use the Linux
 * path of the same file.
 */
#include "SqliteManager.h"
#include "UploaderTestSupport.h"

#include "WinCodePage.h"
#include "WinPath.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <functional>

namespace {

struct Captured {
    std::string out;
    std::string err;
};

Captured Capture(const std::function<void()>& work)
{
    // Both streams are captured before the work and read back right after it, so messages from one
    // call never mix with the next.
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    work();
    Captured c;
    c.out = FromGbk(testing::internal::GetCapturedStdout());
    c.err = FromGbk(testing::internal::GetCapturedStderr());
    return c;
}

// The Windows form of a Linux path, as the uploader names its database.
std::string Win(const std::string& linuxPath)
{
    return Win32ToUtf8(Win32PathFromLinux(linuxPath));
}

} // namespace

TEST(SqliteManager, CreatesTheDatabaseAndTableAndSaysSoOnEveryOpen)
{
    CTempDir dir;
    const std::string path = dir.Path() + "/Wrenlow.db";
    // The second round opens the file the first one made and must print the same two lines again.
    for (int round = 0; round < 2; ++round) {
        SqliteManager db;
        bool ok = false;
        const Captured c = Capture([&] { ok = db.Init(Win(path)); });
        EXPECT_TRUE(ok);
        EXPECT_EQ(c.out, "Wrenlow表创建成功\n数据库初始化成功: " + Win(path) + "\n");
        EXPECT_EQ(c.err, "");
        EXPECT_TRUE(db.IsOpen());
    }
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &raw), SQLITE_OK);
    sqlite3_stmt* stmt = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(raw, "SELECT sql FROM sqlite_master WHERE name = 'Wrenlow'", -1, &stmt, nullptr),
              SQLITE_OK);
    ASSERT_EQ(sqlite3_step(stmt), SQLITE_ROW);
    const std::string sql = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
    // The table text is read back from sqlite_master to check that the id and time columns are
    // declared as expected.
    EXPECT_NE(sql.find("id INTEGER PRIMARY KEY AUTOINCREMENT"), std::string::npos);
    EXPECT_NE(sql.find("create_time DATETIME DEFAULT CURRENT_TIMESTAMP"), std::string::npos);
    sqlite3_finalize(stmt);
    sqlite3_close(raw);
}

TEST(SqliteManager, FailsWithAMessageWhenTheFileCannotBeOpened)
{
    CTempDir dir;
    SqliteManager db;
    bool ok = true;
    const Captured c = Capture([&] { ok = db.Init(Win(dir.Path() + "/missing-folder/Wrenlow.db")); });
    EXPECT_FALSE(ok);
    EXPECT_EQ(c.err.rfind("无法打开数据库: ", 0), 0u) << c.err;
    EXPECT_FALSE(db.IsOpen());
    // After a failed Init, QueryAll gives an empty list and reports the missing connection on
    // standard error.
    const Captured q = Capture([&] { EXPECT_TRUE(db.QueryAll().empty()); });
    EXPECT_EQ(q.err, "数据库未连接\n");
}

TEST(SqliteManager, FailsWhenTheFileIsNotADatabase)
{
    CTempDir dir;
    const std::string path = dir.Path() + "/Wrenlow.db";
    WriteFileBytes(path, std::string(4096, 'j'));
    SqliteManager db;
    bool ok = true;
    const Captured c = Capture([&] { ok = db.Init(Win(path)); });
    EXPECT_FALSE(ok);
    EXPECT_EQ(c.err.rfind("SQL错误: ", 0), 0u) << c.err;
    EXPECT_NE(c.err.find("\n创建Wrenlow表失败\n"), std::string::npos) << c.err;
    // A file that is not a database must be left byte for byte as it was.
    EXPECT_EQ(ReadFileBytes(path), std::string(4096, 'j')) << "a foreign file is left as it was";
}

TEST(SqliteManager, KeepsValuesVerbatimAndListsNewestFirst)
{
    CTempDir dir;
    SqliteManager db;
    Capture([&] { ASSERT_TRUE(db.Init(Win(dir.Path() + "/Wrenlow.db"))); });
    const std::vector<std::pair<std::string, std::string>> rows = {
        {"C:\\a'); DROP TABLE Wrenlow;--.dmp", "key'\"1"},
        {"Z:\\游戏\\LauncherLog\\dump\\b.dmp", "key2"},
        {"C:\\c.dmp", "key3"},
    };
    for (const auto& row : rows) {
        const Captured c = Capture([&] { EXPECT_TRUE(db.Insert(row.first, row.second)); });
        EXPECT_EQ(c.out, "Wrenlow记录插入成功\n");
    }
    const std::vector<UploadRecord> records = db.QueryAll();
    ASSERT_EQ(records.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        // QueryAll lists newest first, so record i holds the row inserted as number 3 - i; for
        // example, record 0 is id 3 from rows[2].
        EXPECT_EQ(records[i].id, static_cast<int64_t>(3 - i));
        EXPECT_EQ(records[i].dump_path, rows[2 - i].first);
        EXPECT_EQ(records[i].oss_path, rows[2 - i].second);
        EXPECT_EQ(records[i].status, 0);
        EXPECT_FALSE(records[i].create_time.empty());
        EXPECT_EQ(records[i].create_time, records[i].update_time);
    }
}

TEST(SqliteManager, DeletesByIdAndSaysWhenTheRowIsGone)
{
    CTempDir dir;
    SqliteManager db;
    Capture([&] {
        ASSERT_TRUE(db.Init(Win(dir.Path() + "/Wrenlow.db")));
        db.Insert("C:\\a.dmp", "k1");
        db.Insert("C:\\b.dmp", "k2");
    });
    Captured c = Capture([&] { EXPECT_TRUE(db.Delete(1)); });
    EXPECT_EQ(c.out, "Wrenlow记录删除成功，ID: 1\n");
    // Deleting an id that is gone still returns true, with a different message.
    c = Capture([&] { EXPECT_TRUE(db.Delete(1)); });
    EXPECT_EQ(c.out, "未找到ID为 1 的记录\n");
    ASSERT_EQ(db.QueryAll().size(), 1u);
    EXPECT_EQ(db.QueryAll()[0].oss_path, "k2");

    // Row ids keep growing after a delete.
    Capture([&] { db.Insert("C:\\c.dmp", "k3"); });
    // Record 0 is the newest row; ids 1 and 2 were already used, so the new row gets 3.
    EXPECT_EQ(db.QueryAll()[0].id, 3);
}

TEST(SqliteManager, ReadsNullTimesAsEmpty)
{
    CTempDir dir;
    const std::string path = dir.Path() + "/Wrenlow.db";
    SqliteManager db;
    Capture([&] { ASSERT_TRUE(db.Init(Win(path))); });
    // The raw handle inserts NULL times directly, so the column defaults do not fill them.
    ASSERT_EQ(sqlite3_exec(db.Handle(),
                           "INSERT INTO Wrenlow (dump_path, oss_path, create_time, update_time, status) "
                           "VALUES ('p', 'k', NULL, NULL, 0)",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    const std::vector<UploadRecord> records = db.QueryAll();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].create_time, "");
    EXPECT_EQ(records[0].update_time, "");
    db.Close();
    EXPECT_FALSE(db.IsOpen());
}
