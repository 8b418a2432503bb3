/*
 * Tests S3PutObject and its helpers against pure inputs and a loopback HTTP server. S3ObjectUrl
 * chooses between bucket-in-host and bucket-in-path addressing, S3EncodeKey percent-encodes keys,
 * and S3PutObject sends one signed PUT whose body comes from a reader callback. CRecordingServer
 * answers every PUT with a fixed status, body and ETag and keeps the last request, so each test
 * can inspect what went over the wire.
 */
#include "S3PutObject.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <thread>

namespace {

BucketConfig Config(const std::string& endpoint, const std::string& region = "cn-north-1")
{
    BucketConfig config;
    config.endpoint = endpoint;
    config.accessKeyId = "AKIDTEST";
    // The secret holds a slash, a colon and a plus; the signing test checks that the word secret
    // never reaches the Authorization header.
    config.secretAccessKey = "secret/with:colon+plus";
    config.bucket = "crash-dumps";
    config.region = region;
    return config;
}

S3BodyReader ReaderOf(const std::string& bytes)
{
    // The offset lives in a shared pointer so that copies of the returned reader share one
    // position; each call hands out up to room bytes, and 0 once the string is used up.
    auto offset = std::make_shared<size_t>(0);
    return [bytes, offset](char* buffer, size_t room) {
        const size_t n = std::min(room, bytes.size() - *offset);
        memcpy(buffer, bytes.data() + *offset, n);
        *offset += n;
        return n;
    };
}

// A loopback server that answers every PUT as the test says and keeps the
// last request.
class CRecordingServer {
public:
    explicit CRecordingServer(int status, std::string body = "", std::string etag = "\"abc\"")
    {
        // The handler runs on the server's own threads, so the last request is stored under the
        // lock that Last also takes.
        m_server.Put(R"(/.*)", [this, status, body, etag](const httplib::Request& req, httplib::Response& res) {
            std::lock_guard<std::mutex> guard(m_lock);
            m_last = req;
            res.status = status;
            // An empty etag means the answer carries no ETag header at all.
            if (!etag.empty()) res.set_header("ETag", etag);
            res.set_content(body, "application/xml");
        });
        // Binding to any free loopback port lets several servers and tests run side by side.
        m_port = m_server.bind_to_any_port("127.0.0.1");
        m_thread = std::thread([this] { m_server.listen_after_bind(); });
        while (!m_server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ~CRecordingServer()
    {
        // stop must come before join, since listen_after_bind returns only once the server is
        // stopped.
        m_server.stop();
        m_thread.join();
    }
    int Port() const { return m_port; }
    httplib::Request Last()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_last;
    }

private:
    httplib::Server m_server;
    std::thread m_thread;
    std::mutex m_lock;
    httplib::Request m_last;
    int m_port = 0;
};

} // namespace

TEST(S3PutObject, AddressesTheBucketInTheHostUnlessTheEndpointIsAnIp)
{
    struct Case {
        std::string endpoint;
        std::string region;
        std::string url;
    } cases[] = {
        {"https://oss-cn-hangzhou.aliyuncs.com", "cn-hangzhou",
         "https://crash-dumps.oss-cn-hangzhou.aliyuncs.com/a/b.dmp"},
        {"oss-cn-hangzhou.aliyuncs.com", "cn-hangzhou", "https://crash-dumps.oss-cn-hangzhou.aliyuncs.com/a/b.dmp"},
        {"http://s3.localhost:9000/", "us-east-1", "http://crash-dumps.s3.localhost:9000/a/b.dmp"},
        {"", "ap-southeast-1", "https://crash-dumps.s3.ap-southeast-1.amazonaws.com/a/b.dmp"},
        {"", "", "https://crash-dumps.s3.us-east-1.amazonaws.com/a/b.dmp"},
        {"http://127.0.0.1:9000", "us-east-1", "http://127.0.0.1:9000/crash-dumps/a/b.dmp"},
        {"10.1.2.3", "us-east-1", "https://10.1.2.3/crash-dumps/a/b.dmp"},
        {"http://[::1]:9000", "us-east-1", "http://[::1]:9000/crash-dumps/a/b.dmp"},
        {"http://1.2.3.4.example:9000", "us-east-1", "http://crash-dumps.1.2.3.4.example:9000/a/b.dmp"},
        {"http://256.1.1.1", "us-east-1", "http://crash-dumps.256.1.1.1/a/b.dmp"},
    };
    for (const auto& c : cases) EXPECT_EQ(S3ObjectUrl(Config(c.endpoint, c.region), "a/b.dmp"), c.url) << c.endpoint;
}

TEST(S3PutObject, EncodesKeysAsAwsSigns)
{
    // Letters, digits, the characters - _ . ~ and the slash stay as they are; any other byte
    // becomes % and two upper-case hex digits, so a three-byte UTF-8 character gives three
    // escapes.
    EXPECT_EQ(S3EncodeKey("tool/a-b_c.d~e/f.dmp"), "tool/a-b_c.d~e/f.dmp");
    EXPECT_EQ(S3EncodeKey("a b+c%d&e=f?g#h"), "a%20b%2Bc%25d%26e%3Df%3Fg%23h");
    EXPECT_EQ(S3EncodeKey("崩"), "%E5%B4%A9");
}

TEST(S3PutObject, SendsOneSignedPutWithTheBucketInTheHost)
{
    CRecordingServer server(200);
    const BucketConfig config = Config("http://s3.localhost:" + std::to_string(server.Port()));
    const std::string body(70000, 'x');
    const S3PutResult result = S3PutObject(config, "tool/x/a.dmp", body.size(), ReaderOf(body));

    ASSERT_TRUE(result.ok) << result.message;
    EXPECT_EQ(result.httpCode, 200);
    EXPECT_EQ(result.etag, "\"abc\"");
    const httplib::Request req = server.Last();
    EXPECT_EQ(req.method, "PUT");
    EXPECT_EQ(req.path, "/tool/x/a.dmp");
    EXPECT_EQ(req.get_header_value("Host"), "crash-dumps.s3.localhost:" + std::to_string(server.Port()));
    EXPECT_EQ(req.get_header_value("Content-Type"), "binary/octet-stream");
    // The payload is sent unsigned, yet the header naming that choice must be among the signed
    // headers checked below.
    EXPECT_EQ(req.get_header_value("x-amz-content-sha256"), "UNSIGNED-PAYLOAD");
    const std::string auth = req.get_header_value("Authorization");
    EXPECT_EQ(auth.rfind("AWS4-HMAC-SHA256 Credential=AKIDTEST/", 0), 0u) << auth;
    EXPECT_NE(auth.find("/cn-north-1/s3/aws4_request"), std::string::npos) << auth;
    EXPECT_NE(auth.find("x-amz-content-sha256"), std::string::npos) << auth;
    EXPECT_EQ(auth.find("secret"), std::string::npos);
    EXPECT_FALSE(req.get_header_value("x-amz-date").empty());
    EXPECT_EQ(req.body, body);
}

TEST(S3PutObject, ReportsTheStoresErrorMessageOnOneLine)
{
    CRecordingServer server(403,
                            "<?xml version=\"1.0\"?>\n<Error><Code>AccessDenied</Code><Message>Access\nDenied"
                            "</Message></Error>",
                            "");
    const S3PutResult result =
        S3PutObject(Config("http://127.0.0.1:" + std::to_string(server.Port())), "k.dmp", 3, ReaderOf("abc"));
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.httpCode, 403);
    // The newline inside the store's Message element comes out as a space; without a body, the
    // message falls back to HTTP and the status code.
    EXPECT_EQ(result.message, "Access Denied");
    // With an IP endpoint the bucket moves into the path.
    EXPECT_EQ(server.Last().path, "/crash-dumps/k.dmp");

    CRecordingServer bare(500, "", "");
    const S3PutResult plain =
        S3PutObject(Config("http://127.0.0.1:" + std::to_string(bare.Port())), "k.dmp", 3, ReaderOf("abc"));
    EXPECT_FALSE(plain.ok);
    EXPECT_EQ(plain.message, "HTTP 500");
}

TEST(S3PutObject, FailsWithoutBucketOrWhenTheBodyCannotBeRead)
{
    BucketConfig empty;
    // With no endpoint, bucket or keys the call fails before any answer arrives, so httpCode stays
    // 0.
    const S3PutResult none = S3PutObject(empty, "k.dmp", 3, ReaderOf("abc"));
    EXPECT_FALSE(none.ok);
    EXPECT_EQ(none.httpCode, 0);
    EXPECT_FALSE(none.message.empty());

    CRecordingServer server(200);
    const S3PutResult broken = S3PutObject(Config("http://127.0.0.1:" + std::to_string(server.Port())), "k.dmp", 3,
                                           [](char*, size_t) { return S3BodyReadError; });
    EXPECT_FALSE(broken.ok);
    EXPECT_FALSE(broken.message.empty());
}
