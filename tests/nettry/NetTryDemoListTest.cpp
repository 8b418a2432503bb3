#ifdef NETTRY_TEST_DEMO_SERVICES
#include <gtest/gtest.h>

#include "CNetTryHelp.h"
#include "CProgramSettings.h"
#include "DemoNetTry.h"
#include "NetTryTestKit.h"
#include "statics/StartupStatics.h"

namespace {

// The demo services' probe list is what the service sends: the helper reads it under the
// demo's pass phrase, and every target is on the demo's own host and port.
TEST(NetTryDemoListTest, HelperReadsTheDemoListUnderTheDemoPassPhrase)
{
    CNetTryEventRecorder events;
    CProgramSettings::Instance().Set(kNetTryPassPhraseSetting, kDemoNetTryPassPhrase);
    CNetTryHelp help;
    const std::string plain =
        help.AesEcbDecrypt(BuildDemoNetTryCipher("19503", "https://127.0.0.1:4443", kDemoNetTryPassPhrase));
    Json::Value configs;
    bool switchOn = false;
    ASSERT_TRUE(help.ParserNettryData(plain, configs, switchOn));
    EXPECT_TRUE(switchOn);
    help.SetupNetTryConfig("19503", configs);
    const std::vector<FNetTryTarget> targets = help.GetTargets();
    ASSERT_EQ(3u, targets.size());
    EXPECT_EQ("https://127.0.0.1:4443/nettry/probe", targets[0].address);
    EXPECT_EQ(1, targets[0].protocol);
    EXPECT_EQ("127.0.0.1:4443", targets[1].address);
    EXPECT_EQ(2, targets[1].protocol);
    EXPECT_EQ("https://127.0.0.1:4443/nettry/NetTryDown.bin", targets[2].address);
    EXPECT_EQ(6, targets[2].protocol);
    help.SetupNetTryConfig("14631", configs);
    EXPECT_TRUE(help.GetTargets().empty());
}

} // namespace
#endif
