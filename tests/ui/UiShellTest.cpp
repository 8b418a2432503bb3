/*
 * Drives the shell features a launcher window relies on (tray icon, taskbar progress, window
 * flashing, clipboard text, the folder picker and the kit's menu windows) against a window built
 * from XML, then reads back what each call left behind through the harness's inspection functions
 * such as UiTrayIcons, Win32TaskbarProgress, UiFlashCount, UiClipboardText and
 * FolderPickerRequests. Each test gets a fresh visible overlapped window from SetUp, and results
 * are only read after the driver has pumped the posted messages.
 */
#include "UiTestWindows.h"
#include "WinTaskbar.h"

#include <gtest/gtest.h>

#include <thread>

using namespace DuiLib;

namespace {

const wchar_t kMainXml[] = LR"(<Window size="800,600"><VerticalLayout name="root">
    <Button name="btn" height="40"/></VerticalLayout></Window>)";

class UiShellTest : public ::testing::Test {
protected:
    // The window is created and the queue pumped until idle, so the creation and layout messages
    // are handled before any test queries or clicks the window.
    void SetUp() override
    {
        hwnd = window.Create(nullptr, L"Korvath Reign", WS_VISIBLE | WS_OVERLAPPEDWINDOW, 0);
        ASSERT_NE(hwnd, nullptr);
        driver.PumpUntilIdle();
    }
    CUITestDriver driver;
    CXmlWindow window{kMainXml, L"CShellMain"};
    HWND hwnd = nullptr;
};

TEST_F(UiShellTest, TrayIconIsAddedOnceAndDeliversMouseMessagesToItsWindow)
{
    CTrayIcon tray(WM_USER + 1);
    tray.CreateTrayIcon(hwnd, 130, L"Korvath Reign");
    // A second create on the same object is expected to be ignored: the single record below still
    // carries the first call's resource and tip.
    tray.CreateTrayIcon(hwnd, 131, L"again");
    std::vector<UiTrayIconRecord> icons = UiTrayIcons();
    ASSERT_EQ(icons.size(), 1u);
    EXPECT_EQ(icons[0].hwnd, hwnd);
    EXPECT_EQ(icons[0].iconResource, 130u);
    EXPECT_EQ(icons[0].tip, L"Korvath Reign");
    EXPECT_EQ(icons[0].callbackMessage, static_cast<UINT>(WM_USER + 1));
    LPARAM mouse = 0;
    // The tray icon reports mouse actions as its callback message with the mouse message in
    // lParam, so a right-button release should arrive here as lParam == WM_RBUTTONUP.
    window.onMessage = [&](UINT message, WPARAM, LPARAM lParam) {
        if (message == WM_USER + 1) mouse = lParam;
    };
    // ClickTrayIcon returns whether an icon for the window was there to receive the click, which
    // is why the same call is expected to fail after DeleteTrayIcon.
    ASSERT_TRUE(driver.ClickTrayIcon(hwnd, WM_RBUTTONUP));
    EXPECT_EQ(mouse, static_cast<LPARAM>(WM_RBUTTONUP));
    tray.DeleteTrayIcon();
    EXPECT_TRUE(UiTrayIcons().empty());
    EXPECT_FALSE(tray.IsVisible());
    EXPECT_FALSE(driver.ClickTrayIcon(hwnd, WM_LBUTTONUP));
}

TEST_F(UiShellTest, TaskbarProgressIsRecordedPerWindowFromAnyThread)
{
    ITaskbarList3* taskbar = nullptr;
    ASSERT_EQ(CoCreateInstance(CLSID_TaskbarList, nullptr, CLSCTX_INPROC_SERVER, IID_ITaskbarList3,
                               reinterpret_cast<void**>(&taskbar)),
              S_OK);
    ASSERT_NE(taskbar, nullptr);
    EXPECT_EQ(taskbar->HrInit(), S_OK);
    TBPFLAG state = TBPF_PAUSED;
    ULONGLONG done = 1, total = 1;
    // Before any progress call the window has no record, so the query returns false; the out
    // values start at values the later checks must overwrite.
    EXPECT_FALSE(Win32TaskbarProgress(hwnd, &state, &done, &total));
    // The value is set on another thread and joined, so the record must be visible on the test
    // thread as soon as the join returns.
    std::thread([&] { taskbar->SetProgressValue(hwnd, 42, 100); }).join();
    ASSERT_TRUE(Win32TaskbarProgress(hwnd, &state, &done, &total));
    // A value set without an earlier state turns the state to normal, here 42 of 100.
    EXPECT_EQ(state, TBPF_NORMAL);
    EXPECT_EQ(done, 42u);
    EXPECT_EQ(total, 100u);
    // The error state is set first and a value after it, to show that setting a value does not
    // reset the state to normal.
    taskbar->SetProgressState(hwnd, TBPF_ERROR);
    taskbar->SetProgressValue(hwnd, 50, 100);
    ASSERT_TRUE(Win32TaskbarProgress(hwnd, &state, &done, &total));
    EXPECT_EQ(state, TBPF_ERROR) << "a value keeps the error state";
    taskbar->SetProgressState(hwnd, TBPF_NOPROGRESS);
    ASSERT_TRUE(Win32TaskbarProgress(hwnd, &state, &done, &total));
    EXPECT_EQ(state, TBPF_NOPROGRESS);
    // A release count of zero shows the test held the only reference to the object.
    EXPECT_EQ(taskbar->Release(), 0u);

    // With the taskbar made unavailable, creation must fail and, as COM requires on failure, set
    // the out pointer to null; it is preset to a non-null value so that reset can be seen.
    Win32SetTaskbarAvailable(false);
    ITaskbarList3* missing = reinterpret_cast<ITaskbarList3*>(1);
    EXPECT_TRUE(FAILED(CoCreateInstance(CLSID_TaskbarList, nullptr, CLSCTX_INPROC_SERVER, IID_ITaskbarList3,
                                        reinterpret_cast<void**>(&missing))));
    EXPECT_EQ(missing, nullptr);
}

TEST_F(UiShellTest, FlashWindowIsCounted)
{
    EXPECT_EQ(UiFlashCount(hwnd), 0);
    EXPECT_TRUE(FlashWindow(hwnd, TRUE));
    EXPECT_EQ(UiFlashCount(hwnd), 1);
}

TEST_F(UiShellTest, UnicodeTextGoesOnTheClipboardThroughMovableMemory)
{
    std::wstring text = L"Network Test\r\n\u4e2d\u6587";
    ASSERT_TRUE(OpenClipboard(nullptr));
    ASSERT_TRUE(EmptyClipboard());
    // The size counts the terminating null, and the copy below takes it as well; once
    // SetClipboardData succeeds the clipboard owns the memory, so the test does not free it.
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, (text.size() + 1) * sizeof(wchar_t));
    ASSERT_NE(memory, nullptr);
    auto* chars = static_cast<wchar_t*>(GlobalLock(memory));
    ASSERT_NE(chars, nullptr);
    wmemcpy(chars, text.c_str(), text.size() + 1);
    GlobalUnlock(memory);
    EXPECT_EQ(SetClipboardData(CF_UNICODETEXT, memory), memory);
    EXPECT_TRUE(CloseClipboard());
    std::wstring got;
    ASSERT_TRUE(UiClipboardText(&got));
    EXPECT_EQ(got, text);
    // A busy clipboard refuses to open.
    UiSetClipboardBusy(true);
    EXPECT_FALSE(OpenClipboard(nullptr));
    UiSetClipboardBusy(false);
    // Emptying the clipboard and closing it leaves no text, so UiClipboardText must report false.
    EXPECT_TRUE(OpenClipboard(nullptr));
    EXPECT_TRUE(EmptyClipboard());
    EXPECT_TRUE(CloseClipboard());
    EXPECT_FALSE(UiClipboardText(&got));
}

// Browse callback: when the picker reports it is initialised, it sends the path string held in
// data (the BROWSEINFOW lParam) as the first selection; TRUE marks that argument as a path rather
// than an item list.
int PickerCallback(HWND hwnd, UINT message, LPARAM lParam, LPARAM data)
{
    if (message == BFFM_INITIALIZED) SendMessageW(hwnd, BFFM_SETSELECTIONW, TRUE, data);
    return 0;
}

TEST_F(UiShellTest, FolderPickerOpensOnTheCallersSelectionAndReturnsTheAnswer)
{
    std::wstring initial = L"C:\\Launcher\\QARTEX Game\\";
    wchar_t display[MAX_PATH] = {};
    BROWSEINFOW info{};
    info.hwndOwner = hwnd;
    info.lpszTitle = L"Choose Path";
    info.ulFlags = BIF_RETURNONLYFSDIRS;
    info.lpfn = PickerCallback;
    info.lParam = reinterpret_cast<LPARAM>(initial.c_str());
    info.pszDisplayName = display;
    // Answers are used one per picker call in order: the first picks a folder, the empty second
    // one cancels, and the third call finds none queued and cancels too.
    driver.AnswerNextFolderPicker(L"D:\\Games");
    driver.AnswerNextFolderPicker(L"");
    PIDLIST_ABSOLUTE chosen = SHBrowseForFolderW(&info);
    ASSERT_NE(chosen, nullptr);
    wchar_t path[MAX_PATH] = {};
    ASSERT_TRUE(SHGetPathFromIDListW(chosen, path));
    CoTaskMemFree(chosen);
    EXPECT_STREQ(path, L"D:\\Games");
    // The display name buffer receives only the last part of the chosen path.
    EXPECT_STREQ(display, L"Games");
    // The owner must be enabled again once the modal picker returns.
    EXPECT_TRUE(IsWindowEnabled(hwnd));
    EXPECT_EQ(SHBrowseForFolderW(&info), nullptr) << "the second answer cancels";
    EXPECT_EQ(SHBrowseForFolderW(&info), nullptr) << "no answer cancels";
    // Every call is recorded, cancelled ones included, and the first record holds the selection
    // the callback sent at initialisation.
    std::vector<UiFolderPickerRequest> requests = driver.FolderPickerRequests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].owner, hwnd);
    EXPECT_EQ(requests[0].title, L"Choose Path");
    EXPECT_EQ(requests[0].initialSelection, initial);
    EXPECT_EQ(requests[0].flags, BIF_RETURNONLYFSDIRS);
}

TEST_F(UiShellTest, MenuWindowGrowsFromItsPointHandsClicksToTheMainWindowAndClosesOnFocusLoss)
{
    CFakeResources resources;
    resources.layouts[L"XML_MENU"] = R"(<Window bktrans="true"><Menu name="menu"/></Window>)";
    std::vector<std::wstring> clicks;
    window.onClick = [&](TNotifyUI& msg) { clicks.push_back(msg.pSender->GetName()); };
    auto menu = std::make_shared<CMenuWnd>();
    RECT main;
    GetWindowRect(hwnd, &main);
    POINT at{main.left + 100, main.top + 50};
    menu->Init(nullptr, L"XML_MENU", at, window.GetPaintManager());
    ASSERT_TRUE(IsWindow(menu->GetHWND()));
    CMenuUI* list = menu->GetMenuUI();
    ASSERT_NE(list, nullptr);
    // Two elements of 152 by 40 each, so ResizeMenu should make the window 152 wide and 80 high
    // with its top-left corner at the given point.
    for (int i = 0; i < 2; ++i) {
        auto* element = new CMenuElementUI;
        element->SetFixedWidth(152);
        element->SetFixedHeight(40);
        auto* button = new CButtonUI;
        button->SetName(L"tool_bar_menu");
        button->SetText(L"Link");
        element->Add(button);
        list->Add(element);
    }
    menu->ResizeMenu();
    RECT rc;
    GetWindowRect(menu->GetHWND(), &rc);
    EXPECT_EQ(rc.left, at.x);
    EXPECT_EQ(rc.top, at.y);
    EXPECT_EQ(rc.right - rc.left, 152);
    EXPECT_EQ(rc.bottom - rc.top, 80);
    // With bottom alignment the point becomes the menu's bottom edge instead of its top edge.
    menu->SetBasedPoint(POINT{at.x, main.bottom - 75}, eMenuAlignment_Left | eMenuAlignment_Bottom);
    menu->ResizeMenu();
    GetWindowRect(menu->GetHWND(), &rc);
    EXPECT_EQ(rc.bottom, main.bottom - 75);
    driver.PumpUntilIdle();
    ASSERT_TRUE(driver.Click(menu->GetHWND(), L"tool_bar_menu"));
    EXPECT_EQ(clicks, std::vector<std::wstring>{L"tool_bar_menu"});
    std::vector<UINT> leaves;
    window.onMessage = [&](UINT message, WPARAM, LPARAM) {
        if (message == UIMSG_MENU_MOUSELEAVE) leaves.push_back(message);
    };
    // Moving the mouse from the menu into the main window must send the main window exactly one
    // menu mouse-leave message.
    driver.MoveMouse(menu->GetHWND(), 10, 10);
    driver.MoveMouse(hwnd, 10, 10);
    EXPECT_EQ(leaves.size(), 1u);
    // Focus moving to the main window closes the menu: its window is destroyed after pumping,
    // while the shared object lives on and reports that it is closing.
    SetFocus(hwnd);
    driver.PumpUntilIdle();
    EXPECT_FALSE(IsWindow(menu->GetHWND()));
    EXPECT_TRUE(menu->IsClosing());
}

TEST_F(UiShellTest, TheGlobalMenuStateIsClearedAtOnce)
{
    CFakeResources resources;
    resources.layouts[L"XML_MENU"] = R"(<Window><Menu/></Window>)";
    CMenuWnd first, second;
    first.Init(nullptr, L"XML_MENU", POINT{0, 0}, window.GetPaintManager());
    second.Init(nullptr, L"XML_MENU", POINT{0, 0}, window.GetPaintManager());
    // DestroyMenu is static and closes every open menu window in one call, without pumping.
    CMenuWnd::DestroyMenu();
    EXPECT_FALSE(IsWindow(first.GetHWND()));
    EXPECT_FALSE(IsWindow(second.GetHWND()));
}

} // namespace
