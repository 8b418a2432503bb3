/*
 * Checks the start step that removes a game's advertising values from the registry and then
 * reports. Each run calls RemoveAdParams once in a sandbox registry while standard error is
 * captured. The test then reads both the returned codes and the log lines the step wrote. The
 * first run removes the values, so the second run's outcome depends on the order of the two runs.
 */
#include "AdParamStep.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Sandbox.h"
#include "registry/CRegistry.h"

namespace {

const std::wstring kAdKey = L"SOFTWARE\\Yonder_VexaGameADInfo";

// The log lines a run wrote (the logger writes each line to the standard error too).
std::vector<std::string> LinesWith(const std::string& output, const std::string& text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < output.size()) {
        size_t end = output.find('\n', start);
        if (end == std::string::npos) end = output.size();
        const std::string line = output.substr(start, end - start);
        // Keeps only the message after the logger's "] : " separator, so "[time ...] : text"
        // becomes "text". A last line without a newline is still read, because end then falls back
        // to the output size.
        if (line.find(text) != std::string::npos) lines.push_back(line.substr(line.find("] : ") + 4));
        start = end + 1;
    }
    return lines;
}

AdParamOutcome RunStep(std::string& output)
{
    // Capture has to begin before the step so every line it logs lands in output; output is
    // overwritten on each run, not appended to.
    testing::internal::CaptureStderr();
    const AdParamOutcome outcome = RemoveAdParams(L"UDID-OF-THIS-DEVICE");
    output = testing::internal::GetCapturedStderr();
    return outcome;
}

bool HasValue(const std::wstring& name)
{
    std::wstring value;
    return CRegistry().ReadString(kAdKey, name, value) == ERROR_SUCCESS;
}

} // namespace

TEST(AdValue, BothValuesGoAtTheFirstStartAndTheSecondFindsNeither)
{
    CSandbox box;
    ASSERT_EQ(ERROR_SUCCESS, CRegistry().WriteString(kAdKey, L"19503", L"ad=summer"));
    ASSERT_EQ(ERROR_SUCCESS, CRegistry().WriteString(kAdKey, L"19503_ClickId", L"click-42"));
    ASSERT_EQ(ERROR_SUCCESS, CRegistry().WriteString(kAdKey, L"adext_ad_params", L"{}"));

    std::string output;
    AdParamOutcome first = RunStep(output);
    EXPECT_EQ(0, first.valueResult);
    EXPECT_EQ(0, first.clickIdResult);
    EXPECT_FALSE(HasValue(L"19503"));
    EXPECT_FALSE(HasValue(L"19503_ClickId"));
    EXPECT_TRUE(HasValue(L"adext_ad_params")) << "only the two values go";
    EXPECT_EQ((std::vector<std::string>{"删除注册表广告参数 GameID:19503", "删除注册表广告参数 GameID:19503"}),
              LinesWith(output, "删除注册表广告参数"));
    EXPECT_EQ(std::vector<std::string>{"启动器广告参数上报返回： 0"}, LinesWith(output, "上报返回"));

    AdParamOutcome second = RunStep(output);
    // The second run finds neither value and each removal returns 2, yet the report below still
    // returns 0.
    EXPECT_EQ(2, second.valueResult);
    EXPECT_EQ(2, second.clickIdResult);
    const std::string failed = "非广告包删除注册表广告参数失败 ERRORCODE: 2 GameID: 19503";
    EXPECT_EQ((std::vector<std::string>{failed, failed}), LinesWith(output, "删除注册表广告参数"));
    EXPECT_EQ(std::vector<std::string>{"启动器广告参数上报返回： 0"}, LinesWith(output, "上报返回"));
}

TEST(AdValue, WithoutTheKeyBothRemovalsFailWithCode2AndTheStepGoesOn)
{
    CSandbox box;
    std::string output;
    const AdParamOutcome outcome = RunStep(output);
    EXPECT_EQ(2, outcome.valueResult);
    EXPECT_EQ(2, outcome.clickIdResult);
    EXPECT_EQ(0, outcome.reportResult);
    EXPECT_EQ(2u, LinesWith(output, "ERRORCODE: 2 GameID: 19503").size());
    EXPECT_EQ(1u, LinesWith(output, "启动器广告参数上报返回").size());
}
