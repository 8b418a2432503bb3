/*
 * Tests how the launcher turns CProgramSettings values into the service base address, its host,
 * the derived config addresses and the curl transport's CA file. SetUp saves the transport
 * settings and clears the four keys the cases read, and TearDown restores the transport, so a CA
 * file set in one case never reaches the next. Changed settings take effect on derived addresses
 * and the transport only after ApplyLauncherSettings runs, which is why the cases call it after
 * each Set.
 */
#include "CProgramSettings.h"
#include "LauncherSettings.h"
#include "http/CCurlHelper.h"
#include "http/CurlTransport.h"

#include <https/CTestHttpServer.h>

#include <gtest/gtest.h>

using testsupport::CTestHttpServer;

namespace {

// Each case sets the settings it reads and puts the transport back afterwards.
class LauncherSettingsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The transport settings are process-wide, so they are saved here before any case can
        // change them.
        m_saved = GetCurlTransportSettings();
        for (const char* key : {"service_base", "ca_file", "cloud_config_address", "nettry_config_address"})
            CProgramSettings::Instance().Set(key, "");
    }
    void TearDown() override { SetCurlTransportSettings(m_saved); }

    CurlTransportSettings m_saved;
};

} // namespace

TEST_F(LauncherSettingsTest, ServiceBaseDefaultsToTheBuildsHostAndTakesOnlyHttps)
{
    // Each row gives the raw setting, the base address expected back and the host expected back;
    // the host is the part between the scheme and the first slash.
    struct Case {
        const char* setting;
        const char* base;
        const char* host;
    } cases[] = {
        {"", "https://sdk.vexaorvane.com", "sdk.vexaorvane.com"},
        {"https://127.0.0.1:8443", "https://127.0.0.1:8443", "127.0.0.1:8443"},
        {"https://127.0.0.1:8443//", "https://127.0.0.1:8443", "127.0.0.1:8443"},
        {"HTTPS://Services.example:9/api", "HTTPS://Services.example:9/api", "Services.example:9"},
        {"http://127.0.0.1:8080", "https://sdk.vexaorvane.com", "sdk.vexaorvane.com"},
        {"ftp://x", "https://sdk.vexaorvane.com", "sdk.vexaorvane.com"},
        {"https://", "https://sdk.vexaorvane.com", "sdk.vexaorvane.com"},
    };
    for (const Case& c : cases) {
        CProgramSettings::Instance().Set("service_base", c.setting);
        EXPECT_EQ(c.base, GetServiceBaseAddress()) << c.setting;
        EXPECT_EQ(c.host, GetServiceHost()) << c.setting;
    }
}

TEST_F(LauncherSettingsTest, AddressesWithoutTheirOwnSettingFollowTheServiceBase)
{
    CProgramSettings& settings = CProgramSettings::Instance();
    settings.Set("service_base", "https://127.0.0.1:8443/");
    settings.Set("nettry_config_address", "https://diagnosis.example/support/netcheck/config/safe");
    // cloud_config_address was cleared, so it is built from the base with a single slash before
    // its path, while nettry_config_address keeps its own value.
    ApplyLauncherSettings();
    EXPECT_EQ("https://127.0.0.1:8443/sdk-hot-deploy/featureFlag/client/config",
              settings.Get("cloud_config_address", ""));
    EXPECT_EQ("https://diagnosis.example/support/netcheck/config/safe", settings.Get("nettry_config_address", ""));
    EXPECT_EQ("", GetCurlTransportSettings().caFile);
}

// The CA bundle replaces the system's; verification itself stays on.
TEST_F(LauncherSettingsTest, CaBundleIsTrustedInPlaceOfTheSystemsAndVerificationStaysOn)
{
    CTestHttpServer trusted;
    trusted.ServeContent("/ok", "fine");
    trusted.Start();
    // The untrusted and wrong-host servers must still fail once the test CA is trusted, which
    // shows that verification is not turned off.
    CTestHttpServer untrusted({true, CTestHttpServer::Certificate::Untrusted, {}});
    untrusted.ServeContent("/ok", "fine");
    untrusted.Start();
    CTestHttpServer wrongHost({true, CTestHttpServer::Certificate::WrongHost, {}});
    wrongHost.ServeContent("/ok", "fine");
    wrongHost.Start();

    ApplyLauncherSettings(); // the system's bundle does not know the test CA
    std::string body;
    // HttpGet returns 0 on success, so a nonzero result here means the system bundle rejected the
    // test CA.
    EXPECT_NE(0, CCurlHelper().HttpGet(trusted.Url("/ok"), &body));

    CProgramSettings::Instance().Set("ca_file", CTestHttpServer::CaFile());
    ApplyLauncherSettings();
    EXPECT_EQ(CTestHttpServer::CaFile(), GetCurlTransportSettings().caFile);
    body.clear();
    EXPECT_EQ(0, CCurlHelper().HttpGet(trusted.Url("/ok"), &body));
    EXPECT_EQ("fine", body);
    body.clear();
    EXPECT_NE(0, CCurlHelper().HttpGet(untrusted.Url("/ok"), &body));
    EXPECT_NE(0, CCurlHelper().HttpGet(wrongHost.Url("/ok"), &body));
    // Neither failed request wrote to the body, which was cleared before them.
    EXPECT_EQ("", body);
}
