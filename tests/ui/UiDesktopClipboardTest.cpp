/*
 * Checks, on a virtual X desktop, that text copied through the Win32-style clipboard can be pasted
 * by xclip. The fixture opens a small popup on the desktop and waits for its first paint before
 * any case runs. Copy fills the clipboard the way a program of the layer does, and UiReadClipboard
 * runs xclip and returns what it printed.
 */
#include "UiDesktopFixture.h"
#include "UiPresenter.h"
#include "UiRecorders.h"
#include "UiTestWindows.h"
#include "WinClipboard.h"

#include <cstring>

using namespace DuiLib;

// The layer's clipboard on a desktop: what the kit's thread puts there, other programs
// (xclip) paste.
namespace {

const wchar_t kClipboardXml[] = LR"(<Window size="200,100"><VerticalLayout bkcolor="#FF303030"/></Window>)";

class UiDesktopClipboard : public UiDesktop {
protected:
    void SetUp() override
    {
        UiDesktop::SetUp();
        // When the base skipped (a tool is missing) or failed, no window is made.
        if (IsSkipped() || HasFatalFailure()) return;
        window = std::make_unique<CXmlWindow>(kClipboardXml);
        window->Create(nullptr, L"clipboard", WS_POPUP | WS_VISIBLE, 0, 20, 20, 0, 0);
        // Waiting for a paint makes sure the window is up on the display before the clipboard is
        // used.
        ASSERT_TRUE(PumpUntil([&] { return UiPresenterStats(*window).paints > 0; }));
    }
    void TearDown() override
    {
        // The window is destroyed while its display still exists, before the desktop is stopped.
        window.reset();
        UiDesktop::TearDown();
    }
    // What a program of the layer does to copy text.
    static bool Copy(const std::wstring& text)
    {
        if (!OpenClipboard(nullptr)) return false;
        EmptyClipboard();
        // The size counts the terminating zero that CF_UNICODETEXT needs: "kept" takes 5 wide
        // characters.
        HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, (text.size() + 1) * sizeof(wchar_t));
        std::memcpy(GlobalLock(memory), text.c_str(), (text.size() + 1) * sizeof(wchar_t));
        GlobalUnlock(memory);
        bool set = SetClipboardData(CF_UNICODETEXT, memory) != nullptr;
        // CloseClipboard is called first, so the clipboard is closed even when SetClipboardData
        // failed.
        return CloseClipboard() && set;
    }
    std::unique_ptr<CXmlWindow> window;
};

TEST_F(UiDesktopClipboard, OtherProgramsPasteTheCopiedTextExactly)
{
    struct Case {
        const wchar_t* copied;
        const char* pasted;
    } cases[] = {
        {L"Time: \t2024-05-01\r\nResult: \t1\r\n\r\n", "Time: \t2024-05-01\r\nResult: \t1\r\n\r\n"},
        {L"\u00e9t\u00e9 \u8fde\u63a5 \U0001F600", "\u00e9t\u00e9 \u8fde\u63a5 \U0001F600"},
        {L"", ""},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(Copy(c.copied));
        std::string pasted;
        ASSERT_TRUE(UiReadClipboard(*this, &pasted)) << "xclip could not read the clipboard";
        EXPECT_EQ(c.pasted, pasted);
    }
}

TEST_F(UiDesktopClipboard, AnEmptiedClipboardGivesTheSelectionUp)
{
    ASSERT_TRUE(Copy(L"kept"));
    std::string pasted;
    ASSERT_TRUE(UiReadClipboard(*this, &pasted));
    EXPECT_EQ("kept", pasted);
    ASSERT_TRUE(OpenClipboard(nullptr));
    ASSERT_TRUE(EmptyClipboard());
    ASSERT_TRUE(CloseClipboard());
    // After the clipboard is emptied, xclip finds nothing to read, so reading fails.
    EXPECT_FALSE(UiReadClipboard(*this, &pasted));
}

} // namespace
