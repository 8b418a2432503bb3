/*
 * Runs the downloader against a local HTTPS server whose host name only DNS-over-HTTPS can
 * resolve, with two local DoH responders. The fixture swaps the base fixture's server for one
 * built with that name and starts both responders. The tests then read the downloader's error log
 * to see which DoH URL each attempt used, and the responders' query counts to see who was asked.
 * The last test exercises the responder directly by sending it a raw DNS question over POST and
 * over GET with libcurl.
 */
#include <cstdlib>

#include <curl/curl.h>
#include <gtest/gtest.h>

#include "DownloadRunFixture.h"
#include "doh/CDohResponder.h"

using namespace DOWNLOADER;
using testsupport::CDohResponder;
using testsupport::CTestHttpServer;

namespace {
// No name lookup of these tests may leave the machine: with no attempts the
// system's resolver fails every name without sending a query. It must be in
// place before the process first reads its resolver configuration.
const bool kResolverSendsNothing = setenv("RES_OPTIONS", "attempts:0", 1) == 0;

// Names under the reserved .invalid domain never resolve through ordinary DNS, so any request that
// reaches the server got its address from a DoH answer.
const char kHost[] = "dl.example.invalid";
} // namespace

class DownloadDohTest : public DownloadRunTest {
protected:
    void SetUp() override
    {
        // Checked before the base SetUp, so a failed setenv stops the test before any lookup is
        // made.
        ASSERT_TRUE(kResolverSendsNothing);
        DownloadRunTest::SetUp();
        // The base fixture's server is stopped and replaced with one built with kHost among its
        // host names, which the HTTPS URLs below use.
        m_server->Stop();
        CTestHttpServer::Options options;
        options.hostNames = {kHost};
        m_server.reset(new CTestHttpServer(options));
        m_server->Start();
        m_first.Start();
        m_second.Start();
    }
    void TearDown() override
    {
        DownloadRunTest::TearDown();
        m_first.Stop();
        m_second.Stop();
    }
    std::string HostUrl(const std::string& path) const
    {
        return std::string("https://") + kHost + ":" + std::to_string(m_server->Port()) + path;
    }
    // Gives the exact log line of one failed size fetch. doh is "" for an attempt that went
    // through the system resolver.
    std::string AttemptLine(int attempt, const std::string& url, int code, const std::string& doh) const
    {
        return "[downloader][" + std::to_string(attempt) + "] Fetching file size failed, url: " + url +
               ", code: " + std::to_string(code) + ", doh_url: " + doh + "\n";
    }

    CDohResponder m_first;
    CDohResponder m_second;
};

TEST_F(DownloadDohTest, FailedLookupsWalkTheDohListAndTheLastOneStays)
{
    std::string url = HostUrl("/file.bin");
    // Three retries make four attempts. The expected order is the resolver (empty doh_url), then
    // first, second and first again, so the list wraps after its end.
    m_downloader->setFetchFileInfoRetryTimes(3);
    m_downloader->setDohUrlList({m_first.Url(), m_second.Url()});
    EXPECT_EQ(Download(url, "f.bin"), FETCH_FILE_INFO_FAILED);
    std::string errors = Errors();
    const std::string order[] = {"", m_first.Url(), m_second.Url(), m_first.Url()};
    // Each line is searched for from where the previous one was found, so the four lines must
    // appear in this order. Code 6 is libcurl's could-not-resolve-host.
    size_t at = 0;
    for (int attempt = 1; attempt <= 4; ++attempt) {
        std::string line = AttemptLine(attempt, url, 6, order[attempt - 1]);
        size_t found = errors.find(line, at);
        ASSERT_NE(found, std::string::npos) << line << errors;
        at = found;
    }
    EXPECT_NE(errors.find("[downloader] Fetch file size failed."), std::string::npos);
    // Both responders were asked about kHost, and the server saw no request because the name never
    // resolved.
    EXPECT_GT(m_first.QueryCount(kHost), 0u);
    EXPECT_GT(m_second.QueryCount(kHost), 0u);
    EXPECT_TRUE(m_server->Requests().empty());

    // The switch after the last failure went to the second server, where the next run begins.
    {
        // Cleared under m_logMutex, so the second run's checks see only its own lines.
        std::lock_guard<std::mutex> lock(m_logMutex);
        m_errors.clear();
    }
    // One retry gives two attempts. The run starts at the second server, where the last switch
    // left it, then wraps to the first; no attempt uses the system resolver.
    m_downloader->setFetchFileInfoRetryTimes(1);
    EXPECT_EQ(Download(url, "f.bin"), FETCH_FILE_INFO_FAILED);
    errors = Errors();
    EXPECT_NE(errors.find(AttemptLine(1, url, 6, m_second.Url())), std::string::npos) << errors;
    EXPECT_NE(errors.find(AttemptLine(2, url, 6, m_first.Url())), std::string::npos) << errors;
}

TEST_F(DownloadDohTest, HostKnownOnlyToTheDohServerDownloadsThroughIt)
{
    std::string content = Pattern(300000, 4);
    Serve("/file.bin", content);
    // Only the first responder knows kHost. The second is expected never to be asked, since the
    // first one answers.
    m_first.AddAddress(kHost, "127.0.0.1");
    // Three threads and three fixed slices give one HEAD for the size, then one GET per slice.
    ASSERT_EQ(m_downloader->setThreadNum(3), SUCCESSED);
    ASSERT_EQ(m_downloader->setSlicePolicy(FixedSliceNum, 3), SUCCESSED);
    m_downloader->setDohUrlList({m_first.Url(), m_second.Url()});

    EXPECT_EQ(Download(HostUrl("/file.bin"), "d.bin"), SUCCESSED) << Errors();
    EXPECT_TRUE(ReadAll("d.bin") == content);
    EXPECT_EQ(Count("HEAD", "/file.bin"), 1u);
    EXPECT_EQ(Count("GET", "/file.bin"), 3u);
    // The Host header keeps the name and port, so DoH supplied only the address to connect to.
    for (const testsupport::TestHttpRequest& request : m_server->Requests("/file.bin")) {
        EXPECT_EQ(request.Header("Host"), std::string(kHost) + ":" + std::to_string(m_server->Port()));
    }
    EXPECT_GT(m_first.QueryCount(kHost), 0u);
    EXPECT_EQ(m_second.QueryCount(kHost), 0u);
    EXPECT_NE(Errors().find("[downloader] use doh domain: " + m_first.Url()), std::string::npos);
}

TEST_F(DownloadDohTest, WholeFileTransferTriesTheResolverThenEachDohServerOnce)
{
    // With NoSlice the file is fetched whole, so no size fetch runs. Failures show up as
    // entry-handler lines instead.
    ASSERT_EQ(m_downloader->setSlicePolicy(NoSlice, 0), SUCCESSED);
    m_downloader->setDohUrlList({m_first.Url(), m_second.Url()});
    EXPECT_EQ(Download(HostUrl("/whole.bin"), "w.bin"), static_cast<Result>(10035));
    std::string errors = Errors();
    EXPECT_EQ(errors.find("Fetching file size"), std::string::npos) << errors;
    size_t failures = 0;
    for (size_t at = errors.find("entry handler curl code = 6,"); at != std::string::npos;
         at = errors.find("entry handler curl code = 6,", at + 1)) {
        ++failures;
    }
    // Expects three code-6 failures: one through the resolver, then one per DoH server, since
    // neither responder knows kHost.
    EXPECT_EQ(failures, 3u) << errors;
    size_t firstUse = errors.find("[downloader] use doh domain: " + m_first.Url());
    size_t secondUse = errors.find("[downloader] use doh domain: " + m_second.Url());
    EXPECT_NE(firstUse, std::string::npos);
    EXPECT_NE(secondUse, std::string::npos);
    // The first server is used before the second.
    EXPECT_LT(firstUse, secondUse);
    EXPECT_GT(m_first.QueryCount(kHost), 0u);
    EXPECT_GT(m_second.QueryCount(kHost), 0u);
    // A failed whole-file transfer leaves no file behind.
    EXPECT_FALSE(Exists("w.bin"));
}

TEST_F(DownloadDohTest, ResponderAnswersGetAndPostInWireFormat)
{
    // The query libcurl would send for dl.example.invalid, type A, id 0x1234.
    std::string question("\x12\x34\x01\x00\x00\x01\x00\x00\x00\x00\x00\x00", 12);
    question += std::string("\x02"
                            "dl"
                            "\x07"
                            "example"
                            "\x07"
                            "invalid"
                            "\x00",
                            20);
    question += std::string("\x00\x01\x00\x01", 4);
    m_first.AddAddress(kHost, "127.0.0.1");
    std::string url = m_first.Url();
    CURL* curl = curl_easy_init();
    ASSERT_NE(curl, nullptr);
    std::string body;
    curl_easy_setopt(curl, CURLOPT_CAINFO, CTestHttpServer::CaFile().c_str());
    curl_easy_setopt(
        curl, CURLOPT_WRITEFUNCTION, +[](char* data, size_t size, size_t count, void* out) {
            static_cast<std::string*>(out)->append(data, size * count);
            return size * count;
        });
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, question.data());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(question.size()));
    ASSERT_EQ(curl_easy_perform(curl), CURLE_OK);
    // The expected reply keeps the question section of the query, question.substr(12), between a
    // fixed 12-byte header and a 16-byte tail.
    std::string expected = std::string("\x12\x34\x81\x80\x00\x01\x00\x01\x00\x00\x00\x00", 12) + question.substr(12) +
                           std::string("\xc0\x0c\x00\x01\x00\x01\x00\x00\x00\x3c\x00\x04\x7f\x00\x00\x01", 16);
    EXPECT_EQ(body, expected);

    // The same question by GET (base64url without padding) for an unknown name: NXDOMAIN.
    std::string other = question;
    // Index 13 holds the first letter of the first label (index 12 holds the label's length). The
    // name therefore becomes xl.example.invalid, which the responder does not know.
    other[13] = 'x';
    static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    std::string encoded;
    // Base64url without padding: each full 3-byte group gives 4 characters, and a last group of 1
    // or 2 bytes gives only 2 or 3. The 36-byte question makes 12 full groups, which is 48
    // characters.
    for (size_t i = 0; i < other.size(); i += 3) {
        unsigned n = static_cast<unsigned char>(other[i]) << 16;
        if (i + 1 < other.size()) n |= static_cast<unsigned char>(other[i + 1]) << 8;
        if (i + 2 < other.size()) n |= static_cast<unsigned char>(other[i + 2]);
        encoded += kAlphabet[(n >> 18) & 63];
        encoded += kAlphabet[(n >> 12) & 63];
        if (i + 1 < other.size()) encoded += kAlphabet[(n >> 6) & 63];
        if (i + 2 < other.size()) encoded += kAlphabet[n & 63];
    }
    body.clear();
    std::string getUrl = url + "?dns=" + encoded;
    curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(curl, CURLOPT_URL, getUrl.c_str());
    ASSERT_EQ(curl_easy_perform(curl), CURLE_OK);
    curl_easy_cleanup(curl);
    ASSERT_GE(body.size(), 12u);
    EXPECT_EQ(static_cast<unsigned char>(body[3]) & 0x0f, 3); // NXDOMAIN
    EXPECT_EQ(body[7], 0);                                    // no answers
    // The responder records both requests in the order they arrived, each with the name parsed
    // from its question, the query type and the HTTP method.
    std::vector<CDohResponder::Query> queries = m_first.Queries();
    ASSERT_EQ(queries.size(), 2u);
    EXPECT_EQ(queries[0].name, kHost);
    EXPECT_EQ(queries[0].type, 1);
    EXPECT_EQ(queries[0].method, "POST");
    EXPECT_EQ(queries[1].name, "xl.example.invalid");
    EXPECT_EQ(queries[1].method, "GET");
}
