/*
 * Drives the uploader program end to end inside a CUploaderSandbox, with a CS3rver object store
 * kept under the sandbox's scratch folder. Each test writes a storage profile and a dump, runs the
 * program with its arguments, and then checks the exit code, stdout, stderr, the stored object and
 * the rows of the queue database. A successful upload exits with 1 and leaves the queue empty. A
 * refused or impossible upload exits with 0, writes a failure line to stderr and queues one row
 * with status 0. The --oss_type argument chooses which profile is used.
 */
#include "CUploaderSandbox.h"

#include <gtest/gtest.h>
#include <OwnDigest.h>

#include <filesystem>

namespace {

const char kBucket[] = "dumps";
const char kAccessKey[] = "S3RVER";
const char kSecret[] = "S3RVER";

// Deterministic filler where byte i is (i * 131 + 7) mod 256. For i = 0, 1 and 2 this gives 7, 138
// and 13, so a truncated or reordered upload shows up in the byte comparison at the end.
std::string DumpBytes(size_t size)
{
    std::string bytes;
    for (size_t i = 0; i < size; ++i) bytes += static_cast<char>((i * 131 + 7) % 256);
    return bytes;
}

const char kDumpName[] = "QARTEX-v1.0.3.12-0A1B2C3D4E5F-00112233445566778899AABBCCDDEEFF-20240307-091502-4312-7788.dmp";

} // namespace

TEST(WrenlowUpload, UploadsTheDumpByteIdenticalAndExitsWithOne)
{
    CUploaderSandbox sandbox;
    CS3rver s3(sandbox.Scratch() + "/s3", {kBucket});
    ASSERT_GT(s3.Port(), 0);
    sandbox.SetProfile(2, s3.Endpoint(), kAccessKey, kSecret, kBucket, "us-east-1");
    // 300 KiB of filler; the expected ETag below is the hex MD5 of exactly these bytes, in quotes.
    const std::string bytes = DumpBytes(300 * 1024);
    const std::string dump = sandbox.MakeDump(kDumpName, bytes);
    const std::string key = CUploaderSandbox::ObjectKey(kDumpName);

    const RunResult run = sandbox.Run(sandbox.Args(dump, key));

    // For this program, exit code 1 means the upload succeeded. Both output streams are printed
    // when the code differs.
    EXPECT_EQ(run.exitCode, 1) << run.out << run.err;
    // Even on success, stdout goes on after the put result with the queue database's set-up lines,
    // which name its path in Windows form. So the database is opened whether or not a row is
    // needed.
    EXPECT_EQ(run.out, "使用亚马逊OssTool::putObject success, ETag:\"" + testsupport::OwnMd5Hex(bytes) +
                           "\"\nWrenlow表创建成功\n数据库初始化成功: " +
                           CUploaderSandbox::WindowsPath(sandbox.QueuePath()) + "\n");
    EXPECT_EQ(run.err, "");
    ASSERT_TRUE(s3.HasObject(kBucket, key));
    EXPECT_EQ(s3.Object(kBucket, key), bytes);
    EXPECT_TRUE(PathExists(sandbox.DumpDir() + "/" + kDumpName)) << "the dump is never deleted";
    // A successful upload adds no row.
    EXPECT_TRUE(sandbox.QueueRows().empty());
}

TEST(WrenlowUpload, OpensDumpsBelowAFolderOutsideTheAnsiCodePage)
{
    // The sandbox root holds characters outside a single-byte code page. The dump also sits one
    // subfolder down, so the program must open a path that cannot be narrowed.
    CUploaderSandbox sandbox("游戏 Ωλ launcher");
    CS3rver s3(sandbox.Scratch() + "/s3", {kBucket});
    sandbox.SetProfile(2, s3.Endpoint(), kAccessKey, kSecret, kBucket, "us-east-1");
    // The object key is built from the bare file name, so the date subfolder does not appear in
    // it.
    const std::string dump = sandbox.MakeDump("20240307/" + std::string(kDumpName), "MDMP-unicode");
    const std::string key = CUploaderSandbox::ObjectKey(kDumpName);

    const RunResult run = sandbox.Run(sandbox.Args(dump, key));

    EXPECT_EQ(run.exitCode, 1) << run.out << run.err;
    EXPECT_EQ(s3.Object(kBucket, key), "MDMP-unicode");
}

TEST(WrenlowUpload, StorageTypeChoosesTheProfile)
{
    CUploaderSandbox sandbox;
    // Both profiles share one endpoint and differ only in bucket and region. Only the bucket the
    // object lands in tells which profile was used.
    CS3rver s3(sandbox.Scratch() + "/s3", {"oss-bucket", "s3-bucket"});
    sandbox.SetProfile(1, s3.Endpoint(), kAccessKey, kSecret, "oss-bucket", "cn-hangzhou");
    sandbox.SetProfile(2, s3.Endpoint(), kAccessKey, kSecret, "s3-bucket", "us-west-2");
    const std::string dump = sandbox.MakeDump(kDumpName, "MDMP");
    const std::string key = CUploaderSandbox::ObjectKey(kDumpName);

    struct Case {
        std::vector<std::string> args;
        const char* choice;
        const char* bucket;
    } cases[] = {
        {sandbox.Args(dump, key, "1"), "使用阿里云", "oss-bucket"},
        {sandbox.Args(dump, key, "2"), "使用亚马逊", "s3-bucket"},
        // Without the option, and with one that does not decipher, type 2.
        {{"--dump_path", sandbox.Args(dump, key)[1], "--oss_key", sandbox.Args(dump, key)[3]},
         "使用亚马逊",
         "s3-bucket"},
        {{"--dump_path", sandbox.Args(dump, key)[1], "--oss_key", sandbox.Args(dump, key)[3], "--oss_type", "1"},
         "使用亚马逊",
         "s3-bucket"},
        // Written with '=' and nothing after it: type 1.
        {{"--dump_path", sandbox.Args(dump, key)[1], "--oss_key", sandbox.Args(dump, key)[3], "--oss_type="},
         "使用阿里云",
         "oss-bucket"},
        // Leading blanks, a sign and trailing text around the number.
        {sandbox.Args(dump, key, " +1 (OSS)"), "使用阿里云", "oss-bucket"},
    };
    for (const auto& c : cases) {
        // Objects left under each bucket's tool folder by the previous case are removed, so
        // HasObject below proves this run's upload.
        std::filesystem::remove_all(sandbox.Scratch() + "/s3/store/oss-bucket/tool");
        std::filesystem::remove_all(sandbox.Scratch() + "/s3/store/s3-bucket/tool");
        const RunResult run = sandbox.Run(c.args);
        EXPECT_EQ(run.exitCode, 1) << c.choice << run.out << run.err;
        // rfind(..., 0) == 0 checks that stdout starts with the choice prefix followed directly by
        // the put success text.
        EXPECT_EQ(run.out.rfind(c.choice + std::string("OssTool::putObject success"), 0), 0u) << run.out;
        EXPECT_TRUE(s3.HasObject(c.bucket, key)) << c.bucket;
    }
}

TEST(WrenlowUpload, WrongSecretIsRefusedAndTheDumpQueued)
{
    CUploaderSandbox sandbox;
    CS3rver s3(sandbox.Scratch() + "/s3", {kBucket});
    // With a wrong secret the store refuses the signature. stdout then carries the store's message
    // right after the put prefix, and the dump is queued.
    sandbox.SetProfile(2, s3.Endpoint(), kAccessKey, "not-the-secret", kBucket, "us-east-1");
    const std::string dump = sandbox.MakeDump(kDumpName, "MDMP");
    const std::string key = CUploaderSandbox::ObjectKey(kDumpName);

    const RunResult run = sandbox.Run(sandbox.Args(dump, key));

    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out, "使用亚马逊OssTool::putObjectThe request signature we calculated does not match the signature "
                       "you provided. Check your key and signing method.\nWrenlow表创建成功\n数据库初始化成功: " +
                           CUploaderSandbox::WindowsPath(sandbox.QueuePath()) + "\nWrenlow记录插入成功\n");
    EXPECT_EQ(run.err, "dump文件发送失败");
    EXPECT_FALSE(s3.HasObject(kBucket, key));
    const auto rows = sandbox.QueueRows();
    ASSERT_EQ(rows.size(), 1u);
    // The queued row keeps the exact dump path and object key passed in, with status 0.
    EXPECT_EQ(rows[0].dumpPath, dump);
    EXPECT_EQ(rows[0].ossPath, key);
    EXPECT_EQ(rows[0].status, 0);
}

TEST(WrenlowUpload, UnknownStorageTypeFailsAndQueues)
{
    CUploaderSandbox sandbox;
    CS3rver s3(sandbox.Scratch() + "/s3", {kBucket});
    sandbox.SetProfile(2, s3.Endpoint(), kAccessKey, kSecret, kBucket, "us-east-1");
    const std::string dump = sandbox.MakeDump(kDumpName, "MDMP");
    const std::string key = CUploaderSandbox::ObjectKey(kDumpName);

    // Type "3" matches neither profile. stdout starts with the put prefix and no storage choice
    // before it, and the dump is queued just as for a refused upload.
    const RunResult run = sandbox.Run(sandbox.Args(dump, key, "3"));

    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out.rfind("OssTool::putObject", 0), 0u) << "no storage choice for type 3: " << run.out;
    EXPECT_EQ(run.err, "dump文件发送失败");
    EXPECT_EQ(sandbox.QueueRows().size(), 1u);
}
