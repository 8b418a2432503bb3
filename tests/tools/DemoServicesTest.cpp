/*
 * Runs the demo services program for each test in a sandbox and reads the service base, event log
 * base and CA bundle it prints once ready. The tests talk to it as the Launcher would: they build
 * queries, signed forms and event records with the Launcher's own code, read the answers with its
 * parsers and check the lines the services print. Signed requests use the secret read from the
 * settings file that the services write. Tests outside the fixture cover restarts, options, a
 * taken port and a state folder that is a file.
 */
#include "support/CDemoServicesRun.h"
#include "support/HttpsFetch.h"

#include <ChildProcess.h>
#include <OwnDigest.h>
#include <Sandbox.h>
#include <WinPath.h>
#include <gtest/gtest.h>
#include <json/json.h>

#include <arpa/inet.h>
#include <cairo.h>
#include <cctype>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <netinet/in.h>
#include <sstream>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include "CProgramSettings.h"
#include "cloud/CloudAnswer.h"
#include "cloud/CloudQuery.h"
#include "events/EventRecord.h"
#include "models/ServiceReplyParser.h"

namespace {

using testsupport::OwnMd5Hex;
using testsupport::OwnPercentEncode;

// Paths below the service base and the event log base that the tests request.
const char kCloudConfigPath[] = "/sdk-hot-deploy/featureFlag/client/config";
const char kReportPath[] = "/collector/api/report";

// Fixed page, game, level, trace id and timestamp; only the event id, log id and extensions vary
// between tests.
LogDataItem Record(const std::string& eventId, const std::string& logId, const std::string& extensions)
{
    LogDataItem record;
    record.event_id = eventId;
    record.page_name = "launcher_mainInterface";
    record.game_id = "19503";
    record.level = 2;
    record.log_id = logId;
    record.trace_id = "0123456789ABCDEF0123456789ABCDEF";
    record.ts = 1714557600000;
    record.extensions = extensions;
    record.log_type = "PRODUCT";
    return record;
}

HttpsAnswer PostRecord(const std::string& logBase, const std::string& caFile, const std::string& body,
                       const std::string& signature)
{
    std::vector<std::string> headers = {"Content-Type: application/json"};
    // An empty signature leaves out the V-Sign header altogether, which the unsigned-record case
    // needs.
    if (!signature.empty()) headers.push_back("V-Sign: " + signature);
    return HttpsFetch(logBase + kReportPath, caFile, &body, headers);
}

// The settings file as the Launcher reads it.
std::string Setting(const std::string& settingsFile, const std::string& key)
{
    // The Linux path is turned into the Windows form that CProgramSettings takes, and a missing
    // key reads as "(unset)".
    return CProgramSettings(Win32PathFromLinux(settingsFile)).Get(key, "(unset)");
}

// The package-version form as a Launcher signs it with secret.
std::string SignedForm(const std::string& key, const std::string& version, const std::string& timestamp,
                       const std::string& secret)
{
    std::string sign;
    // The MD5 input is the percent-encoding of key, version, game id 19503 and timestamp joined
    // without separators, followed by the secret unencoded; the form sends the same fields in the
    // same order.
    sign = OwnMd5Hex(OwnPercentEncode(key + version + "19503" + timestamp) + secret);
    return "downloader_key=" + key + "&downloader_version=" + version + "&game_id=19503&timestamp=" + timestamp +
           "&sign=" + sign;
}

// The Content-Length of a HEAD answer for url, "" when there is none.
std::string HeadLength(const std::string& url, const std::string& caFile)
{
    CURL* curl = curl_easy_init();
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_CAINFO, caFile.c_str());
    // NOBODY makes this a HEAD request, so only the headers arrive.
    curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
    curl_off_t length = -1;
    long status = 0;
    // Status and length are read only when the transfer succeeded; otherwise status stays 0.
    if (curl_easy_perform(curl) == CURLE_OK) {
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
        curl_easy_getinfo(curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    }
    curl_easy_cleanup(curl);
    // A status other than 200, or an unknown length of -1, gives "", which fails any comparison
    // with a size.
    return status == 200 && length >= 0 ? std::to_string(length) : std::string();
}

int CountLinesStarting(const std::string& text, const std::string& prefix)
{
    std::istringstream lines(text);
    int count = 0;
    // compare from 0 over the prefix's length counts lines that begin with prefix; a shorter line
    // compares unequal.
    for (std::string line; std::getline(lines, line);) count += line.compare(0, prefix.size(), prefix) == 0;
    return count;
}

class DemoServicesTest : public ::testing::Test {
protected:
    // A failed ASSERT in SetUp keeps the test body from running when the services do not become
    // ready.
    void SetUp() override
    {
        m_run.reset(new CDemoServicesRun(m_state, {"--size-mb", "1"}));
        ASSERT_TRUE(m_run->WaitUntilReady()) << ::testing::PrintToString(m_run->Lines());
        m_base = m_run->Value("service base");
        m_logBase = m_run->Value("event log base");
        m_caFile = m_run->Value("CA bundle");
    }
    void TearDown() override
    {
        // m_run is empty only if its construction did not complete.
        if (m_run) {
            EXPECT_EQ(0, m_run->Stop(SIGTERM));
        }
    }

    // The sandbox comes first because m_state is built from its Root and members are initialised
    // in declaration order.
    CSandbox m_box;
    const std::string m_state = m_box.Root() + "/demo";
    std::unique_ptr<CDemoServicesRun> m_run;
    std::string m_base, m_logBase, m_caFile;
};

} // namespace

TEST_F(DemoServicesTest, PrintsWhereItListensAndWritesTheLauncherSettingsThatLeadThere)
{
    const std::string prefix = "https://127.0.0.1:";
    ASSERT_EQ(0u, m_base.find(prefix)) << m_base;
    const std::string port = m_base.substr(prefix.size());
    // The port must be all digits with no leading zero, so "0" and "080" both fail.
    EXPECT_TRUE(!port.empty() && port.find_first_not_of("0123456789") == std::string::npos && port[0] != '0') << m_base;
    EXPECT_EQ(m_base + "/log", m_logBase);
    EXPECT_EQ(m_state + "/ca.pem", m_caFile);
    EXPECT_NE(std::string::npos, ReadTextFile(m_caFile).find("-----BEGIN CERTIFICATE-----"));
    // Only the CA's certificate is on disk: no private key anywhere in the state.
    EXPECT_EQ(std::string::npos, ReadTextFile(m_caFile).find("PRIVATE KEY"));

    const std::string settings = m_run->Value("Launcher settings");
    ASSERT_EQ(m_state + "/settings.ini", settings);
    EXPECT_EQ(m_base, Setting(settings, kServiceBaseSetting));
    EXPECT_EQ(m_logBase, Setting(settings, kEventLogBaseSetting));
    EXPECT_EQ(m_caFile, Setting(settings, kCaFileSetting));
    // The settings file holds the signing secret and must be readable and writable by its owner
    // alone.
    struct stat info {};
    ASSERT_EQ(0, stat(settings.c_str(), &info));
    EXPECT_EQ(0600u, info.st_mode & 0777);
    // The package's game is the demo game, with its window.
    const std::string game = ReadTextFile(TestBinaryDir() + "/fakegame");
    ASSERT_FALSE(game.empty());
    EXPECT_TRUE(game == ReadTextFile(m_state + "/game-1.0.0/QARTEX.exe"));
}

TEST_F(DemoServicesTest, AnswersTheCloudConfigurationWithAValidConfiguration)
{
    const std::string requestId = "5F3C2A1B0E9D8C7B6A5F4E3D2C1B0A99";
    // The query comes from the Launcher's own builder, and the request is a GET with that query.
    const std::string query = BuildCloudQuery(CloudQueryValues(requestId, "device-udid2", "10"));
    const HttpsAnswer answer = HttpsFetch(m_base + kCloudConfigPath + "?" + query, m_caFile);
    ASSERT_EQ(CURLE_OK, answer.transfer);
    EXPECT_EQ(200, answer.status);

    // Read as the Launcher reads it.
    Json::Value dataMap;
    // dataMap receives the configuration's values, each then read with the Launcher's own helpers.
    ASSERT_TRUE(ParseCloudAnswer(answer.body, dataMap)) << answer.body;
    ASSERT_TRUE(dataMap[SilentNetTrySwitchKey()].isString());
    int silent = -1;
    EXPECT_TRUE(ReadLeadingInt(dataMap[SilentNetTrySwitchKey()].asString(), silent));
    EXPECT_EQ(0, silent);
    ASSERT_TRUE(dataMap[VcRedistKey()].isString());
    CVcRedistValues redist;
    ASSERT_TRUE(ParseVcRedist(dataMap[VcRedistKey()].asString(), redist));
    EXPECT_EQ(0, redist.switchValue);
    EXPECT_GT(redist.version1, 0);
    EXPECT_EQ("0", dataMap["game_log_switch"].asString());
    EXPECT_EQ("0", dataMap["game_log_path"].asString());

    // Each configuration request gives one line naming the game and the request id sent above.
    EXPECT_TRUE(m_run->WaitForLine("cloud configuration asked: game 19503, request " + requestId));
}

TEST_F(DemoServicesTest, CollectsAnEventRecordAndTellsItsEventIdOnOneLine)
{
    const std::string body = BuildLogDataJson(
        Record("launcher_mainInterface.start_launcher.begin_play", "A1B2C3D4E5F60718293A4B5C6D7E8F90", "{\"cost\":3}"));
    // V-Sign carries the SHA-256 of the exact body bytes in Base64.
    const HttpsAnswer answer = PostRecord(m_logBase, m_caFile, body, Sha256Base64(body));
    ASSERT_EQ(CURLE_OK, answer.transfer);
    EXPECT_EQ(200, answer.status) << answer.body;
    ASSERT_TRUE(m_run->WaitForLine("received event "));
    // One received line naming event id, log id and extensions, in that order.
    EXPECT_EQ(std::vector<std::string>{"received event launcher_mainInterface.start_launcher.begin_play log_id "
                                       "A1B2C3D4E5F60718293A4B5C6D7E8F90 extensions {\"cost\":3}"},
              m_run->LinesStarting("received event "));
}

TEST_F(DemoServicesTest, IsReachedOnlyByClientsThatTrustItsCaUnderItsOwnNames)
{
    // Without the services' CA the transfer fails verification.
    EXPECT_EQ(CURLE_PEER_FAILED_VERIFICATION, HttpsFetch(m_base + kCloudConfigPath, "").transfer);
    // Its CA, but a host name that the certificate does not carry.
    const std::string port = m_base.substr(m_base.rfind(':') + 1);
    const std::string connectTo = "demo.invalid:" + port + ":127.0.0.1:" + port;
    curl_slist* mapping = curl_slist_append(nullptr, connectTo.c_str());
    CURL* probe = curl_easy_init();
    ASSERT_NE(nullptr, probe);
    curl_easy_setopt(probe, CURLOPT_URL, ("https://demo.invalid:" + port + kCloudConfigPath).c_str());
    curl_easy_setopt(probe, CURLOPT_CAINFO, m_caFile.c_str());
    curl_easy_setopt(probe, CURLOPT_CONNECT_TO, mapping);
    curl_easy_setopt(probe, CURLOPT_NOBODY, 1L);
    curl_easy_setopt(probe, CURLOPT_TIMEOUT, 30L);
    // The right CA with a name the certificate lacks still fails verification.
    EXPECT_EQ(CURLE_PEER_FAILED_VERIFICATION, curl_easy_perform(probe));
    // The handle is cleaned up before the list it refers to is freed.
    curl_easy_cleanup(probe);
    curl_slist_free_all(mapping);
    // localhost is one of its names.
    const HttpsAnswer local = HttpsFetch("https://localhost:" + port + kCloudConfigPath, m_caFile);
    EXPECT_EQ(CURLE_OK, local.transfer);
    EXPECT_EQ(200, local.status);
}

// One refused-record case: its name for messages, the body, the V-Sign value to send and the end
// of the expected refusal line.
struct CBadRecord {
    const char* name;
    std::string body;
    std::string signature; // "sign" for the body's own
    const char* refusal;
};

TEST_F(DemoServicesTest, RefusesRecordsThatTheEventLogServiceWouldNotTake)
{
    const std::string good = BuildLogDataJson(Record("launcher_mainInterface.x.show", "L1", ""));
    // Five cases have valid signatures and fail on their body; two fail on the signature. Two body
    // cases share a refusal text.
    const std::vector<CBadRecord> cases = {
        {"signature of another body", good, Sha256Base64(good + " "), "the V-Sign header does not match the body"},
        {"no signature", good, "", "the V-Sign header is missing"},
        {"no JSON", "{\"logs\":[", "sign", "the body is no JSON"},
        {"empty logs", "{\"logs\":[]}", "sign", "the body has no \"logs\" array with an entry"},
        {"logs no array", "{\"logs\":{}}", "sign", "the body has no \"logs\" array with an entry"},
        {"entry without event id", "{\"logs\":[{\"kvs\":{\"page_name\":\"p\"}}]}", "sign",
         "an entry of \"logs\" has no kvs.event_id"},
        {"event id no text", "{\"logs\":[{\"kvs\":{\"event_id\":7}}]}", "sign",
         "an entry of \"logs\" has no kvs.event_id"},
    };
    for (const CBadRecord& c : cases) {
        // "sign" is replaced with the body's own SHA-256, so these cases fail on their body and
        // not on their signature.
        const std::string signature = c.signature == "sign" ? Sha256Base64(c.body) : c.signature;
        const HttpsAnswer answer = PostRecord(m_logBase, m_caFile, c.body, signature);
        ASSERT_EQ(CURLE_OK, answer.transfer) << c.name;
        EXPECT_EQ(400, answer.status) << c.name;
        EXPECT_TRUE(m_run->WaitForLine(std::string("refused an event record: ") + c.refusal)) << c.name;
    }
    // One refusal line per case and no received event: refused records are not collected.
    EXPECT_EQ(cases.size(), m_run->LinesStarting("refused an event record: ").size());
    EXPECT_TRUE(m_run->LinesStarting("received event ").empty());
}

TEST_F(DemoServicesTest, AnEventIdWithLineBreaksStaysOnItsOwnLine)
{
    // The event id holds a newline. The services print the break as '?', so the forged text does
    // not begin a line of its own, and one received line is found.
    const std::string body = BuildLogDataJson(Record("forged\nevent launcher_mainInterface.fake.show", "L2", ""));
    const HttpsAnswer answer = PostRecord(m_logBase, m_caFile, body, Sha256Base64(body));
    ASSERT_EQ(CURLE_OK, answer.transfer);
    EXPECT_EQ(200, answer.status);
    ASSERT_TRUE(m_run->WaitForLine("received event "));
    EXPECT_EQ(std::vector<std::string>{"received event forged?event launcher_mainInterface.fake.show log_id L2"},
              m_run->LinesStarting("received event "));
}

TEST_F(DemoServicesTest, StillAnswersTheVersionCheckAndServesThePackageInRanges)
{
    // The secret read back from the settings is 32 lower-case hex digits.
    const std::string secret = Setting(m_run->Value("Launcher settings"), "request_sign_secret");
    ASSERT_EQ(32u, secret.size());
    EXPECT_EQ(std::string::npos, secret.find_first_not_of("0123456789abcdef"));
    // Form fields and sign are built as a Launcher builds them, with the secret from the settings.
    const std::string form = SignedForm("0fabf4db4fc9e28984e52b5d08b5f9df", "1.7.3.0", "1797422400", secret);
    const HttpsAnswer answer = HttpsFetch(m_base + "/sdk/pc/config/pkgVerCheck", m_caFile, &form,
                                          {"Content-Type: application/x-www-form-urlencoded"});
    ASSERT_EQ(CURLE_OK, answer.transfer);
    ASSERT_EQ(200, answer.status);
    GameInfo info;
    bool hasCode = false, dataEmpty = true;
    std::string message;
    Json::Value root;
    ASSERT_TRUE(ParseGameInfo(answer.body, &info, &hasCode, &message, &root, &dataEmpty)) << answer.body;
    EXPECT_FALSE(dataEmpty);
    EXPECT_EQ("1.0.0", info.game_version);
    EXPECT_EQ(m_base + "/packages/QARTEX_1.0.0.7z", info.package_url);
    EXPECT_EQ(m_base + "/backup/packages/QARTEX_1.0.0.7z", info.package_url_backup);

    const std::string package = ReadTextFile(m_state + "/packages/QARTEX_1.0.0.7z");
    ASSERT_GT(package.size(), 200u);
    EXPECT_EQ(std::to_string(package.size()), info.package_size);
    std::string md5;
    md5 = OwnMd5Hex(package);
    EXPECT_EQ(md5, info.package_md5);
    // bytes=100-199 is inclusive: 100 bytes from offset 100.
    const HttpsAnswer range = HttpsFetch(info.package_url, m_caFile, nullptr, {"Range: bytes=100-199"});
    ASSERT_EQ(CURLE_OK, range.transfer);
    EXPECT_EQ(206, range.status);
    EXPECT_EQ(package.substr(100, 100), range.body);
    // bytes=-50 is the last 50 bytes of the package.
    const HttpsAnswer backupRange = HttpsFetch(info.package_url_backup, m_caFile, nullptr, {"Range: bytes=-50"});
    ASSERT_EQ(CURLE_OK, backupRange.transfer);
    EXPECT_EQ(206, backupRange.status);
    EXPECT_EQ(package.substr(package.size() - 50), backupRange.body);
    // A HEAD request to the backup address reports the package's full size.
    EXPECT_EQ(std::to_string(package.size()), HeadLength(info.package_url_backup, m_caFile));
}

TEST_F(DemoServicesTest, OffersOnePatchMadeLikeThePackageAtBothAddresses)
{
    const std::string secret = Setting(m_run->Value("Launcher settings"), "request_sign_secret");
    const std::string form = SignedForm("key", "1.7.3.0", "1797422400", secret);
    const HttpsAnswer answer = HttpsFetch(m_base + "/sdk/pc/config/pkgVerCheck", m_caFile, &form);
    GameInfo info;
    bool hasCode = false, dataEmpty = true;
    std::string message;
    Json::Value root;
    ASSERT_TRUE(ParseGameInfo(answer.body, &info, &hasCode, &message, &root, &dataEmpty)) << answer.body;
    // One patch from 0.9.0, built like the package as a 7z archive.
    ASSERT_EQ(1u, info.diff_packages.size());
    const DiffPackageInfo& patch = info.diff_packages[0];
    EXPECT_EQ("0.9.0", patch.diff_version);
    const std::string name = "QARTEX_0.9.0_1.0.0_sdk_diff.7z";
    EXPECT_EQ(m_base + "/packages/" + name, patch.diff_package_url);
    EXPECT_EQ(m_base + "/backup/packages/" + name, patch.diff_package_url_backup);
    const std::string bytes = ReadTextFile(m_state + "/packages/" + name);
    ASSERT_GT(bytes.size(), 32u);
    EXPECT_EQ(std::string("7z\xBC\xAF\x27\x1C", 6), bytes.substr(0, 6)); // a 7z archive
    EXPECT_EQ(std::to_string(bytes.size()), patch.diff_package_size);
    // The uncompressed size is text. stoll throws on text that is not a number, which fails the
    // test.
    EXPECT_GT(std::stoll(patch.diff_package_uncompress_size), 0);
    std::string md5;
    md5 = OwnMd5Hex(bytes);
    EXPECT_EQ(md5, patch.diff_package_md5);
    EXPECT_EQ(std::to_string(bytes.size()), HeadLength(patch.diff_package_url, m_caFile));
    const HttpsAnswer tail = HttpsFetch(patch.diff_package_url_backup, m_caFile, nullptr, {"Range: bytes=10-"});
    EXPECT_EQ(206, tail.status);
    EXPECT_EQ(bytes.substr(10), tail.body);
}

TEST_F(DemoServicesTest, RefusesVersionChecksWhoseSignIsWrong)
{
    const std::string secret = Setting(m_run->Value("Launcher settings"), "request_sign_secret");
    std::string otherSecret = secret;
    // The first digit becomes 'a', or 'b' when it is already 'a', so the secret always differs.
    otherSecret[0] = otherSecret[0] == 'a' ? 'b' : 'a';
    std::string tampered = SignedForm("key", "1.7.3.0", "1797422400", secret);
    // The timestamp is changed after signing, so the sign no longer matches the form.
    tampered.replace(tampered.find("1797422400"), 10, "1797422401");
    const std::string forms[] = {
        "game_id=19503",                                         // no sign at all
        SignedForm("key", "1.7.3.0", "1797422400", otherSecret), // another secret
        tampered,                                                // a field changed after signing
    };
    for (const std::string& form : forms) {
        SCOPED_TRACE(form);
        const HttpsAnswer answer = HttpsFetch(m_base + "/sdk/pc/config/pkgVerCheck", m_caFile, &form);
        ASSERT_EQ(CURLE_OK, answer.transfer);
        // A refusal still answers HTTP 200; the refusal is carried in the body.
        EXPECT_EQ(200, answer.status);
        GameInfo info;
        bool hasCode = false, dataEmpty = false;
        std::string message;
        Json::Value root;
        // The body's code 401 makes ParseGameInfo fail with hasCode set and leave the game version
        // empty.
        EXPECT_FALSE(ParseGameInfo(answer.body, &info, &hasCode, &message, &root, &dataEmpty));
        EXPECT_TRUE(hasCode);
        EXPECT_EQ(401, root["code"].asInt());
        EXPECT_TRUE(info.game_version.empty());
    }
    // The unsigned form gives the no-key line; the other two give the sign-mismatch line.
    EXPECT_TRUE(m_run->WaitForLine("refused a version check: the form has no downloader_key"));
    EXPECT_TRUE(m_run->WaitForLine("refused a version check: the sign does not match the form"));
}

// Feeds cairo's PNG stream reader from a string; closure points to the string and a read offset. A
// read past the end returns a read error without copying, and each read moves the offset on by
// length.
cairo_status_t ReadFromString(void* closure, unsigned char* data, unsigned int length)
{
    auto* rest = static_cast<std::pair<const std::string*, size_t>*>(closure);
    if (rest->second + length > rest->first->size()) return CAIRO_STATUS_READ_ERROR;
    std::memcpy(data, rest->first->data() + rest->second, length);
    rest->second += length;
    return CAIRO_STATUS_SUCCESS;
}

// Whether two PNGs show the same picture: the same size and the same pixels.
bool SamePixels(const std::string& first, const std::string& second)
{
    // Both surfaces are created even when the first fails, so both are destroyed at the end.
    cairo_surface_t* surfaces[2] = {};
    const std::string* pngs[2] = {&first, &second};
    for (int i = 0; i < 2; ++i) {
        std::pair<const std::string*, size_t> rest(pngs[i], 0);
        surfaces[i] = cairo_image_surface_create_from_png_stream(ReadFromString, &rest);
    }
    bool same = true;
    // A surface in an error state makes the pictures differ, and width and height stay 0, so no
    // rows are read.
    for (cairo_surface_t* surface : surfaces) same = same && cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS;
    const int width = same ? cairo_image_surface_get_width(surfaces[0]) : 0;
    const int height = same ? cairo_image_surface_get_height(surfaces[0]) : 0;
    // Sizes and pixel formats must match before any rows are compared.
    same = same && width == cairo_image_surface_get_width(surfaces[1]) &&
           height == cairo_image_surface_get_height(surfaces[1]) &&
           cairo_image_surface_get_format(surfaces[0]) == cairo_image_surface_get_format(surfaces[1]);
    for (int y = 0; same && y < height; ++y) {
        const unsigned char* rows[2];
        for (int i = 0; i < 2; ++i)
            rows[i] = cairo_image_surface_get_data(surfaces[i]) + y * cairo_image_surface_get_stride(surfaces[i]);
        // Rows are compared over width*4 bytes rather than the stride, so padding at the end of a
        // row is ignored; this counts four bytes per pixel.
        same = std::memcmp(rows[0], rows[1], static_cast<size_t>(width) * 4) == 0;
    }
    for (cairo_surface_t* surface : surfaces) cairo_surface_destroy(surface);
    return same;
}

// The launcher-information form as a Launcher signs it with secret.
std::string SignedInfoForm(const std::string& key, const std::string& lang, const std::string& secret)
{
    std::string sign;
    // Same scheme as SignedForm, but over key, game id, language and the fixed timestamp
    // 1797422400.
    sign = OwnMd5Hex(OwnPercentEncode(key + "19503" + lang + "1797422400") + secret);
    return "downloader_key=" + key + "&game_id=19503&lang=" + lang + "&timestamp=1797422400&sign=" + sign;
}

// The records of a launcher-information answer as the Launcher reads them.
struct CInfoRecords {
    // Fills the members from the answer. After a refusal, message is expected to hold the
    // services' text.
    bool Parse(const std::string& body)
    {
        return ParseNewsConfig(body, &banners, &tabs, &more, &app, &toolbars, &backgroundUrl, &pay, &backgroundMd5,
                               &message);
    }
    std::vector<BannerInfo> banners;
    std::vector<NewsTabInfo> tabs;
    AnnLinkInfo more;
    DownloadAppInfo app;
    std::vector<ToolbarItemInfo> toolbars;
    std::string backgroundUrl, backgroundMd5, message;
    WebPayInfo pay;
};

// Every picture the launcher information names is served as a PNG with the answer's MD5.
TEST_F(DemoServicesTest, AnswersTheLauncherInformationWithItsPictures)
{
    const std::string secret = Setting(m_run->Value("Launcher settings"), "request_sign_secret");
    // The key contains a space, a slash and UTF-8 bytes and is sent unencoded in the form, yet the
    // sign must still match.
    const std::string form = SignedInfoForm("k y/\xC3\xBC", "cn", secret);
    const HttpsAnswer answer = HttpsFetch(m_base + "/sdk/pc/launcher/info", m_caFile, &form,
                                          {"Content-Type: application/x-www-form-urlencoded"});
    ASSERT_EQ(CURLE_OK, answer.transfer);
    ASSERT_EQ(200, answer.status);
    CInfoRecords info;
    ASSERT_TRUE(info.Parse(answer.body)) << answer.body;
    const auto& banners = info.banners;
    const auto& tabs = info.tabs;
    const auto& toolbars = info.toolbars;
    EXPECT_EQ(3u, banners.size());
    ASSERT_EQ(2u, tabs.size());
    EXPECT_FALSE(tabs[0].details.empty());
    EXPECT_FALSE(info.more.href.empty());
    EXPECT_TRUE(info.app.enable);
    ASSERT_EQ(2u, toolbars.size());

    // Each entry pairs a picture's address with the MD5 that the answer gives for it.
    std::vector<std::pair<std::string, std::string>> pictures = {{info.backgroundUrl, info.backgroundMd5}};
    for (const BannerInfo& b : banners) pictures.emplace_back(b.img_url, b.md5);
    for (const ToolbarItemInfo& t : toolbars) {
        pictures.emplace_back(t.icon, t.icon_md5);
        pictures.emplace_back(t.icon_hover, t.icon_hover_md5);
        // Only menus of type kOther add a picture here; with the counts above, that is the one QR
        // code.
        for (const ToolbarMenuInfo& m : t.menus)
            if (m.type == ToolbarMenuInfo::kOther) pictures.emplace_back(m.url, m.md5);
    }
    pictures.emplace_back(info.pay.imgUrl, info.pay.md5);
    EXPECT_FALSE(info.pay.href.empty());
    // the background, three banners, two icons with their hover icons, a QR code, the payment picture
    EXPECT_EQ(10u, pictures.size());
    std::string qrCode;
    for (const auto& picture : pictures) {
        SCOPED_TRACE(picture.first);
        // Each picture is served below the services' own base.
        EXPECT_EQ(0u, picture.first.rfind(m_base + "/", 0));
        const HttpsAnswer png = HttpsFetch(picture.first, m_caFile);
        ASSERT_EQ(CURLE_OK, png.transfer);
        EXPECT_EQ(200, png.status);
        // Every body starts with the PNG signature.
        EXPECT_EQ(0u, png.body.rfind("\x89PNG\r\n\x1a\n", 0));
        std::string md5;
        md5 = OwnMd5Hex(png.body);
        EXPECT_EQ(picture.second, md5);
        // Each picture but the QR code is its vector source as rsvg-convert draws it.
        const std::string name = picture.first.substr(picture.first.rfind('/') + 1);
        if (name == "qr_code.png") {
            qrCode = png.body;
            continue;
        }
        // Cutting ".png" off the served name gives the SVG source's name in DEMO_ART_DIR, for
        // example x.png from x.svg.
        const std::string source = std::string(DEMO_ART_DIR) + "/" + name.substr(0, name.size() - 4) + ".svg";
        const std::string rendered = m_box.Root() + "/" + name;
        // The source is rendered into the sandbox, and pixels rather than bytes are compared,
        // since two PNG encoders can store the same picture in different bytes.
        const CChildResult render = RunChild({"/usr/bin/rsvg-convert", "--format=png", "--output=" + rendered, source});
        ASSERT_EQ(0, render.exitCode) << source << ": " << render.err;
        EXPECT_TRUE(SamePixels(png.body, ReadTextFile(rendered))) << source;
    }
    // The QR code holds the mobile guide's address, as a phone's reader finds it.
    const std::string qrFile = m_box.Root() + "/qr_code.png";
    // zbarimg reads the QR code from a file; with --raw it prints only the decoded text and a
    // newline.
    std::ofstream(qrFile, std::ios::binary) << qrCode;
    const CChildResult scan = RunChild({"/usr/bin/zbarimg", "--quiet", "--raw", qrFile});
    ASSERT_EQ(0, scan.exitCode) << scan.err;
    EXPECT_EQ(info.app.href + "\n", scan.out);
    EXPECT_EQ(m_base + "/launcher-info/page/mobile", info.app.href);
    // A picture name that does not exist answers 404.
    EXPECT_EQ(404, HttpsFetch(m_base + "/launcher-info/img/none.png", m_caFile).status);
    EXPECT_TRUE(m_run->WaitForLine("launcher information answered"));
}

TEST_F(DemoServicesTest, RefusesLauncherInformationWhoseSignIsWrong)
{
    const std::string secret = Setting(m_run->Value("Launcher settings"), "request_sign_secret");
    std::string tampered = SignedInfoForm("key", "en", secret);
    // "lang=en" is 7 characters; changing it to ko after signing breaks the sign.
    tampered.replace(tampered.find("lang=en"), 7, "lang=ko");
    // No sign at all, a secret with an extra '0', and a language changed after signing.
    const std::string forms[] = {"game_id=19503&lang=en", SignedInfoForm("key", "en", secret + "0"), tampered};
    for (const std::string& form : forms) {
        SCOPED_TRACE(form);
        const HttpsAnswer answer = HttpsFetch(m_base + "/sdk/pc/launcher/info", m_caFile, &form);
        ASSERT_EQ(CURLE_OK, answer.transfer);
        CInfoRecords info;
        EXPECT_FALSE(info.Parse(answer.body));
        EXPECT_FALSE(info.message.empty());
    }
    EXPECT_TRUE(m_run->WaitForLine("refused a launcher-information request: the form has no downloader_key"));
    EXPECT_TRUE(m_run->WaitForLine("refused a launcher-information request: the sign does not match the form"));
}

// Settings the services make carry a key for the Launcher's unpack records, so that the demo
// writes them; a restart keeps it, so the records of the first run stay readable.
TEST(DemoServicesRestartTest, GivesTheLauncherAnAesKeyAndKeepsIt)
{
    CSandbox box;
    const std::string state = box.Root() + "/demo";
    const std::string settings = state + "/settings.ini";
    std::string key;
    // Two runs over the same state folder; the key read in the first run must be the one the
    // second run finds.
    for (int run = 0; run < 2; ++run) {
        CDemoServicesRun services(state, {"--size-mb", "1"});
        ASSERT_TRUE(services.WaitUntilReady()) << ::testing::PrintToString(services.Lines());
        if (run == 0) key = Setting(settings, "aes_key");
        EXPECT_EQ(key, Setting(settings, "aes_key"));
        // One aes_key line after each run: a restart does not add a second one.
        EXPECT_EQ(1, CountLinesStarting(ReadTextFile(settings), "aes_key="));
        EXPECT_EQ(0, services.Stop(SIGINT));
    }
    EXPECT_EQ(16u, key.size());
}

TEST(DemoServicesRestartTest, KeepsTheUsersOtherSettingsAndListensOnTheGivenPort)
{
    CSandbox box;
    const std::string state = box.Root() + "/demo";
    ASSERT_EQ(0, mkdir(state.c_str(), 0755));
    const std::string settings = state + "/settings.ini";
    // The user's own file has a note, an aes_key and three addresses, one written with spaces
    // before the key and around '='.
    std::ofstream(settings) << "# my own settings\n"
                               "aes_key=Us3r-0wn-K3y-123\n"
                               "service_base=https://elsewhere.example\n"
                               "  cloud_config_address = https://elsewhere.example/config\n"
                               "nettry_config_address=https://elsewhere.example/nettry\n";
    // 0644 lets the test check that the services narrow the mode to 0600.
    chmod(settings.c_str(), 0644);

    std::string port, secret;
    {
        // The first run lives in its own block, so it has ended before the second one listens on
        // the same port.
        CDemoServicesRun first(state, {"--size-mb", "1"});
        ASSERT_TRUE(first.WaitUntilReady()) << ::testing::PrintToString(first.Lines());
        const std::string base = first.Value("service base");
        // The port is the text after the last ':' of the service base.
        port = base.substr(base.rfind(':') + 1);
        secret = Setting(settings, "request_sign_secret");
        EXPECT_EQ(0, first.Stop(SIGINT));
        // SIGINT stops the run with exit status 0 and one "stopped by SIGINT" line.
        EXPECT_EQ(1u, first.LinesStarting("stopped by SIGINT").size());
    }
    CDemoServicesRun second(state, {"--size-mb", "1", "--port", port});
    ASSERT_TRUE(second.WaitUntilReady()) << ::testing::PrintToString(second.Lines());
    EXPECT_EQ("https://127.0.0.1:" + port, second.Value("service base"));
    const HttpsAnswer answer = HttpsFetch(second.Value("service base") + kCloudConfigPath, second.Value("CA bundle"));
    EXPECT_EQ(CURLE_OK, answer.transfer);
    EXPECT_EQ(200, answer.status);

    const std::string text = ReadTextFile(settings);
    // The user's note and key stay at the very start of the file, unchanged.
    EXPECT_EQ(0u, text.find("# my own settings\naes_key=Us3r-0wn-K3y-123\n")) << text;
    EXPECT_EQ("Us3r-0wn-K3y-123", Setting(settings, "aes_key"));
    EXPECT_EQ("https://elsewhere.example/nettry", Setting(settings, "nettry_config_address"));
    // The address of an endpoint served here follows the service base again.
    EXPECT_EQ("(unset)", Setting(settings, "cloud_config_address"));
    EXPECT_EQ("https://127.0.0.1:" + port, Setting(settings, kServiceBaseSetting));
    // Two runs wrote the file; each of its keys and its note are there once.
    EXPECT_EQ(1, CountLinesStarting(text, "service_base="));
    EXPECT_EQ(1, CountLinesStarting(text, "event_log_base="));
    EXPECT_EQ(1, CountLinesStarting(text, "ca_file="));
    EXPECT_EQ(1, CountLinesStarting(text, "request_sign_secret="));
    // The services' note appears once, although two runs wrote the file.
    EXPECT_EQ(1, CountLinesStarting(text, "# demo-services:"));
    // The signing secret stays, so a Launcher that read it signs right after the restart.
    EXPECT_EQ(32u, secret.size());
    EXPECT_EQ(secret, Setting(settings, "request_sign_secret"));
    struct stat info {};
    ASSERT_EQ(0, stat(settings.c_str(), &info));
    // The mode is narrowed to 0600 from the user's 0644.
    EXPECT_EQ(0600u, info.st_mode & 0777);
    EXPECT_EQ(0, second.Stop(SIGTERM));
}

TEST(DemoServicesOptionsTest, HelpListsTheOptions)
{
    const CChildResult run = RunChild({DemoServicesProgram(), "--help"});
    EXPECT_EQ(0, run.exitCode);
    for (const char* option : {"--dir", "--port", "--size-mb", "--help", "SIGTERM"})
        EXPECT_NE(std::string::npos, run.out.find(option)) << option;
}

TEST(DemoServicesOptionsTest, RefusesBadOptionsWithTheirUsage)
{
    // A port above 65535, a negative port, a port with letters, a zero size, an unknown option and
    // --dir without its value.
    const std::vector<std::vector<std::string>> cases = {
        {"--port", "65536"}, {"--port", "-1"}, {"--port", "80x"}, {"--size-mb", "0"}, {"--bogus"}, {"--dir"},
    };
    for (const std::vector<std::string>& args : cases) {
        std::vector<std::string> argv = {DemoServicesProgram()};
        argv.insert(argv.end(), args.begin(), args.end());
        const CChildResult run = RunChild(argv);
        // args.front() is the option itself, which the error message must repeat along with the
        // usage.
        EXPECT_EQ(2, run.exitCode) << args.front();
        EXPECT_NE(std::string::npos, run.err.find("demo-services: bad option " + args.front())) << run.err;
        EXPECT_NE(std::string::npos, run.err.find("usage: demo-services")) << run.err;
    }
}

TEST(DemoServicesOptionsTest, NamesThePortItCannotListenOn)
{
    // Binding to port 0 on loopback lets the system pick a free port; listening keeps that port
    // taken.
    const int taken = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(taken, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(0, bind(taken, reinterpret_cast<sockaddr*>(&address), sizeof(address)));
    ASSERT_EQ(0, listen(taken, 1));
    socklen_t length = sizeof(address);
    // getsockname reads back the port the system chose.
    getsockname(taken, reinterpret_cast<sockaddr*>(&address), &length);
    const std::string port = std::to_string(ntohs(address.sin_port));

    CSandbox box;
    const CChildResult run = RunChild(
        {DemoServicesProgram(), "--dir", box.Root() + "/demo", "--size-mb", "1", "--port", port}, {}, "", 120000);
    // The socket is closed only after the run has ended, so the port stays taken throughout.
    close(taken);
    EXPECT_EQ(1, run.exitCode);
    EXPECT_NE(std::string::npos, run.err.find("cannot listen on 127.0.0.1:" + port)) << run.err;
}

TEST(DemoServicesOptionsTest, RefusesAStateFolderThatIsAFile)
{
    CSandbox box;
    const std::string file = box.Root() + "/not-a-folder";
    std::ofstream(file) << "x";
    // A plain file given as the state folder makes the program exit with 1 and name that path.
    const CChildResult run = RunChild({DemoServicesProgram(), "--dir", file});
    EXPECT_EQ(1, run.exitCode);
    EXPECT_NE(std::string::npos, run.err.find("cannot use the folder " + file)) << run.err;
}
