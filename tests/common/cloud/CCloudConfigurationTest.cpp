/*
 * Tests that RunCallback on the CCloudConfiguration singleton starts the network-check
 * configuration request through the starter installed with SetNetTryConfigStarter.
 */
#include "cloud/CCloudConfiguration.h"
#include <gtest/gtest.h>
#include <string>
#include <utility>
#include <vector>

TEST(CCloudConfigurationTest, CallbackStartsTheNetTryConfigurationRequest)
{
    std::vector<std::pair<std::string, std::string>> started;
    SetNetTryConfigStarter([&](std::string address, std::string gameId) { started.emplace_back(address, gameId); });
    CCloudConfiguration* config = CCloudConfiguration::GetInstance();
    EXPECT_EQ(config, CCloudConfiguration::GetInstance());
    config->RunCallback(); // none installed yet
    EXPECT_TRUE(started.empty());
    int window = 0;
    config->SetCallback(&window);
    // Only this call, made with a callback set and the recording starter installed, reaches the
    // starter; after the starter is cleared, RunCallback records nothing.
    config->RunCallback();
    SetNetTryConfigStarter(nullptr);
    config->RunCallback();
    ASSERT_EQ(1u, started.size());
    // The address is built at compile time from the LAUNCHER_SERVICE_HOST_TEXT macro.
    EXPECT_EQ("https://" LAUNCHER_SERVICE_HOST_TEXT "/support/netcheck/config/safe", started[0].first);
    EXPECT_EQ("19503", started[0].second);
}
