/*
 * Builds the launcher's main window from the packed skin through the UI kit, with layouts and
 * texts resolved by CResourceRegistry. It then checks the result: every bound control exists once
 * and has the right class, every text id is present in every language table, and every named
 * picture is a PNG in the skin. Clickable controls must stay on screen and reachable, and rows
 * must not overflow in any language. The fixture loads the skin and the English table before each
 * test; Open builds the window and pumps layout until it is idle.
 */
#include "StringUtil.h"
#include "resource/CResourceRegistry.h"
#include "resource/CSkinSource.h"

#include <CUITestDriver.h>
#include <WinResource.h>
#include <gtest/gtest.h>
#include <json/json.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace DuiLib;

// The main window's layout as the program carries it: built by the kit from the packed
// skin, with layouts and texts taken from the resource registry.
namespace {

// Each code is looked up as a layout id in the registry to find that language's table.
const char* const kLanguageCodes[] = {"en", "de", "es", "fr", "id", "pt", "th", "vi", "ko", "ja", "zh-Hans", "zh-Hant"};

// Every control the main window binds by name, with the kit class it must be; "" takes
// any control, "Container" any control that holds others.
struct CBoundControl {
    const wchar_t* name;
    const wchar_t* kind;
};

// Names are unique across the tree; BuildsEveryBoundControlOnceWithItsKind counts them over the
// whole tree to prove it.
const CBoundControl kBoundControls[] = {
    {L"minbtn", L"ButtonUI"},
    {L"closebtn", L"ButtonUI"},
    {L"setbtn", L"ButtonUI"},
    {L"plugin_wnd", L""},
    {L"lab_step", L"LabelUI"},
    {L"label_compremd5", L"LabelUI"},
    {L"label_uncompress", L"LabelUI"},
    {L"label_repair_game", L"LabelUI"},
    {L"label_repair_size", L"LabelUI"},
    {L"label_repair_num", L"LabelUI"},
    {L"label_speed", L"LabelUI"},
    {L"label_speed_text", L"LabelUI"},
    {L"label_time", L"LabelUI"},
    {L"label_perent", L"LabelUI"},
    {L"label_remind", L"LabelUI"},
    {L"btn_download", L"ButtonUI"},
    {L"btn_stopdownload", L"ButtonUI"},
    {L"btn_continuedownload", L"ButtonUI"},
    {L"btn_updategame", L"ButtonUI"},
    {L"btn_stopupdate", L"ButtonUI"},
    {L"btn_startgame", L"ButtonUI"},
    {L"btn_cannotdown", L"ButtonUI"},
    {L"btn_featuredown", L"ButtonUI"},
    {L"down_progress", L"SliderUI"},
    {L"uncompress_progress", L"SliderUI"},
    {L"game_path_edit", L"EditUI"},
    {L"btn_choosePath", L"ButtonUI"},
    {L"choosepathHL", L"HorizontalLayoutUI"},
    {L"mobiletips", L"ButtonUI"},
    {L"repair_detail", L"Container"},
    {L"webPayBtn", L"ButtonUI"},
    {L"top_bar", L"Container"},
    {L"logo", L""},
    {L"root", L"Container"},
};

// The launcher shows one of these at a time, depending on its state.
const wchar_t* const kStateButtons[] = {L"btn_download",   L"btn_stopdownload", L"btn_continuedownload",
                                        L"btn_updategame", L"btn_stopupdate",   L"btn_startgame",
                                        L"btn_cannotdown", L"btn_featuredown"};

// The kit's resource source over the registry, as the launcher hands it the skin: a
// layout is found by its skin id, else taken as a path inside the skin.
class CRegistrySource : public IUIResourceSource {
public:
    // Registers itself as the kit's global source for as long as it lives, so it must outlive
    // every window built from the skin. In the fixture it is declared before the window for that
    // reason.
    explicit CRegistrySource(CResourceRegistry& registry) : m_registry(registry)
    {
        CPaintManagerUI::SetResourceSource(this);
    }
    ~CRegistrySource() override { CPaintManagerUI::SetResourceSource(nullptr); }

    bool LoadLayoutText(const std::wstring& idOrPath, std::string* xml) override
    {
        // An id unknown to the registry is tried as a path inside the skin.
        LPCWSTR path = m_registry.GetXmlPath(idOrPath.c_str());
        std::string text = Raw(path != nullptr ? path : idOrPath.c_str());
        // An empty file is reported the same way as an unreadable one.
        if (text.empty()) return false;
        *xml = text;
        return true;
    }
    std::wstring GetText(const std::wstring& id) override { return m_registry.GetText(id.c_str()); }

    // The bytes of a skin file; "" when it cannot be read.
    std::string Raw(LPCWSTR path)
    {
        DWORD size = 0;
        BYTE* data = nullptr;
        // ReadRawFile hands back a fresh buffer; it is copied into the string and then freed with
        // delete[].
        if (!m_registry.ReadRawFile(path, size, data) || data == nullptr) return std::string();
        std::unique_ptr<BYTE[]> owner(data);
        return std::string(reinterpret_cast<char*>(data), size);
    }

private:
    CResourceRegistry& m_registry;
};

// The main window's layout in a window of its own; the two custom elements become plain
// containers, as the launcher makes them before its panels are filled.
class CLauncherSkinWnd : public WindowImplBase {
public:
    // Only the two custom tags are handled here. Returning null for anything else lets the kit
    // build its own classes, and the map counts how often each custom tag appears.
    CControlUI* CreateControl(LPCTSTR pstrClass) override
    {
        std::wstring name = pstrClass;
        if (name != L"AnnLayout" && name != L"ToolbarLayout") return nullptr;
        custom[name]++;
        return new CContainerUI;
    }
    std::map<std::wstring, int> custom;

protected:
    // Resolved through CRegistrySource::LoadLayoutText like any other layout id.
    CDuiString GetSkinFile() override { return L"XML_LAUNCHER"; }
    LPCTSTR GetWindowClassName() const override { return L"CLauncherSkinWnd"; }
};

// Depth-first and parent first. Children are reached only through the IContainer interface, so
// leaf controls end the recursion.
void Walk(CControlUI* control, const std::function<void(CControlUI*)>& visit)
{
    visit(control);
    auto* container = static_cast<IContainerUI*>(control->GetInterface(L"IContainer"));
    if (container == nullptr) return;
    for (int i = 0; i < container->GetCount(); ++i) Walk(container->GetItemAt(i), visit);
}

bool Overlap(const RECT& a, const RECT& b)
{
    // Strict comparisons: rectangles that only share an edge do not overlap, and an all-zero
    // rectangle never overlaps anything.
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

bool Inside(const RECT& inner, const RECT& outer)
{
    // Edges may coincide; a control flush with the window border still counts as inside.
    return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
           inner.bottom <= outer.bottom;
}

std::string Rect(const RECT& rc)
{
    return std::to_string(rc.left) + "," + std::to_string(rc.top) + "," + std::to_string(rc.right) + "," +
           std::to_string(rc.bottom);
}

// The picture an image attribute names: "name" or "file='name' ..." (the kit's forms).
std::wstring ImageName(const std::wstring& value)
{
    // For example, "file='bg.png' corner='2,2,2,2'" gives "bg.png", and "bg.png" alone is returned
    // whole. The 6 skips the length of "file='"; if there is no closing quote, the rest of the
    // text is taken.
    size_t file = value.find(L"file='");
    if (file == std::wstring::npos) return value;
    size_t start = file + 6;
    size_t end = value.find(L'\'', start);
    return value.substr(start, end == std::wstring::npos ? std::wstring::npos : end - start);
}

// A repair download shows the most at once: the version line or the path row, the
// repair totals beside the percentage, the speed and the time left, and a main button.
void ShowBusiestState(CPaintManagerUI* manager)
{
    // Hiding the version line makes room for the repair totals, and the texts below are the widest
    // values the labels are tested with.
    manager->FindControl(L"label_compremd5")->SetVisible(false);
    for (const wchar_t* name : {L"repair_detail", L"label_speed_text", L"label_remind", L"down_progress"}) {
        manager->FindControl(name)->SetVisible(true);
    }
    manager->FindControl(L"label_speed")->SetText(L"1023.99Kb/s");
    manager->FindControl(L"label_time")->SetText(L"23:59:59");
    manager->FindControl(L"label_perent")->SetText(L"100%");
    manager->FindControl(L"label_repair_size")->SetText(L"1024.00/2048.00Mb");
    manager->FindControl(L"label_repair_num")->SetText(L"9999 / 9999 ");
}

class LauncherSkinTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Loads the zipped skin from the test program's resources. The order is fixed: the skin
        // source first, then the registry's res.xml index read from it, then the English table, so
        // that Open finds texts.
        HRSRC found = FindResourceW(nullptr, MAKEINTRESOURCEW(132), L"ZIPRES");
        ASSERT_NE(nullptr, found);
        const void* bytes = LockResource(LoadResource(nullptr, found));
        ASSERT_NE(nullptr, bytes);
        ASSERT_TRUE(CSkinSource::Instance().SetResourceZip(bytes, SizeofResource(nullptr, found)));
        ASSERT_TRUE(registry.LoadResource(L"res.xml", nullptr));
        ASSERT_TRUE(registry.LoadLanguage(source.Raw(registry.GetXmlPath(L"en"))));
    }

    // Builds and lays out the main window's layout; null when it did not build cleanly.
    HWND Open()
    {
        // Layout build errors are collected rather than thrown; an empty text means the layout
        // built cleanly.
        HWND hwnd = window.Create(nullptr, L"Korvath Reign", WS_VISIBLE | WS_OVERLAPPEDWINDOW, WS_EX_WINDOWEDGE);
        EXPECT_NE(nullptr, hwnd);
        EXPECT_EQ(L"", window.GetBuildErrors());
        // Positions are only valid after the queued layout work has run.
        driver.PumpUntilIdle();
        return hwnd;
    }
    CControlUI* Find(const wchar_t* name) { return window.GetPaintManager()->FindControl(name); }

    // Declaration order matters: source refers to registry, and the window is destroyed before the
    // source unregisters itself.
    CResourceRegistry registry;
    CRegistrySource source{registry};
    CUITestDriver driver;
    CLauncherSkinWnd window;
};

TEST_F(LauncherSkinTest, BuildsEveryBoundControlOnceWithItsKind)
{
    ASSERT_NE(nullptr, Open());
    // Each custom element appears once, and both went through CreateControl.
    EXPECT_EQ(1, window.custom[L"AnnLayout"]);
    EXPECT_EQ(1, window.custom[L"ToolbarLayout"]);
    SIZE size = window.GetPaintManager()->GetInitSize();
    EXPECT_EQ(1280, size.cx);
    EXPECT_EQ(720, size.cy);

    std::map<std::wstring, int> names;
    // Counting over the whole tree catches duplicate names, which FindControl would hide by
    // returning just one of them.
    Walk(window.GetPaintManager()->GetRoot(), [&](CControlUI* control) { names[control->GetName()]++; });
    for (const CBoundControl& bound : kBoundControls) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(bound.name)));
        EXPECT_EQ(1, names[bound.name]);
        CControlUI* control = Find(bound.name);
        ASSERT_NE(nullptr, control);
        std::wstring kind = bound.kind;
        if (kind == L"Container") {
            EXPECT_NE(nullptr, control->GetInterface(L"IContainer"));
        } else if (!kind.empty()) {
            EXPECT_EQ(kind, control->GetClass());
        }
    }
    EXPECT_EQ(window.GetPaintManager()->GetRoot(), Find(L"root"));
    // The logo must sit inside top_bar, not just somewhere in the tree.
    CControlUI* logo = window.GetPaintManager()->FindSubControlByName(Find(L"top_bar"), L"logo");
    EXPECT_EQ(Find(L"logo"), logo);
    EXPECT_EQ(Rect(RECT{0, 0, 1280, 720}), Rect(Find(L"root")->GetPos()));

    // The screen starts as a check runs: the play button alone, disabled; the entries that
    // the launcher-info content fills and the panels stay hidden until then.
    int shown = 0;
    // Exactly one of the eight state buttons starts visible.
    for (const wchar_t* name : kStateButtons) shown += Find(name)->IsVisible() ? 1 : 0;
    EXPECT_EQ(1, shown);
    EXPECT_TRUE(Find(L"btn_startgame")->IsVisible());
    EXPECT_FALSE(Find(L"btn_startgame")->IsEnabled());
    EXPECT_FALSE(Find(L"btn_cannotdown")->IsEnabled());
    for (const wchar_t* hidden : {L"plugin_wnd", L"webPayBtn", L"mobiletips", L"repair_detail", L"ann_wnd",
                                  L"toolbar_wnd", L"down_progress", L"uncompress_progress"}) {
        EXPECT_FALSE(Find(hidden)->IsVisible()) << testing::PrintToString(std::wstring(hidden));
    }
}

TEST_F(LauncherSkinTest, EveryShownTextIsATextIdOfEveryLanguageTable)
{
    ASSERT_NE(nullptr, Open());
    std::vector<std::wstring> ids;
    Walk(window.GetPaintManager()->GetRoot(), [&](CControlUI* control) {
        // Only controls whose text is a resource id are collected; the raw text and tooltip are
        // the ids, not the translated words.
        if (!control->IsResourceText()) return;
        for (const CDuiString& text : {control->GetTextRaw(), control->GetAttribute(L"tooltip")}) {
            if (!text.empty()) ids.push_back(text);
        }
    });
    // Captions, tooltips and the eight main buttons.
    EXPECT_GE(ids.size(), 17u);
    for (const char* code : kLanguageCodes) {
        CResourceRegistry table;
        ASSERT_TRUE(table.LoadLanguage(source.Raw(registry.GetXmlPath(Utf8ToWString(code).c_str())))) << code;
        for (const std::wstring& id : ids) {
            // A text counts as present when the table gives back something other than the id
            // itself.
            EXPECT_NE(id, table.GetText(id.c_str())) << code << " " << testing::PrintToString(id);
        }
    }
    EXPECT_EQ(L"Play Now", Find(L"btn_startgame")->GetText());
    EXPECT_EQ(L"Choose Path", Find(L"btn_choosePath")->GetText());
    EXPECT_EQ(L"Minimize", Find(L"minbtn")->GetToolTip());
}

TEST_F(LauncherSkinTest, EveryPictureAndStyleTheLayoutNamesIsInTheSkin)
{
    ASSERT_NE(nullptr, Open());
    int pictures = 0;
    Walk(window.GetPaintManager()->GetRoot(), [&](CControlUI* control) {
        for (const auto& attribute : control->GetAttributes()) {
            const std::wstring& name = attribute.first;
            SCOPED_TRACE(testing::PrintToString(control->GetName() + L" " + name + L"=" + attribute.second));
            if (name == L"style") {
                EXPECT_NE(L"", window.GetPaintManager()->GetStyle(attribute.second.c_str()));
            }
            // Any attribute whose name ends in "image", such as a background or hover picture, and
            // whose value is not empty.
            if (name.size() < 5 || name.compare(name.size() - 5, 5, L"image") != 0 || attribute.second.empty())
                continue;
            std::wstring image = ImageName(attribute.second);
            LPCWSTR path = registry.GetImagePath(image.c_str());
            // rfind with start 0 returns 0 only if the file begins with the PNG signature; a file
            // that cannot be read gives "" and fails here.
            EXPECT_EQ(0u, source.Raw(path != nullptr ? path : image.c_str()).rfind("\x89PNG\r\n\x1a\n", 0));
            ++pictures;
        }
    });
    EXPECT_GE(pictures, 20);
}

TEST_F(LauncherSkinTest, EveryClickableControlIsHitAtItsCentreWithEveryPanelShown)
{
    HWND hwnd = Open();
    ASSERT_NE(nullptr, hwnd);
    // Every optional panel is shown, so the hit checks below run in the most crowded layout.
    for (const wchar_t* name : {L"ann_wnd", L"toolbar_wnd", L"webPayBtn", L"mobiletips"}) Find(name)->SetVisible(true);
    ShowBusiestState(window.GetPaintManager());
    driver.PumpUntilIdle();

    const RECT screen{0, 0, 1280, 720};
    const RECT toolbar = Find(L"toolbar_wnd")->GetPos();
    // The toolbar stays on the right edge, between the top bar and the lower area.
    EXPECT_EQ(Rect(RECT{1142, 40, 1280, 570}), Rect(toolbar));
    EXPECT_EQ(336, Find(L"ann_wnd")->GetPos().right - Find(L"ann_wnd")->GetPos().left);
    EXPECT_FALSE(Overlap(Find(L"ann_wnd")->GetPos(), Find(L"top_bar")->GetPos()));
    EXPECT_FALSE(Overlap(Find(L"ann_wnd")->GetPos(), Find(L"bottom_bar")->GetPos()));

    std::vector<const wchar_t*> clickable = {L"setbtn", L"minbtn", L"closebtn", L"mobiletips", L"webPayBtn"};
    for (const wchar_t* state : kStateButtons) {
        // Mirrors the launcher's switching: the step label gives way to the path row only in the
        // download state.
        for (const wchar_t* other : kStateButtons) Find(other)->SetVisible(other == state);
        Find(L"lab_step")->SetVisible(state != std::wstring(L"btn_download"));
        Find(L"choosepathHL")->SetVisible(state == std::wstring(L"btn_download"));
        driver.PumpUntilIdle();
        const RECT rc = Find(state)->GetPos();
        EXPECT_EQ(220, rc.right - rc.left) << testing::PrintToString(std::wstring(state));
        EXPECT_EQ(64, rc.bottom - rc.top) << testing::PrintToString(std::wstring(state));
        std::vector<const wchar_t*> now = clickable;
        now.push_back(state);
        if (state == std::wstring(L"btn_download")) now.push_back(L"btn_choosePath");
        for (const wchar_t* name : now) {
            SCOPED_TRACE(testing::PrintToString(std::wstring(state) + L": " + name));
            const RECT pos = Find(name)->GetPos();
            EXPECT_TRUE(Inside(pos, screen)) << Rect(pos);
            EXPECT_FALSE(Overlap(pos, toolbar)) << Rect(pos);
            // A hit test at the centre returns the control only if nothing drawn above it covers
            // that point.
            POINT centre{(pos.left + pos.right) / 2, (pos.top + pos.bottom) / 2};
            EXPECT_EQ(Find(name), window.GetPaintManager()->FindControl(centre));
        }
    }

    // The overlay of a modal dialog covers the whole window and takes every click.
    Find(L"plugin_wnd")->SetVisible(true);
    driver.PumpUntilIdle();
    EXPECT_EQ(Rect(screen), Rect(Find(L"plugin_wnd")->GetPos()));
    // Even a point in the top-right corner, where the title-bar buttons sit, reaches the overlay
    // while it is shown.
    EXPECT_EQ(Find(L"plugin_wnd"), window.GetPaintManager()->FindControl(POINT{1260, 20}));
}

TEST_F(LauncherSkinTest, EveryLanguageFitsItsRowsAndButtons)
{
    // Reuses the fixture's registry, loading one language after another, and builds a fresh window
    // for each so the texts are applied at build time.
    for (const char* code : kLanguageCodes) {
        SCOPED_TRACE(code);
        ASSERT_TRUE(registry.LoadLanguage(source.Raw(registry.GetXmlPath(Utf8ToWString(code).c_str()))));
        CLauncherSkinWnd shown;
        ASSERT_NE(nullptr, shown.Create(nullptr, L"Korvath Reign", WS_VISIBLE | WS_OVERLAPPEDWINDOW, 0));
        CPaintManagerUI* manager = shown.GetPaintManager();
        ShowBusiestState(manager);
        // Runs once with the step label and once with the path-choosing row, since they take turns
        // in the same space.
        for (bool choosing : {false, true}) {
            manager->FindControl(L"lab_step")->SetVisible(!choosing);
            manager->FindControl(L"choosepathHL")->SetVisible(choosing);
            driver.PumpUntilIdle();
            if (choosing) {
                const RECT edit = manager->FindControl(L"game_path_edit")->GetPos();
                EXPECT_GE(edit.right - edit.left, 300);
            }
            // Nothing runs out of its row or into its neighbour.
            for (const wchar_t* row : {L"path_row", L"state_row", L"speed_row", L"repair_detail", L"choosepathHL"}) {
                auto* items = static_cast<IContainerUI*>(manager->FindControl(row)->GetInterface(L"IContainer"));
                const RECT area = manager->FindControl(row)->GetPos();
                // Starts as an all-zero rectangle, so the first visible item never counts as
                // overlapping.
                RECT previous{0, 0, 0, 0};
                for (int i = 0; i < items->GetCount(); ++i) {
                    CControlUI* item = items->GetItemAt(i);
                    if (!item->IsVisible()) continue;
                    SCOPED_TRACE(testing::PrintToString(item->GetName() + L" in " + row));
                    EXPECT_TRUE(Inside(item->GetPos(), area)) << Rect(item->GetPos()) << " " << Rect(area);
                    EXPECT_FALSE(Overlap(item->GetPos(), previous)) << Rect(item->GetPos());
                    previous = item->GetPos();
                }
            }
        }
        for (const wchar_t* name : kStateButtons) {
            // The state buttons are read through the Label interface to get their text padding and
            // font.
            auto* button = static_cast<CLabelUI*>(manager->FindControl(name)->GetInterface(L"Label"));
            const RECT pad = button->GetTextPadding();
            SIZE text = CRenderEngine::GetTextSize(manager, button->GetText().c_str(), button->GetFont(), 0);
            // The measured text must fit the 220-pixel button width after both side paddings.
            EXPECT_LE(text.cx, 220 - pad.left - pad.right) << testing::PrintToString(button->GetText());
        }
    }
}

} // namespace
