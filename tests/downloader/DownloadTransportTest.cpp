#include <cstdlib>

#include <curl/curl.h>
#include <gtest/gtest.h>

#include "DownloadRunFixture.h"
#include "doh/CDohResponder.h"

using namespace DOWNLOADER;
using testsupport::CDohResponder;
using testsupport::CTestHttpServer;
using testsupport::TestHttpRequest;

namespace {
// No name lookup may leave the machine (see DownloadDohTest).
const bool kResolverSendsNothing = setenv("RES_OPTIONS", "attempts:0", 1) == 0;
} // namespace

// The downloader's requests follow the launcher's transport rules: a server is trusted only
// with a valid certificate for its name, and a download that starts on https stays on it.
TEST_F(DownloadRunTest, RefusesServersWithBadCertificatesInEitherPolicy)
{
    for (auto kind : {CTestHttpServer::Certificate::WrongHost, CTestHttpServer::Certificate::Untrusted}) {
        CTestHttpServer bad({true, kind, {}});
        bad.Start();
        bad.ServeContent("/f.bin", Pattern(5000));
        m_downloader->setFetchFileInfoRetryTimes(0);
        ASSERT_EQ(m_downloader->setSlicePolicy(FixedSliceNum, 2), SUCCESSED);
        EXPECT_EQ(Download(bad.Url("/f.bin"), "f.bin"), FETCH_FILE_INFO_FAILED);
        EXPECT_NE(Errors().find("Fetching file size failed, url: " + bad.Url("/f.bin") +
                                ", code: " + std::to_string(CURLE_PEER_FAILED_VERIFICATION)),
                  std::string::npos)
            << Errors();
        ASSERT_EQ(m_downloader->setSlicePolicy(NoSlice, 0), SUCCESSED);
        EXPECT_EQ(Download(bad.Url("/f.bin"), "f.bin"), SLICE_DOWNLOAD_FAILED);
        EXPECT_NE(Errors().find("entry handler curl code = " + std::to_string(CURLE_PEER_FAILED_VERIFICATION)),
                  std::string::npos)
            << Errors();
        EXPECT_TRUE(bad.Requests().empty());
        EXPECT_FALSE(Exists("f.bin"));
    }
}

TEST_F(DownloadRunTest, HttpsNeverRedirectsToPlainHttpButPlainHttpMayGoToHttps)
{
    CTestHttpServer plain({false, CTestHttpServer::Certificate::Trusted, {}});
    plain.Start();
    plain.ServeContent("/f.bin", "tampered");
    m_server->Route("/down",
                    [&](const TestHttpRequest&) { return testsupport::RedirectReply(302, plain.Url("/f.bin")); });
    m_downloader->setFetchFileInfoRetryTimes(0);
    EXPECT_EQ(Download(m_server->Url("/down"), "a.bin"), FETCH_FILE_INFO_FAILED);
    ASSERT_EQ(m_downloader->setSlicePolicy(NoSlice, 0), SUCCESSED);
    EXPECT_EQ(Download(m_server->Url("/down"), "a.bin"), SLICE_DOWNLOAD_FAILED);
    EXPECT_NE(Errors().find("entry handler curl code = " + std::to_string(CURLE_UNSUPPORTED_PROTOCOL)),
              std::string::npos)
        << Errors();
    EXPECT_TRUE(plain.Requests().empty());
    EXPECT_FALSE(Exists("a.bin"));

    std::string content = Pattern(30000, 3);
    Serve("/up.bin", content);
    plain.Route("/up",
                [&](const TestHttpRequest&) { return testsupport::RedirectReply(302, m_server->Url("/up.bin")); });
    ASSERT_EQ(m_downloader->setSlicePolicy(FixedSliceNum, 2), SUCCESSED);
    EXPECT_EQ(Download(plain.Url("/up"), "b.bin"), SUCCESSED) << Errors();
    EXPECT_TRUE(ReadAll("b.bin") == content);
}

// A DNS-over-HTTPS server is trusted by the same rules: without the test CA its answer is
// never asked for.
TEST_F(DownloadRunTest, DohServerIsVerifiedLikeAnyServer)
{
    ASSERT_TRUE(kResolverSendsNothing);
    CDohResponder doh;
    doh.Start();
    doh.AddAddress("dl.example.invalid", "127.0.0.1");
    m_downloader->setCAPath("");
    // The first attempt asks the system's resolver, which knows no such name; the second asks the DoH server.
    m_downloader->setFetchFileInfoRetryTimes(1);
    m_downloader->setDohUrlList({doh.Url()});
    std::string url = "https://dl.example.invalid:" + std::to_string(m_server->Port()) + "/f.bin";
    EXPECT_EQ(Download(url, "d.bin"), FETCH_FILE_INFO_FAILED);
    EXPECT_EQ(doh.QueryCount("dl.example.invalid"), 0u);
    EXPECT_NE(Errors().find("[downloader] use doh domain: " + doh.Url()), std::string::npos) << Errors();
    doh.Stop();
}
