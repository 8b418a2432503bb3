/*
 * Checks two start-time values: the downloader key and the check-start view. The key is the MD5
 * hex of the system UUID followed by the stored downloader_key value, with the UUID read from
 * firmware files the fixture writes into the sandbox. The view takes the install path, the
 * installed version and the launcher folder. It yields the version line, the path shown and the
 * two events posted for them. The view's texts come from the shared language registry, so a test
 * that loads other texts loads the usual ones back afterwards.
 */
#include <WinMachine.h>
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "LifecycleTestKit.h"
#include "Sandbox.h"
#include "StringUtil.h"
#include "VersionCheck.h"
#include "identity/DeviceIdentity.h"
#include "registry/CRegistry.h"
#include "resource/CResourceRegistry.h"

using lifecycletest::Describe;
using lifecycletest::OwnMd5Hex;
using lifecycletest::ParseJson;

namespace {

class DownloaderKeyTest : public ::testing::Test {
protected:
    DownloaderKeyTest()
    {
        const std::string dmi = box.Root() + "/dmi";
        std::filesystem::create_directories(dmi);
        std::ofstream(dmi + "/product_uuid") << "4c4c4544-0031-3510-8052-b4c04f4e3332\n";
        // Points the firmware lookup at the written UUID file and at a path that is never created;
        // the destructor clears both so later tests see no fixed UUID.
        Win32SetFirmwareFiles(dmi, box.Root() + "/no-machine-id");
    }
    ~DownloaderKeyTest() override { Win32SetFirmwareFiles("", ""); }

    CSandbox box;
};

TEST_F(DownloaderKeyTest, IsTheMd5OfTheUuidAndTheStoredValue)
{
    const std::wstring uuid = GetSystemUuid();
    ASSERT_FALSE(uuid.empty());
    // No stored value: no key, and the requests carry an empty downloader_key.
    EXPECT_EQ(L"", ReadDownloaderKey());

    // An empty stored value already counts, and the key is then the MD5 of the UUID alone.
    ASSERT_EQ(0, CRegistry().WriteString(L"SOFTWARE\\QARTEX", L"downloader_key", L""));
    EXPECT_EQ(Utf8ToWString(OwnMd5Hex(WStringToUtf8(uuid))), ReadDownloaderKey());

    ASSERT_EQ(0, CRegistry().WriteString(L"SOFTWARE\\QARTEX", L"downloader_key", L"k\u00e9y-7"));
    EXPECT_EQ(Utf8ToWString(OwnMd5Hex(WStringToUtf8(uuid) + "k\xC3\xA9y-7")), ReadDownloaderKey());
}

TEST(CheckStartView, ShowsTheInstalledVersionAndTheChosenOrProposedPath)
{
    CResourceRegistry::GetInstance()->LoadLanguage(
        R"({"LUANCHER_UPDATE_VERSION":"Current Version: %s Latest Version: %s","NO_VERSION":"N/A"})");

    CheckStartView proposed = BuildCheckStartView(L"", L"", L"Z:\\opt\\launcher\\");
    EXPECT_EQ(L"Current Version: N/A Latest Version: N/A", proposed.versionLine);
    EXPECT_FALSE(proposed.installPathChosen);
    EXPECT_EQ(L"Z:\\opt\\launcher\\QARTEX Game\\", proposed.shownPath);
    ASSERT_EQ(2u, proposed.events.size());
    EXPECT_EQ(L"launcher_mainInterface.start_launcher.init_game_config", proposed.events[0].id);
    EXPECT_EQ(ParseJson(R"({"version":"Current Version: N/A Latest Version: N/A"})"),
              ParseJson(proposed.events[0].params));
    EXPECT_EQ(L"launcher_mainInterface.start_launcher.auto_game_path", proposed.events[1].id);
    EXPECT_EQ(L"launcher_mainInterface", proposed.events[1].page);
    EXPECT_EQ(ParseJson(R"({"path":"Z:\\opt\\launcher\\QARTEX Game\\"})"), ParseJson(proposed.events[1].params));

    CheckStartView chosen = BuildCheckStartView(L"D:\\\u6e38\u620f\\", L"1.0.0", L"Z:\\opt\\launcher\\");
    EXPECT_EQ(L"Current Version: 1.0.0 Latest Version: N/A", chosen.versionLine);
    EXPECT_TRUE(chosen.installPathChosen);
    EXPECT_EQ(L"D:\\\u6e38\u620f\\", chosen.shownPath);
    ASSERT_EQ(2u, chosen.events.size());
    EXPECT_EQ(L"launcher_mainInterface.start_launcher.user_game_path", chosen.events[1].id);
    EXPECT_EQ(ParseJson("{\"path\":\"D:\\\\\xE6\xB8\xB8\xE6\x88\x8F\\\\\"}"), ParseJson(chosen.events[1].params));
}

// A language text is never read as a format: its placeholders take the values in order,
// one more placeholder than values stays as it is, and "%%" is a percent sign.
TEST(CheckStartView, TheLanguageTextIsFilledAndNeverReadAsAFormat)
{
    CResourceRegistry::GetInstance()->LoadLanguage(
        R"({"LUANCHER_UPDATE_VERSION":"%s / %s / %s %d %n %ls 100%%","NO_VERSION":"N/A"})");
    const CheckStartView view = BuildCheckStartView(L"", L"1.0.0", L"Z:\\opt\\launcher\\");
    // Traced: the first %s takes 1.0.0 and the second takes N/A for the latest version. The third
    // %s, along with %d, %n and %ls, has no value left and stays as written, while %% becomes %.
    EXPECT_EQ(L"1.0.0 / N/A / %s %d %n %ls 100%", view.versionLine);
    CResourceRegistry::GetInstance()->LoadLanguage(
        R"({"LUANCHER_UPDATE_VERSION":"Current Version: %s Latest Version: %s","NO_VERSION":"N/A"})");
}

} // namespace
