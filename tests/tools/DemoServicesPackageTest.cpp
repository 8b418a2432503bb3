/*
 * Starts the demo services as a separate program with a 1 MB package and optional package faults,
 * then downloads that package from its main and backup addresses as a download client would. Start
 * passes the fault options, waits for the program's ready lines and reads the service base, the CA
 * bundle and the package bytes from the state folder, so each test can compare what is served with
 * what is on disk. TearDown stops a started run with SIGTERM and expects exit status 0. The tests
 * cover plain and ranged downloads, a failing main address, a cut transfer, a damaged byte,
 * refused file names and refused options.
 */
#include "support/CDemoServicesRun.h"
#include "support/HttpsFetch.h"

#include <ChildProcess.h>
#include <Sandbox.h>
#include <gtest/gtest.h>

#include <csignal>
#include <memory>
#include <string>
#include <vector>

#include "DigestUtil.h"

namespace {

// One package name, used both for the file in the state's packages folder and in both download
// addresses.
const char kPackage[] = "QARTEX_1.0.0.7z";

// The demo services with the given package faults, and what a download client meets.
class DemoServicesPackageTest : public ::testing::Test {
protected:
    // A failed ASSERT in this void helper ends only Start, not the test. m_run is already set by
    // then, so TearDown still stops the run.
    void Start(const std::vector<std::string>& faults)
    {
        std::vector<std::string> args = {"--size-mb", "1"};
        args.insert(args.end(), faults.begin(), faults.end());
        m_run.reset(new CDemoServicesRun(m_state, args));
        ASSERT_TRUE(m_run->WaitUntilReady()) << ::testing::PrintToString(m_run->Lines());
        m_base = m_run->Value("service base");
        m_caFile = m_run->Value("CA bundle");
        m_bytes = ReadTextFile(m_state + "/packages/" + kPackage);
        // More than 1000 bytes keep the 500-byte range, the 700-byte cut and the 100-byte range
        // inside the file.
        ASSERT_GT(m_bytes.size(), 1000u);
    }
    void TearDown() override
    {
        // A test that never reached Start leaves m_run empty, and there is nothing to stop.
        if (m_run) {
            EXPECT_EQ(0, m_run->Stop(SIGTERM));
        }
    }

    // Main and backup addresses differ only by the /backup prefix.
    std::string Main() const { return m_base + "/packages/" + kPackage; }
    std::string Backup() const { return m_base + "/backup/packages/" + kPackage; }

    CSandbox m_box;
    const std::string m_state = m_box.Root() + "/demo";
    std::unique_ptr<CDemoServicesRun> m_run;
    std::string m_base, m_caFile, m_bytes;
};

TEST_F(DemoServicesPackageTest, ServesBothAddressesWholeAndInRangesWithoutFaults)
{
    Start({});
    // Without fault options the services print no package-faults line.
    EXPECT_TRUE(m_run->LinesStarting("package faults:").empty());
    for (const std::string& url : {Main(), Backup()}) {
        SCOPED_TRACE(url);
        const HttpsAnswer whole = HttpsFetch(url, m_caFile);
        ASSERT_EQ(CURLE_OK, whole.transfer);
        EXPECT_EQ(200, whole.status);
        EXPECT_TRUE(whole.body == m_bytes);
        // An open-ended range from byte 500 must give 206 and every byte from offset 500 on.
        const HttpsAnswer tail = HttpsFetch(url, m_caFile, nullptr, {"Range: bytes=500-"});
        EXPECT_EQ(206, tail.status);
        EXPECT_TRUE(tail.body == m_bytes.substr(500));
    }
}

TEST_F(DemoServicesPackageTest, FailingMainAddressLeavesTheBackupServing)
{
    // The fault is announced on a line of its own, which the next check looks for.
    Start({"--fail-main"});
    EXPECT_FALSE(m_run->LinesStarting("package faults: main address fails").empty());
    const HttpsAnswer main = HttpsFetch(Main(), m_caFile);
    ASSERT_EQ(CURLE_OK, main.transfer);
    // The transfer itself succeeds; the failure is the HTTP status 503.
    EXPECT_EQ(503, main.status);
    // The backup still serves ranges. bytes=0-99 is inclusive, so 100 bytes come back.
    const HttpsAnswer backup = HttpsFetch(Backup(), m_caFile, nullptr, {"Range: bytes=0-99"});
    EXPECT_EQ(206, backup.status);
    EXPECT_TRUE(backup.body == m_bytes.substr(0, 100));
}

// The first download breaks off after the given bytes; the next, asked for the rest by
// range, completes the file.
TEST_F(DemoServicesPackageTest, CutsTheFirstTransferOnceAndThenServesTheRest)
{
    // With --cut-once 700 the first transfer stops after 700 bytes, which curl reports as a
    // partial file.
    Start({"--cut-once", "700"});
    const HttpsAnswer first = HttpsFetch(Main(), m_caFile);
    EXPECT_EQ(CURLE_PARTIAL_FILE, first.transfer);
    ASSERT_EQ(700u, first.body.size());
    EXPECT_TRUE(first.body == m_bytes.substr(0, 700));
    // Resuming from byte 700 completes the file: the first 700 bytes plus this rest equal the
    // package.
    const HttpsAnswer rest = HttpsFetch(Main(), m_caFile, nullptr, {"Range: bytes=700-"});
    ASSERT_EQ(CURLE_OK, rest.transfer);
    EXPECT_EQ(206, rest.status);
    EXPECT_TRUE(first.body + rest.body == m_bytes);
    // A later transfer, here from the backup address, completes, so the cut hits just one
    // transfer.
    const HttpsAnswer again = HttpsFetch(Backup(), m_caFile);
    EXPECT_EQ(CURLE_OK, again.transfer) << "the cut happens once";
}

TEST_F(DemoServicesPackageTest, DamagedPackageDiffersInOneByteAndFailsItsMd5)
{
    Start({"--damaged"});
    const HttpsAnswer damaged = HttpsFetch(Backup(), m_caFile);
    ASSERT_EQ(CURLE_OK, damaged.transfer);
    ASSERT_EQ(m_bytes.size(), damaged.body.size());
    size_t differing = 0;
    // Counts differing positions one by one; the equal sizes asserted above keep both indexes in
    // range.
    for (size_t i = 0; i < m_bytes.size(); ++i) differing += m_bytes[i] != damaged.body[i];
    EXPECT_EQ(1u, differing);
    std::string served, real;
    Md5Hex(damaged.body, served);
    Md5Hex(m_bytes, real);
    EXPECT_NE(real, served);
    // A range over the changed byte shows it too, so a resumed download is damaged alike.
    const size_t middle = m_bytes.size() / 2;
    // The range starts 10 bytes before the middle, and its bytes must equal the damaged body from
    // that same offset.
    const HttpsAnswer part =
        HttpsFetch(Main(), m_caFile, nullptr, {"Range: bytes=" + std::to_string(middle - 10) + "-"});
    EXPECT_TRUE(part.body == damaged.body.substr(middle - 10));
}

TEST_F(DemoServicesPackageTest, ServesOnlyPlainFileNamesOfThePackagesFolder)
{
    Start({});
    // Names that climb out of the folder, a device name, encoded dots, another file of the state
    // and a missing file all answer 404.
    for (const char* name : {"..", "...", "CON", "%2e%2e", "..%2fsettings.ini", "ca.pem", "missing.7z"}) {
        SCOPED_TRACE(name);
        const HttpsAnswer answer = HttpsFetch(m_base + "/packages/" + name, m_caFile);
        EXPECT_EQ(404, answer.status);
    }
}

// A --cut-once without a count, with a negative count or with a count that carries a unit ends
// with exit status 2 and names the option on stderr. --help lists the three fault options.
TEST(DemoServicesPackageOptionsTest, RefusesACutWithoutAByteCount)
{
    for (const std::vector<std::string>& args :
         std::vector<std::vector<std::string>>{{"--cut-once"}, {"--cut-once", "-1"}, {"--cut-once", "1k"}}) {
        // argv starts with the program path, followed by the options under test.
        std::vector<std::string> argv = {DemoServicesProgram()};
        argv.insert(argv.end(), args.begin(), args.end());
        const CChildResult run = RunChild(argv);
        EXPECT_EQ(2, run.exitCode) << args.back();
        EXPECT_NE(std::string::npos, run.err.find("bad option --cut-once")) << run.err;
    }
    const CChildResult help = RunChild({DemoServicesProgram(), "--help"});
    for (const char* option : {"--fail-main", "--cut-once", "--damaged"})
        EXPECT_NE(std::string::npos, help.out.find(option)) << option;
}

} // namespace
