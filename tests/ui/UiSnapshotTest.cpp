/*
 * Builds a window from a layout held in memory, adds two items to its combo box and selects the
 * second, then lets the message queue settle. It compares a UTF-8 text snapshot of the window with
 * a golden file. CFakeResources supplies the layout and texts while it lives, CXmlWindow builds
 * the controls, and CUITestDriver pumps the queue and takes the snapshot.
 */
#include "UiTestWindows.h"
#include "UiText.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

using namespace DuiLib;

namespace {

// Reads the whole file as raw bytes. A file that cannot be opened yields an empty string, so a
// missing golden file shows up as a failed comparison.
std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    return content.str();
}

// The control tree of a layout with every kind of control, as text, against the golden
// file beside the layout. Set UI_UPDATE_GOLDEN=1 to write the golden file anew.
TEST(UiSnapshotTest, EveryControlKindMatchesTheGoldenText)
{
    CUITestDriver driver;
    CFakeResources resources;
    resources.layouts[L"XML_ALL"] = ReadFile(UI_TEST_DATA "/every_control.xml");
    // Text ids the layout refers to; any id not listed here comes back from GetText as the id
    // itself.
    resources.texts = {{L"HINT", L"Notice"},
                       {L"MINIMIZE", L"Minimise<n>to the tray"},
                       {L"ANN_GET_MORE", L"<a more_btn><c #B5B5B5><f 12>View More</f></c></a>"},
                       {L"GENERAL_SETTING", L"General"},
                       {L"GAME_RESOURCE", L"Game Resources"},
                       {L"LAUNCH_WHEN_START", L"Launch on Startup"},
                       {L"LAUNCH_SETTING", L"Startup"}};
    CXmlWindow window(L"XML_ALL", L"CSnapshotWnd");
    HWND hwnd = window.Create(nullptr, L"Snapshot", WS_VISIBLE | WS_OVERLAPPEDWINDOW, 0);
    ASSERT_NE(hwnd, nullptr);
    ASSERT_EQ(window.GetBuildErrors(), L"");
    // The cast is unchecked, so the layout must contain a combo with exactly this name or the loop
    // below dereferences null.
    auto* combo = static_cast<CComboUI*>(window.GetPaintManager()->FindControl(L"langChageCombox"));
    for (const wchar_t* name : {L"English", L"\ud55c\uad6d\uc5b4"}) {
        auto* item = new CListLabelElementUI;
        item->SetText(name);
        item->SetFixedHeight(32);
        combo->Add(item);
    }
    combo->SelectItem(1, false, false);
    // Pumping after the selection lets any layout and paint work it queued finish before the
    // snapshot is taken.
    driver.PumpUntilIdle();

    std::string actual = UiToUtf8(driver.Snapshot(hwnd));
    std::string goldenPath = UI_TEST_DATA "/every_control.txt";
    // The golden file is rewritten before the comparison, so a run with UI_UPDATE_GOLDEN=1
    // compares the new text with itself and always passes.
    if (const char* update = getenv("UI_UPDATE_GOLDEN"); update != nullptr && *update == '1') {
        std::ofstream(goldenPath, std::ios::binary) << actual;
    }
    EXPECT_EQ(actual, ReadFile(goldenPath));
}

} // namespace
