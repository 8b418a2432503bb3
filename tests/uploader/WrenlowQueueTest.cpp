/*
 * Tests the uploader's queue of failed uploads, an SQLite table Wrenlow, across repeated runs in a
 * CUploaderSandbox. A run against a CRefusingPort fails its upload and queues the dump as a row. A
 * later run against a CS3rver sends its new dump and then retries the queued rows, newest first.
 * It deletes the rows it sent or whose file is gone, and it drops rows it refuses. InsertRow
 * writes rows straight into the database to plant entries the uploader must refuse. The last two
 * tests cover a table of the wrong shape and where the database file is placed.
 */
#include "CUploaderSandbox.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>

namespace {

const char kQueueBucket[] = "dumps";

std::string DumpName(int n)
{
    // The 31-character hex run plus a single-digit n makes 32 characters, the length of the
    // matching run in kStartDumpName; n from 1 to 9 keeps the names distinct.
    return "QARTEX-v1.0.3.12-0A1B2C3D4E5F-00112233445566778899AABBCCDDEEF" + std::to_string(n) +
           "-20240307-091502-4312-7788.dmp";
}

size_t Find(const std::string& text, const std::string& part)
{
    // Returns npos after reporting a missing part, so the callers' ordering checks then fail as
    // well.
    const size_t at = text.find(part);
    EXPECT_NE(at, std::string::npos) << "missing: " << part << "\nin: " << text;
    return at;
}

void InsertRow(const std::string& db, const std::string& dumpPath, const std::string& key)
{
    // The tests expect each inserted row to take the next ID after the existing ones.
    // SQLITE_TRANSIENT makes SQLite copy both strings.
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open(db.c_str(), &raw), SQLITE_OK);
    sqlite3_stmt* stmt = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(raw, "INSERT INTO Wrenlow (dump_path, oss_path) VALUES (?, ?)", -1, &stmt, nullptr),
              SQLITE_OK);
    sqlite3_bind_text(stmt, 1, dumpPath.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(stmt, 2, key.c_str(), -1, SQLITE_TRANSIENT);
    EXPECT_EQ(sqlite3_step(stmt), SQLITE_DONE);
    sqlite3_finalize(stmt);
    sqlite3_close(raw);
}

} // namespace

TEST(WrenlowQueue, ServerDownQueuesAndTheNextGoodRunDrainsNewestFirst)
{
    CUploaderSandbox sandbox;
    std::vector<std::string> dumps;
    {
        // The refusing port lives only for this block. Each of the three runs fails to connect
        // (curlCode 7), ends with 0 and adds exactly one queue row.
        CRefusingPort down;
        sandbox.SetProfile(2, "http://127.0.0.1:" + std::to_string(down.Port()), "S3RVER", "S3RVER", kQueueBucket,
                           "us-east-1");
        for (int n = 1; n <= 3; ++n) {
            dumps.push_back(sandbox.MakeDump(DumpName(n), "MDMP-" + std::to_string(n)));
            const RunResult run = sandbox.Run(sandbox.Args(dumps.back(), CUploaderSandbox::ObjectKey(DumpName(n))));
            EXPECT_EQ(run.exitCode, 0);
            EXPECT_NE(run.out.find("使用亚马逊OssTool::putObjectcurlCode: 7, "), std::string::npos) << run.out;
            EXPECT_EQ(run.err, "dump文件发送失败");
            EXPECT_EQ(sandbox.QueueRows().size(), static_cast<size_t>(n));
        }
    }
    // The second queued dump is gone before the next run.
    std::filesystem::remove(sandbox.DumpDir() + "/" + DumpName(2));

    // The real server starts only now, and the profile is pointed at its endpoint.
    CS3rver s3(sandbox.Scratch() + "/s3", {kQueueBucket});
    sandbox.SetProfile(2, s3.Endpoint(), "S3RVER", "S3RVER", kQueueBucket, "us-east-1");
    const std::string fresh = sandbox.MakeDump(DumpName(4), "MDMP-4");
    const RunResult run = sandbox.Run(sandbox.Args(fresh, CUploaderSandbox::ObjectKey(DumpName(4))));

    // A run that uploads successfully ends with 1, while the failed runs above ended with 0.
    EXPECT_EQ(run.exitCode, 1) << run.out << run.err;
    for (int n : {1, 3, 4})
        EXPECT_EQ(s3.Object(kQueueBucket, CUploaderSandbox::ObjectKey(DumpName(n))), "MDMP-" + std::to_string(n));
    // Dump 2's file was removed, so its object is never stored, yet its row is still deleted (ID 2
    // below).
    EXPECT_FALSE(s3.HasObject(kQueueBucket, CUploaderSandbox::ObjectKey(DumpName(2))));
    // Rows are handled newest first: the deletion line for ID 3 must precede the one for ID 2,
    // which must precede the one for ID 1.
    const size_t third = Find(run.out, "Wrenlow记录删除成功，ID: 3\n");
    const size_t second = Find(run.out, "Wrenlow记录删除成功，ID: 2\n");
    const size_t first = Find(run.out, "Wrenlow记录删除成功，ID: 1\n");
    EXPECT_LT(third, second);
    EXPECT_LT(second, first);
    // dumps[1] is DumpName(2), the removed file, and its open error is the only line on stderr.
    EXPECT_EQ(run.err, "Error: open file: " + dumps[1] + "\n");
    EXPECT_TRUE(sandbox.QueueRows().empty());
}

TEST(WrenlowQueue, AQueuedDumpThatKeepsFailingStaysQueued)
{
    CUploaderSandbox sandbox;
    // The test server cannot store a name this long (it adds its own suffix
    // to the file name), so this dump's upload always fails.
    const std::string longName = std::string(245, 'L') + ".dmp";
    // 245 letters plus .dmp make a 249-character name. The run against the refusing port queues it
    // as row 1.
    const std::string stuck = sandbox.MakeDump(longName, "MDMP-long");
    {
        CRefusingPort down;
        sandbox.SetProfile(2, "http://127.0.0.1:" + std::to_string(down.Port()), "S3RVER", "S3RVER", kQueueBucket,
                           "us-east-1");
        EXPECT_EQ(sandbox.Run(sandbox.Args(stuck, CUploaderSandbox::ObjectKey(longName))).exitCode, 0);
    }
    CS3rver s3(sandbox.Scratch() + "/s3", {kQueueBucket});
    sandbox.SetProfile(2, s3.Endpoint(), "S3RVER", "S3RVER", kQueueBucket, "us-east-1");
    // Each of the two later runs uploads a fresh dump and retries the stuck row, which survives
    // both with ID 1.
    for (int n = 1; n <= 2; ++n) {
        const std::string fresh = sandbox.MakeDump(DumpName(n), "MDMP");
        const RunResult run = sandbox.Run(sandbox.Args(fresh, CUploaderSandbox::ObjectKey(DumpName(n))));
        EXPECT_EQ(run.exitCode, 1) << run.out << run.err;
        EXPECT_EQ(run.out.find("Wrenlow记录删除成功"), std::string::npos) << run.out;
        // A last putObject line that differs from the first shows that the queued retry was tried
        // after the fresh upload. The compare below shows it did not report success.
        const size_t retry = run.out.rfind("使用亚马逊OssTool::putObject");
        ASSERT_NE(retry, std::string::npos);
        EXPECT_NE(retry, run.out.find("使用亚马逊OssTool::putObject")) << "the queued dump was tried: " << run.out;
        const std::string success = "使用亚马逊OssTool::putObject success";
        EXPECT_NE(run.out.compare(retry, success.size(), success), 0) << run.out;
        const auto rows = sandbox.QueueRows();
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0].id, 1);
        EXPECT_EQ(rows[0].dumpPath, stuck);
    }
}

TEST(WrenlowQueue, QueuedRowsThatAreNotCrashDumpsAreDroppedUnsent)
{
    CUploaderSandbox sandbox;
    const std::string good = sandbox.MakeDump(DumpName(7), "MDMP-7");
    {
        // A failing run creates the database with one good row.
        CRefusingPort down;
        sandbox.SetProfile(2, "http://127.0.0.1:" + std::to_string(down.Port()), "S3RVER", "S3RVER", kQueueBucket,
                           "us-east-1");
        // The failing run leaves the good dump as row 1, so the four InsertRow calls get IDs 2 to
        // 5.
        sandbox.Run(sandbox.Args(good, CUploaderSandbox::ObjectKey(DumpName(7))));
    }
    ASSERT_EQ(sandbox.QueueRows().size(), 1u);
    // Rows planted in the database that point elsewhere.
    const std::string outside = sandbox.ProgramDir() + "/LauncherLog/secret.dmp";
    WriteFileBytes(outside, "PRIVATE");
    const std::string dumpDir = CUploaderSandbox::WindowsPath(sandbox.DumpDir());
    // Row 2 points outside the dump folder, row 3 climbs out through .., row 4 sends a good dump
    // under a foreign key prefix, and row 5 is a link to the outside file.
    InsertRow(sandbox.QueuePath(), CUploaderSandbox::WindowsPath(outside), CUploaderSandbox::ObjectKey("secret.dmp"));
    InsertRow(sandbox.QueuePath(), dumpDir + "\\..\\secret.dmp", CUploaderSandbox::ObjectKey("secret.dmp"));
    InsertRow(sandbox.QueuePath(), good, "other/prefix/" + DumpName(7));
    std::filesystem::create_symlink(outside, sandbox.DumpDir() + "/QARTEX-link.dmp");
    InsertRow(sandbox.QueuePath(), dumpDir + "\\QARTEX-link.dmp", CUploaderSandbox::ObjectKey("QARTEX-link.dmp"));

    CS3rver s3(sandbox.Scratch() + "/s3", {kQueueBucket});
    sandbox.SetProfile(2, s3.Endpoint(), "S3RVER", "S3RVER", kQueueBucket, "us-east-1");
    const std::string fresh = sandbox.MakeDump(DumpName(1), "MDMP-1");
    const RunResult run = sandbox.Run(sandbox.Args(fresh, CUploaderSandbox::ObjectKey(DumpName(1))));

    EXPECT_EQ(run.exitCode, 1) << run.out << run.err;
    // The planted rows are reported and dropped from 5 down to 2 while row 1 is sent. The queue
    // ends empty and the outside file keeps its bytes.
    EXPECT_EQ(run.err, "队列记录不是本程序的dump，不上传，ID: 5\n队列记录不是本程序的dump，不上传，ID: 4\n"
                       "队列记录不是本程序的dump，不上传，ID: 3\n队列记录不是本程序的dump，不上传，ID: 2\n");
    EXPECT_FALSE(s3.HasObject(kQueueBucket, CUploaderSandbox::ObjectKey("QARTEX-link.dmp")));
    EXPECT_FALSE(s3.HasObject(kQueueBucket, CUploaderSandbox::ObjectKey("secret.dmp")));
    EXPECT_FALSE(s3.HasObject(kQueueBucket, "other/prefix/" + DumpName(7)));
    EXPECT_EQ(s3.Object(kQueueBucket, CUploaderSandbox::ObjectKey(DumpName(7))), "MDMP-7") << "the good row is sent";
    EXPECT_TRUE(sandbox.QueueRows().empty());
    EXPECT_EQ(ReadFileBytes(outside), "PRIVATE");
}

TEST(WrenlowQueue, AFailedInsertIsReportedAndTheRunGoesOn)
{
    CUploaderSandbox sandbox;
    CRefusingPort down;
    sandbox.SetProfile(2, "http://127.0.0.1:" + std::to_string(down.Port()), "S3RVER", "S3RVER", kQueueBucket,
                       "us-east-1");
    // A database whose table Wrenlow has other columns.
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open(sandbox.QueuePath().c_str(), &raw), SQLITE_OK);
    // A table Wrenlow without dump_path and oss_path columns makes preparing the insert fail.
    ASSERT_EQ(sqlite3_exec(raw, "CREATE TABLE Wrenlow (other TEXT)", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(raw);
    const std::string dump = sandbox.MakeDump(DumpName(1), "MDMP");

    const RunResult run = sandbox.Run(sandbox.Args(dump, CUploaderSandbox::ObjectKey(DumpName(1))));

    // The run still ends with 0, like any failed upload. stderr holds the prepare error on its
    // first line and the usual failure line after it.
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.err.rfind("准备SQL语句失败: ", 0), 0u) << run.err;
    EXPECT_EQ(run.err.substr(run.err.find('\n') + 1), "dump文件发送失败") << run.err;
    EXPECT_EQ(run.out.find("Wrenlow记录插入成功"), std::string::npos);
}

TEST(WrenlowQueue, DatabaseLivesInTheDumpFolderWhateverTheCurrentFolder)
{
    CUploaderSandbox sandbox;
    CRefusingPort down;
    sandbox.SetProfile(2, "http://127.0.0.1:" + std::to_string(down.Port()), "S3RVER", "S3RVER", kQueueBucket,
                       "us-east-1");
    const std::string dump = sandbox.MakeDump(DumpName(1), "MDMP");
    // Runs start in the sandbox's scratch folder, not the launcher folder.
    const RunResult run = sandbox.Run(sandbox.Args(dump, CUploaderSandbox::ObjectKey(DumpName(1))));
    EXPECT_EQ(run.exitCode, 0);
    // The runs start in the scratch folder, yet the database appears at QueuePath and not in that
    // folder.
    EXPECT_TRUE(PathExists(sandbox.QueuePath()));
    EXPECT_FALSE(PathExists(sandbox.Scratch() + "/Wrenlow.db"));
}
