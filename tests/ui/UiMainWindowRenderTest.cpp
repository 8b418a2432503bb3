/*
 * Renders the launcher's main window layout from the skin folder, once for each entry of kStates,
 * and compares each 1280 x 720 picture with the golden image that entry names. Each case loads the
 * skin in the case's language and builds the window with the program's own element classes as
 * empty containers. It then shows one state button and, if asked, fills the transfer controls with
 * fixed values and shows the plugin_wnd overlay. The driver settles the window before the button's
 * position is read for hovering or pressing, and only then is the window rendered. The image cache
 * is cleared before and after each case, so no case starts with pictures decoded by an earlier
 * one.
 */
#include "CContainerUI.h"
#include "CProgressUI.h"
#include "UiGolden.h"
#include "UiImageLoader.h"
#include "UiRender.h"
#include "UiRenderFixture.h"
#include "UiSkinFolder.h"
#include "UiText.h"

#include <cairo.h>
#include <gtest/gtest.h>
#include <json/json.h>
#include <regex>

using namespace DuiLib;

// The program's main window layout (XML_LAUNCHER) drawn from the skin folder the build
// assembles.
namespace {

// The main window with the program's own elements as plain containers (they stay hidden).
class CMainWindow : public CXmlWindow {
public:
    CMainWindow() : CXmlWindow(L"XML_LAUNCHER", L"CGameLauncherWnd") {}
    // Only AnnLayout and ToolbarLayout are answered, each with an empty CContainerUI, so the
    // layout builds without the program's own control classes. Every other class name gets
    // nullptr.
    CControlUI* CreateControl(LPCTSTR pstrClass) override
    {
        CDuiString name = pstrClass;
        return name == L"AnnLayout" || name == L"ToolbarLayout" ? new CContainerUI : nullptr;
    }
};

// These are all the buttons the main window can show for its download state. Each case hides all
// but one, so every golden image shows a single state button.
const wchar_t* const kStateButtons[] = {L"btn_download",   L"btn_stopdownload", L"btn_continuedownload",
                                        L"btn_updategame", L"btn_stopupdate",   L"btn_startgame",
                                        L"btn_cannotdown", L"btn_featuredown"};

// One rendered case. golden is both the golden image's name and, with any '-' turned into '_', the
// gtest case name.
struct MainState {
    const char* golden;
    // The language whose skin CSkinFolder loads, such as "en", "zh-Hans" or "th".
    const char* language;
    const wchar_t* button;
    // Mouse over the button (1) or pressed on it (2).
    int mouse;
    // If true, the progress bar and the percentage, speed, time and status labels are filled with
    // fixed values before rendering.
    bool transfer;
    // If true, the plugin_wnd overlay is shown over the window.
    bool dimmed;
};

// Eleven English cases cover each state button and the download button's hot, pushed and dimmed
// looks. The last two render the stopdownload transfer state in Simplified Chinese and Thai, so
// those goldens check translated text.
const MainState kStates[] = {
    {"main_download", "en", L"btn_download", 0, false, false},
    {"main_download_hot", "en", L"btn_download", 1, false, false},
    {"main_download_pushed", "en", L"btn_download", 2, false, false},
    {"main_stopdownload", "en", L"btn_stopdownload", 0, true, false},
    {"main_continuedownload", "en", L"btn_continuedownload", 0, true, false},
    {"main_updategame", "en", L"btn_updategame", 0, false, false},
    {"main_stopupdate", "en", L"btn_stopupdate", 0, true, false},
    {"main_startgame", "en", L"btn_startgame", 0, false, false},
    {"main_cannotdown", "en", L"btn_cannotdown", 0, false, false},
    {"main_featuredown", "en", L"btn_featuredown", 0, false, false},
    {"main_download_dimmed", "en", L"btn_download", 0, false, true},
    {"main_stopdownload_zh_hans", "zh-Hans", L"btn_stopdownload", 0, true, false},
    {"main_stopdownload_th", "th", L"btn_stopdownload", 0, true, false},
};

class UiMainWindowRender : public ::testing::TestWithParam<MainState> {
protected:
    void SetUp() override { UiClearImageCache(); }
    void TearDown() override { UiClearImageCache(); }
    CUITestDriver driver;
};

TEST_P(UiMainWindowRender, StateMatchesGolden)
{
    const MainState& state = GetParam();
    // skin stays alive for the whole test because the transfer branch reads its DOWNLOADING_SPEED
    // text.
    CSkinFolder skin(state.language);
    CMainWindow window;
    // The zero size passed here is not the render size; the test still expects a 1280 x 720
    // picture.
    window.Create(nullptr, L"Launcher", WS_POPUP, 0, 0, 0, 0, 0);
    // On failure, the collected build errors are printed as UTF-8.
    ASSERT_TRUE(window.GetBuildErrors().empty()) << UiToUtf8(window.GetBuildErrors());
    window.ShowWindow();
    CPaintManagerUI* pm = window.GetPaintManager();
    // The names are compared as strings, not as pointers, so exactly one button stays visible.
    for (const wchar_t* name : kStateButtons) pm->FindControl(name)->SetVisible(name == std::wstring(state.button));
    // btn_cannotdown is the only state button drawn disabled.
    pm->FindControl(state.button)->SetEnabled(std::wstring(state.button) != L"btn_cannotdown");
    if (state.transfer) {
        auto* progress = static_cast<CProgressUI*>(pm->FindControl(L"down_progress"));
        progress->SetVisible(true);
        progress->SetValue(42);
        pm->FindControl(L"label_perent")->SetText(L"42%");
        pm->FindControl(L"label_speed_text")->SetVisible(true);
        pm->FindControl(L"label_speed")->SetText(L"12.3 MB/s");
        pm->FindControl(L"label_remind")->SetVisible(true);
        pm->FindControl(L"label_time")->SetText(L"00:04:17");
        // This text comes from the case's language table, so the zh-Hans and th cases show
        // translated text here.
        pm->FindControl(L"label_compremd5")->SetText(skin.GetText(L"DOWNLOADING_SPEED").c_str());
    }
    pm->FindControl(L"plugin_wnd")->SetVisible(state.dimmed);
    // Positions are read only after the driver has pumped the window idle, so rc below is the
    // laid-out place of the button.
    driver.PumpUntilIdle();
    RECT rc = pm->FindControl(state.button)->GetPos();
    // The point is 20 px inside the button's top-left corner. mouse 1 only moves the pointer
    // there; mouse 2 moves it and then posts a press with no release, so the button is still down
    // when rendered.
    if (state.mouse >= 1) driver.MoveMouse(window, rc.left + 20, rc.top + 20);
    if (state.mouse == 2) driver.PostAndPump(window, WM_LBUTTONDOWN, 0, MAKELPARAM(rc.left + 20, rc.top + 20));
    cairo_surface_t* render = UiRenderManager(pm);
    ASSERT_NE(render, nullptr);
    EXPECT_EQ(cairo_image_surface_get_width(render), 1280);
    EXPECT_EQ(cairo_image_surface_get_height(render), 720);
    EXPECT_TRUE(MatchesGolden(render, state.golden));
    // The test owns the surface from UiRenderManager. It is freed even after a failed EXPECT,
    // because only ASSERTs return early.
    cairo_surface_destroy(render);
}

// gtest accepts only letters, digits and underscores in parameter names, so every '-' in a golden
// name becomes '_'.
INSTANTIATE_TEST_SUITE_P(States, UiMainWindowRender, ::testing::ValuesIn(kStates),
                         [](const ::testing::TestParamInfo<MainState>& info) {
                             std::string name = info.param.golden;
                             for (char& c : name) {
                                 if (c == '-') c = '_';
                             }
                             return name;
                         });

} // namespace
