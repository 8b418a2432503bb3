/*
 * Tests CFailedLogQueue, which keeps queued text records in a FailedLog table of a SQLite file
 * under a sandboxed C:\LOG folder. Each test opens the queue on that file and then adds, reads,
 * deletes or counts records, and can set a row cap and a failure limit. The fixture's Rows reads
 * the table through its own read-only connection, so every check sees what reached the file, not
 * what the queue says about itself.
 */
#include <gtest/gtest.h>
#include <Win32.h>
#include <sqlite3.h>
#include <vector>
#include "Sandbox.h"
#include "events/CFailedLogQueue.h"

namespace {

const std::wstring kDb = L"C:\\LOG\\log.db";

class CFailedLogQueueTest : public ::testing::Test {
protected:
    // The folder must exist before Open: the last test shows that Open fails when the parent
    // folder is missing.
    void SetUp() override { m_sandbox.MakeDir(L"C:\\LOG"); }

    // The rows as another reader of the file sees them, in insertion order.
    std::vector<std::string> Rows()
    {
        sqlite3* db = nullptr;
        std::vector<std::string> rows;
        // Without SQLITE_OPEN_CREATE a missing file fails here instead of being created empty, so
        // a queue that never wrote its file is caught.
        EXPECT_EQ(SQLITE_OK, sqlite3_open_v2(m_sandbox.LinuxPath(kDb).c_str(), &db, SQLITE_OPEN_READONLY, nullptr));
        sqlite3_stmt* statement = nullptr;
        sqlite3_prepare_v2(db, "select logvalue from FailedLog order by rowid", -1, &statement, nullptr);
        // Checking the statement avoids stepping a null statement when prepare failed, for example
        // when the table is absent; rows then comes back empty.
        while (statement && sqlite3_step(statement) == SQLITE_ROW)
            rows.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)));
        sqlite3_finalize(statement);
        sqlite3_close(db);
        return rows;
    }

    CSandbox m_sandbox;
};

TEST_F(CFailedLogQueueTest, RowsComeOutOldestFirstAndDeleteRemovesEveryCopy)
{
    CFailedLogQueue queue;
    ASSERT_TRUE(queue.Open(kDb));
    std::string text;
    // An empty queue gives 0, and a found row gives 1 with text filled.
    EXPECT_EQ(0, queue.SelectFirst(text));
    for (const char* row : {"one", "two", "one", "three"}) ASSERT_TRUE(queue.Insert(row));
    ASSERT_EQ(1, queue.SelectFirst(text));
    EXPECT_EQ("one", text);
    // The second "one" goes too, so Delete matches by text, not by row: four rows minus two copies
    // leaves "two" and "three".
    EXPECT_TRUE(queue.Delete("one"));
    EXPECT_EQ((std::vector<std::string>{"two", "three"}), Rows());
    ASSERT_EQ(1, queue.SelectFirst(text));
    EXPECT_EQ("two", text);
    EXPECT_EQ(2, queue.Count());
}

TEST_F(CFailedLogQueueTest, TextIsStoredVerbatimWhateverItHolds)
{
    CFailedLogQueue queue;
    ASSERT_TRUE(queue.Open(kDb));
    // Text that would end an SQL literal, an embedded NUL (the length 10 is passed so the NUL is
    // kept), JSON and non-ASCII bytes; each must come back byte for byte.
    const std::string hostile[] = {"'); drop table FailedLog; --", "a\"b'c", std::string("nul\0inside", 10),
                                   "{\"logs\":[]}", "\xE7\xAE\x80\xE4\xBD\x93"};
    for (const std::string& text : hostile) ASSERT_TRUE(queue.Insert(text));
    // Rows come out in insertion order, so each pass reads the next string, and deleting it
    // exposes the one after.
    for (const std::string& text : hostile) {
        std::string first;
        ASSERT_EQ(1, queue.SelectFirst(first));
        EXPECT_EQ(text, first);
        ASSERT_TRUE(queue.Delete(first));
    }
    EXPECT_EQ(0, queue.Count());
}

TEST_F(CFailedLogQueueTest, RowsOfAnEarlierRunStay)
{
    {
        // The first queue is destroyed at the closing brace, so its connection closes before the
        // second one opens the same file.
        CFailedLogQueue first;
        ASSERT_TRUE(first.Open(kDb));
        ASSERT_TRUE(first.Insert("kept"));
    }
    CFailedLogQueue second;
    ASSERT_TRUE(second.Open(kDb));
    ASSERT_TRUE(second.Insert("new"));
    EXPECT_EQ((std::vector<std::string>{"kept", "new"}), Rows());
}

TEST_F(CFailedLogQueueTest, FullTableDropsTheOldestRows)
{
    CFailedLogQueue queue;
    ASSERT_TRUE(queue.Open(kDb));
    // The first limit caps the row count: five inserts with a cap of 3 leave the newest three,
    // dropping "1" and "2" oldest first.
    queue.SetLimits({3, 10});
    for (const char* row : {"1", "2", "3", "4", "5"}) ASSERT_TRUE(queue.Insert(row));
    EXPECT_EQ((std::vector<std::string>{"3", "4", "5"}), Rows());
}

TEST_F(CFailedLogQueueTest, RecordIsDroppedWhenItsPostsFailedTooOften)
{
    {
        CFailedLogQueue queue;
        ASSERT_TRUE(queue.Open(kDb));
        // The second limit is the failure count at which a record is removed: the third
        // RecordFailedAttempt on "stuck" deletes it.
        queue.SetLimits({1000, 3});
        ASSERT_TRUE(queue.Insert("stuck"));
        ASSERT_TRUE(queue.Insert("other"));
        // RecordFailedAttempt returns the record's running failure count.
        EXPECT_EQ(1, queue.RecordFailedAttempt("stuck"));
        EXPECT_EQ(2, queue.RecordFailedAttempt("stuck"));
    }
    // The count outlives the run.
    CFailedLogQueue queue;
    ASSERT_TRUE(queue.Open(kDb));
    queue.SetLimits({1000, 3});
    EXPECT_EQ(1, queue.RecordFailedAttempt("other"));
    // The failures 1 and 2 were stored by the earlier queue, so this call reaches 3 and removes
    // "stuck" from the table.
    EXPECT_EQ(3, queue.RecordFailedAttempt("stuck"));
    EXPECT_EQ((std::vector<std::string>{"other"}), Rows());
    // A record sent at last forgets its failures.
    EXPECT_TRUE(queue.Delete("other"));
    ASSERT_TRUE(queue.Insert("other"));
    // Delete also cleared the stored count for "other", so the copy inserted again starts at 1,
    // not 2.
    EXPECT_EQ(1, queue.RecordFailedAttempt("other"));
}

TEST_F(CFailedLogQueueTest, UnopenableDatabaseRefusesEveryStatement)
{
    CFailedLogQueue queue;
    // The parent folders do not exist in the sandbox, so the file cannot be created.
    EXPECT_FALSE(queue.Open(L"C:\\missing\\folder\\log.db"));
    EXPECT_FALSE(queue.IsOpen());
    std::string text;
    EXPECT_FALSE(queue.Insert("x"));
    // -1 from SelectFirst and Count marks a database that is not open, which differs from 0 for
    // empty; RecordFailedAttempt gives 0.
    EXPECT_EQ(-1, queue.SelectFirst(text));
    EXPECT_EQ(-1, queue.Count());
    EXPECT_EQ(0, queue.RecordFailedAttempt("x"));
}

} // namespace
