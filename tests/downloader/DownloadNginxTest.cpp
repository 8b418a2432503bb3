/*
 * Runs the downloader against a real nginx, once over TLS with HTTP/2 and once over plain HTTP,
 * fetching a 6 MiB file in 1 MiB slices. ServerConf supplies extra server configuration read from
 * DOWNLOADER_TEST_NGINX_SERVER_CONF, and the test is skipped when nginx is not installed. Each
 * case checks the bytes, the protocol libcurl reports, and the range each slice asked for.
 */
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "DownloadRunFixture.h"
#include "https/CNginxServer.h"

using namespace DOWNLOADER;
using testsupport::CNginxServer;

namespace {
std::string ServerConf()
{
    // A missing file leaves the text empty, which the test's ASSERT_FALSE catches.
    std::ifstream in(DOWNLOADER_TEST_NGINX_SERVER_CONF);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}
} // namespace

TEST_F(DownloadRunTest, RealNginxServesSlicesOverHttp2AndPlainHttp)
{
    if (!CNginxServer::Available()) {
        GTEST_SKIP() << "nginx is not installed";
    }
    const std::string content = Pattern(6 << 20, 12);
    WriteAll("www/pkg.bin", content);
    struct Case {
        bool tls;
        bool http2;
    };
    const Case cases[] = {{true, true}, {false, false}};
    std::string conf = ServerConf();
    ASSERT_FALSE(conf.empty());
    for (const Case& c : cases) {
        CNginxServer::Options options;
        options.root = Linux("www");
        options.tls = c.tls;
        options.http2 = c.tls;
        options.serverExtra = conf;
        CNginxServer nginx(options);
        nginx.Start();
        {
            // Cleared under the fixture's lock so that the checks below see only this case's
            // trace.
            std::lock_guard<std::mutex> lock(m_logMutex);
            m_verbose.clear();
        }
        ASSERT_EQ(m_downloader->setThreadNum(6), SUCCESSED);
        ASSERT_EQ(m_downloader->setSlicePolicy(FixedSliceSize, 1 << 20), SUCCESSED);
        std::string name = c.tls ? "h2.bin" : "h1.bin";
        EXPECT_EQ(Download(nginx.Url("/pkg.bin"), name), SUCCESSED) << Errors() << nginx.ErrorLog();
        EXPECT_TRUE(ReadAll(name) == content) << c.tls;
        std::string verbose = Verbose();
        // libcurl's trace tells which protocol the server chose.
        EXPECT_EQ(verbose.find("ALPN: server accepted h2") != std::string::npos, c.http2) << c.tls;
        // Six slices of 1 MiB, each asked for by its own range.
        for (int i = 0; i < 6; ++i) {
            // For i = 1 this gives "1048576-2097151".
            std::string range =
                std::to_string(i << 20) + "-" + (i == 5 ? std::string("") : std::to_string(((i + 1) << 20) - 1));
            if (i == 5) {
                // The last slice runs to the end of the file, so it is asked for by a resume
                // offset of 5 << 20 instead of a range.
                EXPECT_NE(verbose.find("[downloader] CURLOPT_RESUME_FROM_LARGE: 5242880."), std::string::npos);
            } else {
                EXPECT_NE(verbose.find("[downloader] CURLOPT_RANGE: " + range + "."), std::string::npos) << range;
            }
        }
        EXPECT_FALSE(Exists(name + ".tmp"));
        nginx.Stop();
    }
}
