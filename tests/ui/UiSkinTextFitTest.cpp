/*
 * Checks that no text of the skin's window layouts is clipped, once per language listed in
 * res.xml. The parameterised test builds every layout in the Layouts table, runs each of its
 * views' prepare callbacks, pumps until the kit has laid out again and reports every
 * FindClippedTexts fault as a failure. Views put in skin texts, formats filled by Fill, or literal
 * sample values. A separate test keeps the table complete by requiring each res.xml layout to be
 * either in the table or in kNotWindows.
 */
#include "CContainerUI.h"
#include "CTabLayoutUI.h"
#include "UiImageLoader.h"
#include "UiSkinFolder.h"
#include "UiTextFit.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <sstream>

using namespace DuiLib;

// Every window layout of the skin, in every language of the skin, laid out by the window kit
// and measured with the presenter's own text layout: each text must fit its control as drawn.
// Where a program fills a control at run time, the table puts in the texts it shows there.
namespace {

// The text of id with each "%s"/"%S"/"%d" replaced by the next of values, as the windows
// fill their formats.
std::wstring Fill(CSkinFolder& skin, const wchar_t* id, const std::vector<std::wstring>& values)
{
    std::wstring text = skin.GetText(id);
    size_t next = 0;
    // The loop stops once no '%' has a following character, so a trailing lone '%' stays as it is;
    // a placeholder with no value left, and any other '%' pair such as "%%", is skipped by two
    // characters.
    for (size_t at = text.find(L'%'); at != std::wstring::npos && at + 1 < text.size(); at = text.find(L'%', at)) {
        const wchar_t kind = text[at + 1];
        if ((kind == L's' || kind == L'S' || kind == L'd') && next < values.size()) {
            text.replace(at, 2, values[next++]);
            // The search goes on after the inserted value, so a '%' inside a value is never
            // filled; e.g. "Version %s" with {"1.7.3"} becomes "Version 1.7.3" and the next search
            // starts at its end.
            at += values[next - 1].size();
        } else {
            at += 2;
        }
    }
    return text;
}

// A window of the skin with the program's own elements as plain containers.
class CSkinWindow : public CXmlWindow {
public:
    explicit CSkinWindow(const std::wstring& layout) : CXmlWindow(layout, L"CSkinWindow") {}
    // The two program-specific element names become plain containers so the layout builds; any
    // other name returns null.
    CControlUI* CreateControl(LPCTSTR pstrClass) override
    {
        const CDuiString name = pstrClass;
        return name == L"AnnLayout" || name == L"ToolbarLayout" ? new CContainerUI : nullptr;
    }
};

// One way a window is shown: the controls the program shows or hides, and the texts it
// puts in them (text ids or literal texts), with controls it disables.
struct View {
    // The name only labels failure messages; prepare runs after the window is shown and before the
    // pump that lays it out again.
    const char* name;
    std::function<void(CPaintManagerUI* pm, CSkinFolder& skin)> prepare;
};

struct Layout {
    // A res.xml layout id; each of its views is checked in a newly built window.
    const wchar_t* id;
    std::vector<View> views;
};

// Controls the layout does not have are passed over, so one view can name controls from several
// layout versions.
void Show(CPaintManagerUI* pm, std::initializer_list<const wchar_t*> names, bool shown = true)
{
    for (const wchar_t* name : names) {
        if (CControlUI* control = pm->FindControl(name)) control->SetVisible(shown);
    }
}

void SetText(CPaintManagerUI* pm, const wchar_t* name, const std::wstring& text)
{
    // Resource text is turned off before the text is set, and, as in Show, a missing control is
    // passed over.
    if (CControlUI* control = pm->FindControl(name)) {
        control->SetResourceText(false);
        control->SetText(text.c_str());
    }
}

// The main window's state buttons; each MainState view shows exactly one of them and hides the
// rest.
const wchar_t* const kStateButtons[] = {L"btn_download",   L"btn_stopdownload", L"btn_continuedownload",
                                        L"btn_updategame", L"btn_stopupdate",   L"btn_startgame",
                                        L"btn_cannotdown", L"btn_featuredown"};

View MainState(const char* name, const wchar_t* button)
{
    return {name, [button](CPaintManagerUI* pm, CSkinFolder&) {
                // The names are compared by content, so the view's button matches its entry in
                // kStateButtons whatever the pointers.
                for (const wchar_t* each : kStateButtons) Show(pm, {each}, std::wstring(each) == button);
            }};
}

// Sample values put in where the program fills a control at run time, standing for a long game
// name and install path.
const std::wstring kGame = L"Korvath Reign";
const std::wstring kPath = L"/home/player/Games/QARTEX Game/";

std::vector<Layout> Layouts()
{
    std::vector<Layout> layouts;
    layouts.push_back({L"XML_LAUNCHER",
                       {MainState("download", L"btn_download"),
                        MainState("stopdownload", L"btn_stopdownload"),
                        MainState("continuedownload", L"btn_continuedownload"),
                        MainState("updategame", L"btn_updategame"),
                        MainState("stopupdate", L"btn_stopupdate"),
                        MainState("startgame", L"btn_startgame"),
                        MainState("cannotdown", L"btn_cannotdown"),
                        MainState("featuredown", L"btn_featuredown"),
                        {"choosepath",
                         [](CPaintManagerUI* pm, CSkinFolder&) {
                             Show(pm, {L"lab_step"}, false);
                             Show(pm, {L"choosepathHL"});
                             SetText(pm, L"game_path_edit", kPath);
                         }},
                        {"transfer",
                         [](CPaintManagerUI* pm, CSkinFolder& skin) {
                             Show(pm, {L"label_speed_text", L"label_remind", L"down_progress"});
                             SetText(pm, L"label_compremd5", skin.GetText(L"DOWNLOADING_SPEED"));
                             SetText(pm, L"label_perent", L"100%");
                             SetText(pm, L"label_speed", L"12.3 MB/s");
                             SetText(pm, L"label_time", L"00:04:17");
                         }},
                        {"repair", [](CPaintManagerUI* pm, CSkinFolder& skin) {
                             Show(pm, {L"label_compremd5"}, false);
                             Show(pm, {L"label_repair_game", L"repair_detail"});
                             SetText(pm, L"label_repair_game", skin.GetText(L"CHECK_FILE_RESOURCES"));
                             SetText(pm, L"label_repair_size", L"1023.9 MB");
                             SetText(pm, L"label_repair_num", L"12345");
                         }}}});
    layouts.push_back(
        {L"XML_SET", {{"reservable, game log folder missing", [](CPaintManagerUI* pm, CSkinFolder& skin) {
                           SetText(pm, L"cbEnabelAutoDown",
                                   Fill(skin, L"ENABLE_AUTO_DOWN_TEXT", {kGame}) + L"\n" +
                                       skin.GetText(L"FEATURE_DOWN_TIP2"));
                           SetText(pm, L"launcher_version", Fill(skin, L"LUANCHER_VERSION", {L"1.7.3"}));
                           SetText(pm, L"game_version", Fill(skin, L"LUANCHER_UPDATE_VERSION", {L"2.0.0", L"2.0.1"}));
                           SetText(pm, L"lbGameFolder", kPath);
                           SetText(pm, L"edtAutoDownPath", kPath);
                           SetText(pm, L"udidLab", L"UDID: 0123456789ABCDEF0123456789ABCDEF");
                           SetText(pm, L"edSpeedVal", L"10240");
                           // The game log folder button is disabled, as the view's name says the
                           // folder is missing.
                           pm->FindControl(L"btnOpenGameLogDir")->SetEnabled(false);
                           Show(pm, {L"ABOUT"});
                       }}}});
    layouts.push_back({L"XML_FEATURE_DOWN", {{"first showing", [](CPaintManagerUI* pm, CSkinFolder& skin) {
                                                  SetText(pm, L"labAutoDownTip",
                                                          Fill(skin, L"ENABLE_AUTO_DOWN_TEXT", {kGame}));
                                                  SetText(pm, L"edtAutoDownPath", kPath);
                                              }}}});
    // Both message box layouts are checked with the same four views.
    for (const wchar_t* box : {L"XML_MSG_BOX", L"XML_MSG_BOX_INSET"}) {
        layouts.push_back({box,
                           {{"update", [](CPaintManagerUI*, CSkinFolder&) {}},
                            {"download failed, retry",
                             [](CPaintManagerUI* pm, CSkinFolder& skin) {
                                 SetText(pm, L"lbTitle", skin.GetText(L"DLG_ERROR_POP"));
                                 SetText(pm, L"lbMsg", skin.GetText(L"COMMON_DOWNLOAD_ERROR"));
                                 SetText(pm, L"btnOk", skin.GetText(L"RETRY"));
                             }},
                            {"language changed, restart",
                             [](CPaintManagerUI* pm, CSkinFolder& skin) {
                                 SetText(pm, L"lbMsg", skin.GetText(L"CHANGE_LOCAL_LANG"));
                                 SetText(pm, L"btnOk", skin.GetText(L"RESTART_NOW"));
                             }},
                            {"network test question", [](CPaintManagerUI* pm, CSkinFolder& skin) {
                                 SetText(pm, L"lbTitle", skin.GetText(L"NET_TRY_TEXT"));
                                 SetText(pm, L"lbMsg", skin.GetText(L"NET_TRY_TIP"));
                                 SetText(pm, L"btnOk", skin.GetText(L"NET_TRY_START"));
                             }}}});
    }
    layouts.push_back(
        {L"XML_UPDATE_MSG_BOX",
         {{"offer",
           [](CPaintManagerUI* pm, CSkinFolder& skin) {
               SetText(pm, L"lbUpdateVersion", Fill(skin, L"LUANCHER_UPDATE_VERSION", {L"1.7.3", L"1.8.0"}));
           }},
          {"download", [](CPaintManagerUI* pm, CSkinFolder& skin) {
               // Index 1 selects the tab layout's second page, the one shown while downloading.
               static_cast<CTabLayoutUI*>(pm->FindControl(L"tabdlg"))->SelectItem(1);
               SetText(pm, L"ibprogress", skin.GetText(L"LAUNCHER_INSTALLING"));
           }}}});
    // These layouts have a single view with an empty prepare, so they are checked exactly as
    // loaded.
    layouts.push_back({L"XML_GAME_UPDATE_POP_DLG", {{"after the game", [](CPaintManagerUI*, CSkinFolder&) {}}}});
    layouts.push_back({L"XML_NETTRY_WGT", {{"report", [](CPaintManagerUI*, CSkinFolder&) {}}}});
    layouts.push_back({L"XML_TRAY_WND", {{"menu", [](CPaintManagerUI*, CSkinFolder&) {}}}});
    return layouts;
}

// Layouts that are parts of windows, not windows (the panels' texts come from the services),
// and the two ids res.xml names for the runtime installer's boxes, which the skin does not ship.
const std::set<std::wstring> kNotWindows = {L"XML_ANN",
                                            L"XML_TOOLBAR",
                                            L"XML_ANN_LIST",
                                            L"XML_STYLE",
                                            L"XML_LANG_LIST",
                                            L"XML_MENU_TOOLBAR",
                                            L"XML_VCREDIST_UPDATE_MSG_BOX",
                                            L"XML_VCREDIST_UPDATE_CONFIRM_BOX"};

class UiSkinTextFit : public ::testing::TestWithParam<std::wstring> {
protected:
    // The image cache is cleared before and after, so pictures loaded under one test's registered
    // skin do not carry over into the next.
    void SetUp() override { UiClearImageCache(); }
    void TearDown() override { UiClearImageCache(); }
    CUITestDriver driver;
};

// Table completeness: any new layout in res.xml must be added to the table or to kNotWindows; the
// count pins the number of languages the parameterised test runs over.
TEST(UiSkinTextFitTable, EveryWindowLayoutOfTheSkinIsChecked)
{
    std::set<std::wstring> checked;
    for (const Layout& layout : Layouts()) checked.insert(layout.id);
    for (const std::wstring& id : CSkinFolder::Ids("Layouts")) {
        EXPECT_TRUE(checked.count(id) == 1 || kNotWindows.count(id) == 1) << UiToUtf8(id) << " is not in the table";
    }
    EXPECT_EQ(12u, CSkinFolder::Ids("Languages").size());
}

TEST_P(UiSkinTextFit, EveryTextFitsItsControlInEveryWindow)
{
    const std::string language = UiToUtf8(GetParam());
    for (const Layout& layout : Layouts()) {
        for (const View& view : layout.views) {
            // A fresh skin and window per view, so neither texts nor control changes from an
            // earlier view carry over.
            CSkinFolder skin(language);
            CSkinWindow window(layout.id);
            window.Create(nullptr, L"fit", WS_POPUP, 0, 0, 0, 0, 0);
            ASSERT_TRUE(window.GetBuildErrors().empty()) << UiToUtf8(window.GetBuildErrors());
            window.ShowWindow();
            CPaintManagerUI* pm = window.GetPaintManager();
            view.prepare(pm, skin);
            // Pumping here lets the kit lay out again after prepare's changes before the texts are
            // measured.
            driver.PumpUntilIdle();
            for (const TTextFitFault& fault : FindClippedTexts(pm)) {
                ADD_FAILURE() << "layout " << UiToUtf8(layout.id) << " (" << view.name << "), language " << language
                              << ": " << DescribeTextFitFault(fault);
            }
            // The window is closed and the queue pumped so it is gone before the next view builds
            // its own.
            window.Close();
            driver.PumpUntilIdle();
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Languages, UiSkinTextFit, ::testing::ValuesIn(CSkinFolder::Ids("Languages")),
                         [](const ::testing::TestParamInfo<std::wstring>& info) {
                             std::string name = UiToUtf8(info.param);
                             // Test names may hold only letters, digits and underscores, so a
                             // language such as "zh-Hans" runs as "zh_Hans".
                             for (char& c : name) {
                                 if (c == '-') c = '_';
                             }
                             return name;
                         });

} // namespace
