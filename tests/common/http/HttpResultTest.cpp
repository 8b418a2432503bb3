#include "http/HttpResult.h"

#include <curl/curl.h>
#include <gtest/gtest.h>

#include "Win32.h"

namespace {

TEST(HttpResult, KindAndTextOfEachKind)
{
    struct Case {
        HttpResult result;
        HttpResultKind kind;
        int value;
        const char* kindName;
        const char* text;
    } cases[] = {
        {HttpResult(), HttpResultKind::None, 0, "none", "no error"},
        {HttpResult::Status(200), HttpResultKind::HttpStatus, 200, "HTTP status", "HTTP status 200 (OK)"},
        {HttpResult::Status(404), HttpResultKind::HttpStatus, 404, "HTTP status", "HTTP status 404 (Not Found)"},
        {HttpResult::Status(416), HttpResultKind::HttpStatus, 416, "HTTP status",
         "HTTP status 416 (Range Not Satisfiable)"},
        {HttpResult::Status(599), HttpResultKind::HttpStatus, 599, "HTTP status", "HTTP status 599"},
        {HttpResult::Transfer(CURLE_COULDNT_CONNECT), HttpResultKind::TransferCode, 7, "transfer code",
         "transfer code 7 (Couldn't connect to server)"},
        {HttpResult::Transfer(CURLE_WRITE_ERROR), HttpResultKind::TransferCode, 23, "transfer code",
         "transfer code 23 (Failed writing received data to disk/application)"},
        {HttpResult::Transfer(CURLE_ABORTED_BY_CALLBACK), HttpResultKind::TransferCode, 42, "transfer code",
         "transfer code 42 (Operation was aborted by an application callback)"},
        // Codes of 100 or more stay whole here, where HttpResponse::code shows -1.
        {HttpResult::Transfer(CURLE_SSL_CLIENTCERT), HttpResultKind::TransferCode, 98, "transfer code",
         "transfer code 98 (SSL Client Certificate required)"},
        {HttpResult::System(ERROR_ACCESS_DENIED), HttpResultKind::SystemError, 5, "system error",
         "system error 5 (Access is denied.)"},
        {HttpResult::System(ERROR_DISK_FULL), HttpResultKind::SystemError, 112, "system error",
         "system error 112 (There is not enough space on the disk.)"},
        {HttpResult::System(4242), HttpResultKind::SystemError, 4242, "system error", "system error 4242"},
        {HttpResult::System(0xC0000005u), HttpResultKind::SystemError, static_cast<int>(0xC0000005u), "system error",
         "system error 3221225477"},
        {HttpResult::Engine(10012, "MD5 mismatch"), HttpResultKind::EngineCode, 10012, "engine code",
         "engine code 10012 (MD5 mismatch)"},
        {HttpResult::Engine(10001, ""), HttpResultKind::EngineCode, 10001, "engine code", "engine code 10001"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.result.GetKind(), c.kind) << c.text;
        EXPECT_EQ(c.result.Value(), c.value) << c.text;
        EXPECT_STREQ(c.result.KindName(), c.kindName) << c.text;
        EXPECT_EQ(c.result.Text(), c.text);
    }
}

TEST(HttpResult, SameNumberOfAnotherKindIsAnotherResult)
{
    // 23 as a status, a transfer code and a system error: only the transfer code is a
    // write error, and none equals another.
    HttpResult status = HttpResult::Status(23), transfer = HttpResult::Transfer(23), system = HttpResult::System(23);
    EXPECT_NE(status, transfer);
    EXPECT_NE(transfer, system);
    EXPECT_TRUE(transfer.IsTransfer(23));
    EXPECT_FALSE(status.IsTransfer(23));
    EXPECT_FALSE(system.IsTransfer(23));
    EXPECT_TRUE(transfer.IsDiskFull());
    EXPECT_FALSE(status.IsDiskFull());
    EXPECT_EQ(HttpResult::Status(404), HttpResult::Status(404));
    EXPECT_TRUE(HttpResult::System(ERROR_ACCESS_DENIED).IsSystem(ERROR_ACCESS_DENIED));
    EXPECT_TRUE(HttpResult::Engine(10012, "x").IsEngine(10012));
}

TEST(HttpResult, OkPausedAndDiskFull)
{
    struct Case {
        HttpResult result;
        bool ok, paused, diskFull;
    } cases[] = {
        {HttpResult(), true, false, false},
        {HttpResult::Status(200), true, false, false},
        {HttpResult::Status(206), true, false, false},
        {HttpResult::Status(302), false, false, false},
        {HttpResult::Status(503), false, false, false},
        {HttpResult::Status(42), false, false, false},
        {HttpResult::Transfer(CURLE_OK), true, false, false},
        {HttpResult::Transfer(CURLE_ABORTED_BY_CALLBACK), false, true, false},
        {HttpResult::Transfer(CURLE_WRITE_ERROR), false, false, true},
        {HttpResult::Transfer(CURLE_REMOTE_DISK_FULL), false, false, true},
        {HttpResult::Transfer(CURLE_PARTIAL_FILE), false, false, false},
        {HttpResult::System(ERROR_DISK_FULL), false, false, true},
        {HttpResult::System(ERROR_HANDLE_DISK_FULL), false, false, true},
        {HttpResult::System(ERROR_ACCESS_DENIED), false, false, false},
        {HttpResult::System(42), false, false, false},
        {HttpResult::Engine(0, "OK"), true, false, false},
        {HttpResult::Engine(42, "x"), false, false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.result.IsOk(), c.ok) << c.result.Text();
        EXPECT_EQ(c.result.IsPaused(), c.paused) << c.result.Text();
        EXPECT_EQ(c.result.IsDiskFull(), c.diskFull) << c.result.Text();
    }
}

TEST(HttpResult, UrlForLogDropsCredentials)
{
    struct {
        const char* url;
        const char* logged;
    } cases[] = {
        {"https://files.example.test/p/a.7z", "https://files.example.test/p/a.7z"},
        {"https://user:secret@files.example.test/p", "https://files.example.test/p"},
        {"https://a@b:pw@host:8443/p?x=1", "https://host:8443/p?x=1"},
        {"https://host/p/user@mail?to=a@b", "https://host/p/user@mail?to=a@b"}, // an '@' after the host stays
        {"user:pw@host/p", "host/p"},
        {"/relative@path", "/relative@path"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(UrlForLog(c.url), c.logged) << c.url;
}

} // namespace
