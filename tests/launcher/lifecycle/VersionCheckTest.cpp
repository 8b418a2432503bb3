/*
 * Runs RunVersionCheck synchronously against a local scripted HTTPS service and checks the
 * returned outcome, attempt count, described steps, event parameters and stored game information.
 * The fixture fixes the clock, loads the two texts the check formats, and builds one request with
 * three copies of the service host. Each case scripts replies for kPath before running the check;
 * events posted through the request's callback as attempts fail are collected apart from the
 * result's steps. A table gives one row per service answer; the other cases cover the signed form,
 * the stop and window checks, an empty host list, untrusted certificates and the generation
 * counter.
 */
#include "VersionCheck.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <atomic>
#include <cstdio>
#include <memory>

#include "FixedClock.h"
#include "LifecycleMessages.h"
#include "LifecycleTestKit.h"
#include "StringUtil.h"
#include "resource/CResourceRegistry.h"

using lifecycletest::Describe;
using lifecycletest::EventParams;
using lifecycletest::OwnMd5Hex;
using lifecycletest::ParseJson;
using testsupport::OwnPercentEncode;
using testsupport::TestHttpReply;
using testsupport::TestHttpRequest;
using testsupport::TextReply;

namespace {

// Every attempt posts to this path; the scripted replies and the recorded requests are both keyed
// by it.
const char kPath[] = "/sdk/pc/config/pkgVerCheck";
const char kSecret[] = "0123456789abcdef0123456789abcdef";
// Because the fixed clock is installed at this instant, the form's timestamp is this value unless
// a case advances the clock.
const long long kNowSeconds = 1797422400; // 2026-12-16 12:00:00 UTC, the fixed clock
// The request's start time lies this far before the clock, so every event the check reports
// carries "cost":1500.
const int64_t kCostMs = 1500;

std::string Answer(const std::string& launcherVersion)
{
    return R"({"code":0,"message":"ok","data":{"game_id":"19503","game_name":"Game","game_version":"2.0.0",)"
           R"("game_package":{"game_exe":"Game\\Game.exe","package_md5":"ABC","package_size":"100",)"
           R"("package_uncompress_size":"300","package_url":"https://cdn/p.7z","package_url_backup":"https://b/p.7z"},)"
           R"("launcher_info":{"launcher_version":")" +
           launcherVersion + R"(","launcher_md5":"m","launcher_url":"u","launcher_url_backup":"ub"}}})";
}

class VersionCheckTest : public ::testing::Test {
protected:
    VersionCheckTest()
    {
        // The clockGuard member is declared first, so it is constructed before the clock is
        // installed here and destroyed after every other member.
        clock = CFixedClock::Install(2026, 12, 16, 12, 0, 0, 0);
        // The %d text becomes the error message on NoAnswer with the status filled in, e.g. 500
        // gives "...try again (500)."; the other id is returned as checkingTextId when the check
        // goes on to game data.
        CResourceRegistry::GetInstance()->LoadLanguage(
            R"({"CANT_SEND_HTTP_CONNECT":"Server connection failed. Please check your network and try again (%d).",)"
            R"("GAME_CHECKING_POLICY":"Checking game version"})");
        request.downloaderKey = L"0f1e2d3c4b5a69788796a5b4c3d2e1f0";
        request.launcherVersion = L"1.7.3.0";
        request.gameId = L"19503";
        // The cases show one attempt per listed host: three hosts allow up to three attempts, one
        // host one attempt, none zero.
        request.hosts = {Utf8ToWString(lifecycletest::kServiceHost), Utf8ToWString(lifecycletest::kServiceHost),
                         Utf8ToWString(lifecycletest::kServiceHost)};
        // Empty means no game installed; the table rows overwrite it per row.
        request.installedGameVersion = L"";
        request.signSecret = kSecret;
        // kNowSeconds * 1000 - 1500 puts the start 1500 ms before the fixed clock, which is the
        // cost every event reports.
        request.startTimeMs = kNowSeconds * 1000 - kCostMs;
        // The check returns this value unchanged in result.generation, as the table test asserts
        // for every row.
        request.generation = 4;
        // Only the failures reported while attempts run land here; the final outcome's events are
        // in result.steps instead.
        request.postEvent = [this](const LauncherEvent& event) { posted.push_back(event); };
    }

    // The parameters of the events posted as the attempts failed, parsed, in their order.
    std::vector<Json::Value> PostedParams() const
    {
        std::vector<Json::Value> params;
        for (const LauncherEvent& event : posted) {
            // A posted event of another id or page fails the case, but its parameters are still
            // returned so the comparison below shows what was sent.
            EXPECT_EQ(L"launcher_init.ver_check.api", event.id);
            EXPECT_EQ(L"launcher_init", event.page);
            params.push_back(ParseJson(event.params));
        }
        return params;
    }

    // Answers every request for the check with the replies in turn.
    void Answers(std::vector<TestHttpReply> replies) { services.server.Script(kPath, std::move(replies)); }

    CClockGuard clockGuard;
    std::shared_ptr<CFixedClock> clock;
    lifecycletest::CServiceServer services;
    VersionCheckRequest request;
    std::vector<LauncherEvent> posted;
};

TEST_F(VersionCheckTest, PostsTheSignedFormWithItsFourHeaders)
{
    // A space, a slash and a non-ASCII character make the percent-encoding inside the signature
    // matter.
    request.downloaderKey = L"key with space/\u00e9";
    Answers({TextReply(200, Answer("1.7.3"), "application/json")});
    VersionCheckResult result = RunVersionCheck(request);
    ASSERT_EQ(1, result.attempts);
    auto sent = services.server.Requests(kPath);
    ASSERT_EQ(1u, sent.size());
    const TestHttpRequest& r = sent[0];
    EXPECT_EQ("POST", r.method);
    EXPECT_EQ(kPath, r.target);
    EXPECT_EQ(lifecycletest::kServiceHost, r.Header("Host"));

    // The UTF-8 bytes of the wide key; the body carries the key in this unencoded form.
    const std::string key = "key with space/\xC3\xA9";
    const std::string timestamp = std::to_string(kNowSeconds);
    // Computed with the test's own MD5 and encoder: the four values are joined, percent-encoded,
    // and the secret is appended after encoding.
    const std::string sign = OwnMd5Hex(OwnPercentEncode(key + "1.7.3.0" + "19503" + timestamp) + kSecret);
    EXPECT_EQ("downloader_key=" + key + "&downloader_version=1.7.3.0&game_id=19503&timestamp=" + timestamp +
                  "&sign=" + sign,
              r.body);
    // Content-Length counts bytes, so the two-byte character in the key counts twice.
    EXPECT_EQ(std::to_string(r.body.size()), r.Header("Content-Length"));
    EXPECT_EQ("application/x-www-form-urlencoded", r.Header("Content-Type"));
    EXPECT_EQ("keep-alive", r.Header("X-Requested-With"));
    EXPECT_EQ("Mozilla/5.0 Orvane", r.Header("User-Agent"));
    // The exported signing helper must agree with the independent computation above.
    EXPECT_EQ(sign, SignVersionCheckForm(key, "1.7.3.0", "19503", timestamp, kSecret));
}

TEST_F(VersionCheckTest, EveryAttemptOfOneCheckSendsTheSameBody)
{
    // Two 500-class replies across three hosts still lead to three requests, as asserted below.
    Answers({TextReply(500, "busy"), TextReply(502, "busy")});
    // The clock moves 5000 ms before the run, so the single timestamp of the check is kNowSeconds
    // + 5.
    clock->Advance(5000);
    RunVersionCheck(request);
    auto sent = services.server.Requests(kPath);
    ASSERT_EQ(3u, sent.size());
    EXPECT_EQ(sent[0].body, sent[1].body);
    EXPECT_EQ(sent[0].body, sent[2].body);
    // Bounding the value with "&timestamp=" and "&" proves the retries reuse the timestamp taken
    // once, not a fresh one.
    EXPECT_NE(std::string::npos, sent[0].body.find("&timestamp=" + std::to_string(kNowSeconds + 5) + "&"));
}

// One row of the answer table: what the services say and the one outcome it leads to.
struct AnswerCase {
    const char* name;
    std::vector<TestHttpReply> replies;
    std::wstring installed;
    VersionCheckOutcome outcome;
    int attempts;
    std::vector<std::string> steps;
    std::vector<std::string> events; // the parameters of the event steps, compact JSON
    // Compared with result.released as given; the rows use -1, 0 and 1.
    int released;
    // Left empty for rows whose result holds no game version.
    std::string gameVersion = ""; // in the stored game information
    // The parameters of the events posted as the attempts failed, before the result.
    std::vector<std::string> posted = {};
};

// The text Describe gives for a posted window message: "post <message> <wParam> <lParam>".
std::string Post(UINT message, WPARAM w = 0, LPARAM l = 0)
{
    return "post " + std::to_string(message) + " " + std::to_string(w) + " " + std::to_string(l);
}
const std::string kVerCheck = "event launcher_init.ver_check.api launcher_init";
const std::string kHomeFailed = "event launcher_mainInterface.get_home_page.failed launcher_mainInterface";
// The counterpart of "arm 21 300" on the game-data path; every other outcome except the silent
// ones starts with this step.
const std::string kKillDots = "kill 21";

std::vector<AnswerCase> AnswerTable()
{
    // The steps of every row that ends in GameData, in this order; the version-check event comes
    // last.
    const std::string gameDataEnd[] = {Post(WM_VERSION_CHECK_UI, 1), "arm 21 300", "start gamedata", "start news",
                                       kVerCheck};
    std::vector<AnswerCase> rows;
    rows.push_back({"Good",
                    {TextReply(200, Answer("1.7.3"))},
                    L"",
                    VersionCheckOutcome::GameData,
                    1,
                    {std::begin(gameDataEnd), std::end(gameDataEnd)},
                    {R"({"result":true,"httpcode":200,"cost":1500})"},
                    1,
                    "2.0.0"});
    // A newer launcher on the service leads to the update path, whose events report the running
    // and offered versions.
    rows.push_back({"NewerLauncher",
                    {TextReply(200, Answer("1.8.0"))},
                    L"1.0.0",
                    VersionCheckOutcome::LauncherUpdate,
                    1,
                    {Post(WM_LAUNCHER_UPDATE_FOUND), "event launcher_mainInterface.0.show launcher_mainInterface",
                     "event launcher_mainInterface.start_launcher.update_launcher launcher_mainInterface"},
                    {R"({"launcher_version":"1.7.3","status":1,"status_msg":"update launcher","cost":1500})",
                     R"({"version":"1.8.0"})"},
                    1,
                    "2.0.0"});
    // An older launcher version on the service with no game installed leads to the reservation
    // state, with no event.
    rows.push_back({"OwnNewerNotInstalled",
                    {TextReply(200, Answer("1.6.9"))},
                    L"",
                    VersionCheckOutcome::Reservation,
                    1,
                    {kKillDots, Post(WM_VERSION_CHECK_UI, 0), Post(WM_RESERVE_STATE), "start news"},
                    {},
                    0,
                    "2.0.0"});
    // The same answer as the row above, but with a game installed, goes on to game data.
    rows.push_back({"OwnNewerInstalled",
                    {TextReply(200, Answer("1.6.9"))},
                    L"1.0.0",
                    VersionCheckOutcome::GameData,
                    1,
                    {std::begin(gameDataEnd), std::end(gameDataEnd)},
                    {R"({"result":true,"httpcode":200,"cost":1500})"},
                    1,
                    "2.0.0"});
    // An empty launcher version is treated as no update offered.
    rows.push_back({"EmptyLauncherVersion",
                    {TextReply(200, Answer(""))},
                    L"",
                    VersionCheckOutcome::GameData,
                    1,
                    {std::begin(gameDataEnd), std::end(gameDataEnd)},
                    {R"({"result":true,"httpcode":200,"cost":1500})"},
                    1,
                    "2.0.0"});
    // A nonzero code carries the service message into the event; the failure post carries the HTTP
    // status 200 and the code 1001.
    rows.push_back({"CodeNotZero",
                    {TextReply(200, R"({"code":1001,"message":"bad sign"})")},
                    L"",
                    VersionCheckOutcome::ErrorCode,
                    1,
                    {kKillDots, Post(WM_VERSION_CHECK_UI, 0), kHomeFailed, Post(WM_HTTP_REQUEST_FAILED, 200, 1001)},
                    {R"({"error":"bad sign","http_code":200,"code":1001})"},
                    -1});
    // Code 0 with empty data still stores game information but falls back to the reservation state
    // after a home-page failure event.
    rows.push_back({"CodeZeroEmptyData",
                    {TextReply(200, R"({"code":0,"message":"","data":{}})")},
                    L"",
                    VersionCheckOutcome::Reservation,
                    1,
                    {kKillDots, Post(WM_VERSION_CHECK_UI, 0), kHomeFailed, Post(WM_RESERVE_STATE), "start news"},
                    {R"({"error":"","http_code":200,"code":0})"},
                    0});
    // A body that is not JSON is posted as a failure with lParam 200 and echoed verbatim in the
    // event's value.
    rows.push_back({"NotJson",
                    {TextReply(200, "<html>maintenance</html>")},
                    L"",
                    VersionCheckOutcome::UnreadableAnswer,
                    1,
                    {Post(WM_HTTP_REQUEST_FAILED, 0, 200), kVerCheck},
                    {R"({"result":false,"httpcode":200,"value":"<html>maintenance</html>","cost":1500})"},
                    -1});
    // A member of the wrong kind is read as unreadable too, not thrown out of the worker.
    rows.push_back(
        {"WrongShape",
         {TextReply(200, R"({"code":0,"data":{"game_version":{"major":2}}})")},
         L"",
         VersionCheckOutcome::UnreadableAnswer,
         1,
         {Post(WM_HTTP_REQUEST_FAILED, 0, 200), kVerCheck},
         {R"({"result":false,"httpcode":200,"value":"{\"code\":0,\"data\":{\"game_version\":{\"major\":2}}}",)"
          R"("cost":1500})"},
         -1});
    // All three hosts answer 500: each failure is posted as it happens, and the final error
    // message is formatted with the last status.
    rows.push_back({"ServerErrorThreeTimes",
                    {TextReply(500, "a"), TextReply(500, "b"), TextReply(500, "c")},
                    L"",
                    VersionCheckOutcome::NoAnswer,
                    3,
                    {kKillDots, Post(WM_VERSION_CHECK_UI, 0), Post(WM_HTTP_REQUEST_FAILED, 0, 500), kHomeFailed},
                    {R"({"error":"Server connection failed. Please check your network and try again (500).",)"
                     R"("http_code":500})"},
                    -1,
                    "",
                    {R"({"result":false,"httpcode":500,"cost":1500})", R"({"result":false,"httpcode":500,"cost":1500})",
                     R"({"result":false,"httpcode":500,"cost":1500})"}});
    // The second host's good answer ends the retries, so only the first failure is posted and two
    // requests are made.
    rows.push_back({"ServerErrorThenGood",
                    {TextReply(500, "a"), TextReply(200, Answer("1.7.3"))},
                    L"",
                    VersionCheckOutcome::GameData,
                    2,
                    {std::begin(gameDataEnd), std::end(gameDataEnd)},
                    {R"({"result":true,"httpcode":200,"cost":1500})"},
                    1,
                    "2.0.0",
                    {R"({"result":false,"httpcode":500,"cost":1500})"}});
    return rows;
}

TEST_F(VersionCheckTest, EachAnswerHasExactlyOneOutcome)
{
    // The fixture's request is reused across rows; only the installed game version changes, and
    // the recorded requests and posted events are cleared first.
    for (const AnswerCase& row : AnswerTable()) {
        SCOPED_TRACE(row.name);
        services.server.ClearRequests();
        posted.clear();
        Answers(row.replies);
        request.installedGameVersion = row.installed;
        VersionCheckResult result = RunVersionCheck(request);
        EXPECT_EQ(row.outcome, result.outcome);
        EXPECT_EQ(row.attempts, result.attempts);
        EXPECT_EQ(static_cast<size_t>(row.attempts), services.server.Requests(kPath).size());
        EXPECT_EQ(4, result.generation);
        EXPECT_EQ(row.steps, Describe(result.steps));
        std::vector<Json::Value> expected;
        for (const std::string& text : row.events) expected.push_back(ParseJson(text));
        EXPECT_EQ(expected, EventParams(result.steps));
        std::vector<Json::Value> postedExpected;
        for (const std::string& text : row.posted) postedExpected.push_back(ParseJson(text));
        EXPECT_EQ(postedExpected, PostedParams());
        EXPECT_EQ(row.released, result.released);
        // Only the GameData outcome names the checking text; every other outcome leaves it empty.
        const bool continues = row.outcome == VersionCheckOutcome::GameData;
        EXPECT_EQ(continues ? L"GAME_CHECKING_POLICY" : L"", result.checkingTextId);
        // Only an answer of 200 replaces the game information.
        EXPECT_EQ(row.outcome != VersionCheckOutcome::NoAnswer, result.storeGameInfo);
        EXPECT_EQ(row.gameVersion, result.gameInfo.game_version);
        // The package URL comes from Answer and is only checked when the row expects stored game
        // information.
        if (!row.gameVersion.empty()) EXPECT_EQ("https://cdn/p.7z", result.gameInfo.package_url);
    }
}

TEST_F(VersionCheckTest, ErrorCodeKeepsTheServiceMessage)
{
    Answers({TextReply(200, R"({"code":7,"message":"\u7ef4\u62a4"})")});
    VersionCheckResult result = RunVersionCheck(request);
    EXPECT_EQ(VersionCheckOutcome::ErrorCode, result.outcome);
    EXPECT_EQ(7, result.serviceCode);
    EXPECT_EQ("\xE7\xBB\xB4\xE6\x8A\xA4", result.message);
    EXPECT_EQ("\xE7\xBB\xB4\xE6\x8A\xA4", EventParams(result.steps).at(0)["error"].asString());
}

TEST_F(VersionCheckTest, FailedTransfersReportTheirCurlCode)
{
    // With nothing listening, every transfer fails without an HTTP status, and the transfer's
    // error code stands in for the status.
    services.server.Stop(); // nothing listens: every connection is refused
    VersionCheckResult result = RunVersionCheck(request);
    EXPECT_EQ(VersionCheckOutcome::NoAnswer, result.outcome);
    EXPECT_EQ(3, result.attempts);
    EXPECT_EQ(7, result.lastStatus); // CURLE_COULDNT_CONNECT
    // Index 2 follows the kill step and the UI post, as in the three-500 row.
    EXPECT_EQ(Post(WM_HTTP_REQUEST_FAILED, 0, 7), Describe(result.steps).at(2));
    EXPECT_EQ(7, EventParams(result.steps).at(0)["http_code"].asInt());
    ASSERT_EQ(3u, posted.size());
    for (const Json::Value& params : PostedParams()) EXPECT_EQ(7, params["httpcode"].asInt());
}

TEST_F(VersionCheckTest, EmptyHostListFailsWithStatusZero)
{
    request.hosts.clear();
    VersionCheckResult result = RunVersionCheck(request);
    EXPECT_EQ(VersionCheckOutcome::NoAnswer, result.outcome);
    // No host means no attempt, so the status placed in the message and the post is 0.
    EXPECT_EQ(0, result.attempts);
    EXPECT_EQ((std::vector<std::string>{kKillDots, Post(WM_VERSION_CHECK_UI, 0), Post(WM_HTTP_REQUEST_FAILED, 0, 0),
                                        kHomeFailed}),
              Describe(result.steps));
    EXPECT_EQ(ParseJson(R"({"error":"Server connection failed. Please check your network and try again (0).",)"
                        R"("http_code":0})"),
              EventParams(result.steps).at(0));
}

TEST_F(VersionCheckTest, WindowGoneAfterAnAttemptEndsSilently)
{
    Answers({TextReply(500, "a"), TextReply(500, "b")});
    int asked = 0;
    // The callback says true after the first attempt and false after the second.
    request.windowAlive = [&] { return ++asked < 2; };
    VersionCheckResult result = RunVersionCheck(request);
    EXPECT_EQ(VersionCheckOutcome::WindowGone, result.outcome);
    EXPECT_EQ(2, result.attempts);
    // A closed window gets no steps and no stored game information.
    EXPECT_TRUE(result.steps.empty());
    EXPECT_FALSE(result.storeGameInfo);
    // The first attempt's failure was reported as it failed; the second, after which the
    // window was gone, is not.
    EXPECT_EQ(std::vector<Json::Value>{ParseJson(R"({"result":false,"httpcode":500,"cost":1500})")}, PostedParams());
}

// A check stopped between its attempts (a close, a newer check) has already reported the
// attempts that failed before the stop.
TEST_F(VersionCheckTest, AttemptsFailedBeforeAStopAreReported)
{
    std::atomic<bool> stop{false};
    request.stop = &stop;
    // The stop is raised while the first reply is served, so it is seen before a second attempt
    // starts.
    services.server.Route(kPath, [&](const TestHttpRequest&) {
        stop = true;
        return TextReply(503, "busy");
    });
    VersionCheckResult result = RunVersionCheck(request);
    EXPECT_EQ(VersionCheckOutcome::WindowGone, result.outcome);
    EXPECT_EQ(1, result.attempts);
    EXPECT_TRUE(result.steps.empty());
    EXPECT_EQ(std::vector<Json::Value>{ParseJson(R"({"result":false,"httpcode":503,"cost":1500})")}, PostedParams());
}

TEST_F(VersionCheckTest, StoppedCheckSendsNothingMore)
{
    // Set before the run, the stop ends the check before any request, step or event.
    std::atomic<bool> stop{true};
    request.stop = &stop;
    VersionCheckResult result = RunVersionCheck(request);
    EXPECT_EQ(VersionCheckOutcome::WindowGone, result.outcome);
    EXPECT_EQ(0, result.attempts);
    EXPECT_TRUE(services.server.Requests(kPath).empty());
    EXPECT_TRUE(result.steps.empty());
    EXPECT_TRUE(posted.empty());
}

TEST(VersionCheckTrust, ServerThatCannotProveItsNameGetsNoForm)
{
    CClockGuard clockGuard;
    // Both certificate kinds must fail the handshake before any request reaches the server.
    for (auto certificate :
         {testsupport::CTestHttpServer::Certificate::Untrusted, testsupport::CTestHttpServer::Certificate::WrongHost}) {
        lifecycletest::CServiceServer services(certificate);
        services.server.Script(kPath, {TextReply(200, Answer("1.7.3"))});
        VersionCheckRequest request;
        request.hosts = {Utf8ToWString(lifecycletest::kServiceHost)};
        request.launcherVersion = L"1.7.3.0";
        request.postEvent = [](const LauncherEvent&) {};
        VersionCheckResult result = RunVersionCheck(request);
        EXPECT_EQ(VersionCheckOutcome::NoAnswer, result.outcome);
        EXPECT_EQ(1, result.attempts);
        EXPECT_TRUE(services.server.Requests(kPath).empty()); // the TLS handshake failed first
        // Either of two transfer error codes is accepted, and the actual code is printed on
        // failure.
        EXPECT_TRUE(result.lastStatus == 60 || result.lastStatus == 51) << result.lastStatus;
    }
}

TEST(CheckGeneration, OnlyTheLatestCheckIsCurrent)
{
    CCheckGeneration generations;
    // Each Begin returns a new id, and only the latest one counts as current.
    int first = generations.Begin();
    int second = generations.Begin();
    EXPECT_NE(first, second);
    EXPECT_FALSE(generations.IsCurrent(first));
    EXPECT_TRUE(generations.IsCurrent(second));
}

} // namespace
