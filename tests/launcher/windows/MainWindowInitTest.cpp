/*
 * Checks how the launcher's main window comes up: that each field of a named control in the table
 * is bound to the control of that name, the first look (hidden controls, window style, icons, tray
 * icon, taskbar object), the start events and their order, the fallbacks for a 7-Zip module that
 * cannot load and a background picture that is missing, the panels CreateControl makes, and the
 * cloud and diagnosis workers ending. Each test opens the window through the fixture's Open(), and
 * Reset() destroys it. Some tests change shared singletons (runtime, program settings); the
 * settings address is put back at the end of its test.
 */
#include "CProgramSettings.h"
#include "CWorkerRegistry.h"
#include "cloud/CCloudConfiguration.h"
#include "https/CTestHttpServer.h"
#include "support/MainWindowFixture.h"
#include "StringUtil.h"
#include "runtime/CGameCilentRuntime.h"

#include <UiRecorders.h>
#include <WinResource.h>
#include <WinTaskbar.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <fstream>

using namespace DuiLib;

namespace {

// The three start events are expected in this order; k7zFailed is posted only when the 7-Zip
// module cannot load.
const char kInitWnd[] = "launcher_mainInterface.start_launcher.init_wnd";
const char kWndEnd[] = "launcher_mainInterface.start_launcher.wnd_end";
const char kLauncherShow[] = "launcher_mainInterface.show_launcher.show";
const char k7zFailed[] = "launcher_mainInterface.start_launcher.7z_init_failed";

// Adds nothing to CMainWindowTest: Open(), Window(), Reset(), the log folder and the event
// collector all come from it.
class MainWindowInitTest : public CMainWindowTest {};

} // namespace

TEST_F(MainWindowInitTest, EveryNamedControlOfTheShippedLayoutIsBound)
{
    HWND main = Open();
    ASSERT_NE(nullptr, main);
    CGameLauncherWnd* w = Window();
    // Each pair is a layout name and the window field meant to hold that control; a null field
    // means the lookup found nothing.
    const std::pair<const wchar_t*, CControlUI*> fields[] = {
        {L"minbtn", w->m_btnMin},
        {L"closebtn", w->m_btnClose},
        {L"setbtn", w->m_btnSetting},
        {L"plugin_wnd", w->m_pluginWnd},
        {L"lab_step", w->m_labStep},
        {L"label_compremd5", w->m_labelCompareMd5},
        {L"label_uncompress", w->m_labelUncompress},
        {L"label_repair_game", w->m_labelRepairGame},
        {L"label_repair_size", w->m_labelRepairSize},
        {L"label_repair_num", w->m_labelRepairNum},
        {L"label_speed", w->m_labelSpeed},
        {L"label_speed_text", w->m_labelSpeedText},
        {L"label_time", w->m_labelTime},
        {L"label_perent", w->m_labelPercent},
        {L"label_remind", w->m_labelRemind},
        {L"btn_download", w->m_btnDownload},
        {L"btn_stopdownload", w->m_btnStopDownload},
        {L"btn_continuedownload", w->m_btnContinueDownload},
        {L"btn_updategame", w->m_btnUpdateGame},
        {L"btn_stopupdate", w->m_btnStopUpdate},
        {L"btn_startgame", w->m_btnStartGame},
        {L"btn_cannotdown", w->m_btnCannotDown},
        {L"btn_featuredown", w->m_btnFeatureDown},
        {L"down_progress", w->m_downProgress},
        {L"uncompress_progress", w->m_uncompressProgress},
        {L"game_path_edit", w->m_gamePathEdit},
        {L"btn_choosePath", w->m_btnChoosePath},
        {L"choosepathHL", w->m_choosePathHL},
        {L"mobiletips", w->m_mobileTips},
        {L"repair_detail", w->m_repairDetail},
        {L"webPayBtn", w->m_webPayBtn},
        {L"top_bar", w->m_topBar},
        {L"logo", w->m_logo},
        {L"root", w->m_root},
    };
    // Guards the table's length: adding or removing a row means changing this count of 34.
    ASSERT_EQ(34u, sizeof(fields) / sizeof(fields[0]));
    std::wstring unbound;
    // Unbound names are gathered into one string so that a failure lists all of them at once; a
    // bound field must also carry its own name, so a field bound to another control fails too.
    for (const auto& field : fields) {
        if (field.second == nullptr)
            unbound += std::wstring(field.first) + L" ";
        else
            EXPECT_EQ(field.first, field.second->GetName());
    }
    // The wide strings are copied char by char into std::string only to print them with the
    // failure.
    EXPECT_EQ(L"", unbound) << "unbound: " << std::string(unbound.begin(), unbound.end()) << "\nbuild errors: "
                            << std::string(w->GetBuildErrors().begin(), w->GetBuildErrors().end());
    EXPECT_EQ(L"", w->GetBuildErrors());
}

TEST_F(MainWindowInitTest, FirstLookTrayIconTaskbarAndWindowState)
{
    HWND main = Open();
    CGameLauncherWnd* w = Window();
    ASSERT_NE(nullptr, w->m_webPayBtn);
    ASSERT_NE(nullptr, w->m_mobileTips);
    ASSERT_NE(nullptr, w->m_repairDetail);
    ASSERT_NE(nullptr, w->m_btnCannotDown);
    ASSERT_NE(nullptr, w->m_logo);
    EXPECT_FALSE(w->m_webPayBtn->IsVisible());
    EXPECT_FALSE(w->m_mobileTips->IsVisible());
    EXPECT_FALSE(w->m_repairDetail->IsVisible());
    EXPECT_FALSE(w->m_logo->IsVisible());
    EXPECT_FALSE(w->m_btnCannotDown->IsEnabled());

    // The window marks itself with a property named after its class, holding the value 1.
    EXPECT_EQ(reinterpret_cast<HANDLE>(1), GetPropW(main, L"CGameLauncherWnd"));
    // Without WS_THICKFRAME the border cannot be dragged to resize the window.
    EXPECT_EQ(0, GetWindowLongW(main, GWL_STYLE) & static_cast<LONG>(WS_THICKFRAME));
    // Both the big and small icons report 130, the resource number that LauncherIconTest looks
    // for.
    EXPECT_EQ(130, SendMessageW(main, WM_GETICON, ICON_BIG, 0));
    EXPECT_EQ(130, SendMessageW(main, WM_GETICON, ICON_SMALL, 0));

    const std::vector<UiTrayIconRecord> icons = UiTrayIcons();
    ASSERT_EQ(1u, icons.size());
    EXPECT_EQ(main, icons[0].hwnd);
    EXPECT_EQ(130u, icons[0].iconResource);
    EXPECT_EQ(L"Korvath Reign", icons[0].tip);
    // 1025 is WM_USER + 1 (WM_USER is 1024), the message the tray icon sends to the window.
    EXPECT_EQ(1025u, icons[0].callbackMessage);
    EXPECT_NE(nullptr, w->m_taskbarList);
    EXPECT_EQ(L"true", CGameCilentRuntime::GetInstance()->m_startAfterGame);
    EXPECT_EQ(3u, w->m_apiHosts.size());
    EXPECT_EQ(L"127.0.0.1:1", w->m_apiHosts[0]);
    EXPECT_EQ(L"1.7.3", w->m_launcherVersion);

    // Gone with the window object: the tray icon.
    Reset();
    // The icon is removed by the window object's end, so an empty list after Reset() shows nothing
    // else held it.
    EXPECT_TRUE(UiTrayIcons().empty());
}

TEST_F(MainWindowInitTest, WithoutTheTaskbarObjectTheFieldStaysNull)
{
    // With the taskbar object unavailable the window still opens; only the field stays null.
    Win32SetTaskbarAvailable(false);
    Open();
    EXPECT_EQ(nullptr, Window()->m_taskbarList);
}

TEST_F(MainWindowInitTest, StartEventsComeInOrderAndTheLastCarriesTheCost)
{
    Open();
    const std::vector<std::string> order = {kInitWnd, kWndEnd, kLauncherShow};
    // The posted ids from the log, kept to these three, must equal the list: each once and in this
    // order, whatever other events come between.
    EXPECT_EQ(order, OnlyIds(PostedEventIds(m_folder->Log()), order));
    // The log shows the posting; the collector receiving them is waited for separately, up to 20
    // seconds.
    ASSERT_TRUE(WaitForEvents(m_collector, order, 20000));
    const std::optional<CEventPost> show = FindEvent(EventPosts(m_collector), kLauncherShow);
    ASSERT_TRUE(show.has_value());
    EXPECT_EQ("1.7.3", show->extensions["launcher_version"].asString());
    // Only the cost's type is checked, as its value depends on how long the start took.
    EXPECT_TRUE(show->extensions["cost"].isIntegral());
    EXPECT_FALSE(FindEvent(EventPosts(m_collector), k7zFailed).has_value()); // the system's 7-Zip loads
}

TEST_F(MainWindowInitTest, WithoutTheSevenZipModuleTheWindowStillOpensAndReportsIt)
{
    // A library in the program's folder is taken before the system's; this one cannot load.
    std::ofstream(m_folder->Dir() + "/7z.so") << "not a library";
    // The failed module does not stop the window: it is shown, then the event and the log line
    // report it.
    HWND main = Open();
    EXPECT_TRUE(IsWindowVisible(main));
    ASSERT_TRUE(WaitForEvents(m_collector, {k7zFailed}, 20000));
    EXPECT_TRUE(m_folder->LogHas("7z初始化失败"));
}

TEST_F(MainWindowInitTest, BackgroundPictureIsTakenOnlyWhenItsFileOpens)
{
    // The file holds three bytes, not a picture: the choice depends only on whether the file
    // opens.
    const std::string picture = m_box.Root() + "/bg.png";
    std::ofstream(picture) << "png";
    const std::wstring path = Win32PathFromLinux(picture);
    CGameCilentRuntime::GetInstance()->m_bgImagePath = path;
    Open();
    ASSERT_NE(nullptr, Window()->m_root);
    // The layout attribute the window sets has the form file='<path>', with the Windows form of
    // the path.
    const std::wstring layoutImage = L"file='" + path + L"'";
    EXPECT_EQ(layoutImage, Window()->m_root->GetAttribute(L"bkimage"));
    EXPECT_TRUE(m_folder->LogHas("设置背景图: " + WStringToUtf8(layoutImage)));
    Reset();

    // With the file gone the next window keeps the layout's default picture and says so in the
    // log.
    std::filesystem::remove(picture);
    Open();
    ASSERT_NE(nullptr, Window()->m_root);
    EXPECT_NE(layoutImage, Window()->m_root->GetAttribute(L"bkimage"));
    EXPECT_TRUE(m_folder->LogHas("设置默认背景图"));
}

TEST_F(MainWindowInitTest, CreateControlAnswersTheTwoPanelsOnly)
{
    Open();
    for (const wchar_t* name : {L"AnnLayout", L"ToolbarLayout"}) {
        // The made control belongs to no layout, so the unique_ptr frees it.
        std::unique_ptr<CControlUI> made(Window()->CreateControl(name));
        ASSERT_NE(nullptr, made) << name;
        EXPECT_NE(nullptr, dynamic_cast<CContainerUI*>(made.get())) << name;
    }
    // Names are matched exactly, case included: a lower-case, empty or extended name gives null,
    // so nothing needs freeing.
    for (const wchar_t* name : {L"annlayout", L"Button", L"", L"AnnLayout2"})
        EXPECT_EQ(nullptr, Window()->CreateControl(name));
}

TEST_F(MainWindowInitTest, CloudRequestEndsWithTheCallbackWhetherOrNotItGotAnAnswer)
{
    Open();
    // The service base is refused: the request fails, and its thread still ends through
    // the callback, which releases it from the workers that shutdown waits for.
    EXPECT_TRUE(WaitUntil([] { return CWorkerRegistry::Instance().Running().empty(); }, 30000));
}

TEST_F(MainWindowInitTest, CloudCallbackStartsTheDiagnosisConfigurationOnAThreadOfItsOwn)
{
    using testsupport::CTestHttpServer;
    // The configuration service holds its answer until the test lets it go.
    CTestHttpServer service(CTestHttpServer::Options{true, CTestHttpServer::Certificate::Trusted, {}});
    // The handler runs on the server's thread; the mutex, condition and flag hold it back, and the
    // atomics let the test see its progress.
    std::mutex lock;
    std::condition_variable changed;
    bool released = false;
    std::atomic<bool> arrived{false}, answered{false};
    service.Route("/support/netcheck/config/safe", [&](const testsupport::TestHttpRequest&) {
        arrived = true;
        std::unique_lock<std::mutex> hold(lock);
        // The wait is capped at 10 seconds so the server thread still ends if the test fails
        // before releasing it.
        changed.wait_for(hold, std::chrono::seconds(10), [&] { return released; });
        answered = true;
        return testsupport::TextReply(503, "later", "text/plain");
    });
    service.Start();
    Open();
    // The start-up's own cloud request is refused; its callback has run once it ended.
    ASSERT_TRUE(WaitUntil([] { return CWorkerRegistry::Instance().Running().empty(); }, 30000));
    CProgramSettings& settings = CProgramSettings::Instance();
    // The address is saved here and put back before the service stops.
    const std::string address = settings.Get("nettry_config_address", "");
    settings.Set("nettry_config_address",
                 "https://127.0.0.1:" + std::to_string(service.Port()) + "/support/netcheck/config/safe");

    // The main window's callback returns at once: the request runs on the configuration's
    // own thread, counted among the workers that the shutdown waits for.
    CCloudConfiguration::GetInstance()->RunCallback();
    // The handler is still held, so answered being false shows RunCallback returned without
    // waiting for the request.
    EXPECT_FALSE(answered.load());
    EXPECT_TRUE(WaitUntil([&] { return arrived.load(); }, 20000));
    const std::vector<std::string> running = CWorkerRegistry::Instance().Running();
    // While the request is held, the diagnosis configuration is the only worker running.
    EXPECT_EQ(std::vector<std::string>{"diagnosis configuration"}, running);
    {
        std::lock_guard<std::mutex> hold(lock);
        released = true;
    }
    changed.notify_all();
    // Once released, the handler answers 503 and the worker must still leave the registry.
    EXPECT_TRUE(WaitUntil([] { return CWorkerRegistry::Instance().Running().empty(); }, 30000));
    EXPECT_TRUE(answered.load());
    settings.Set("nettry_config_address", address);
    service.Stop();
}

TEST(LauncherIconTest, ProgramCarriesItsIconAsResource130)
{
    // Type 14 is RT_GROUP_ICON.
    HRSRC icon = FindResourceW(nullptr, MAKEINTRESOURCEW(130), MAKEINTRESOURCEW(14));
    ASSERT_NE(nullptr, icon);
    const DWORD size = SizeofResource(nullptr, icon);
    // 22 bytes is a 6-byte header plus one 16-byte directory entry, the least that can describe
    // one image.
    ASSERT_GT(size, 22u);
    const auto* bytes = static_cast<const unsigned char*>(LockResource(LoadResource(nullptr, icon)));
    ASSERT_NE(nullptr, bytes);
    // An icon directory of one image, stored as PNG.
    EXPECT_EQ(0, bytes[0] | bytes[1] << 8);
    EXPECT_EQ(1, bytes[2] | bytes[3] << 8);
    EXPECT_EQ(1, bytes[4] | bytes[5] << 8);
    // The image offset is the little-endian field 12 bytes into the first entry, so at bytes 18 to
    // 21; with one entry the image starts at byte 22 or later.
    const unsigned offset = bytes[18] | bytes[19] << 8 | bytes[20] << 16 | static_cast<unsigned>(bytes[21]) << 24;
    // The eight signature bytes must lie inside the resource before they are compared.
    ASSERT_LT(offset + 8, size);
    // The eight bytes compared are the standard PNG file signature.
    EXPECT_EQ(0, std::memcmp(bytes + offset, "\x89PNG\r\n\x1a\n", 8));
}
