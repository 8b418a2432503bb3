/*
 * Compares the error pop-up's drawing with stored golden images, once for each layout that
 * ShowMsgBox takes (inset 0 and 1). The main window is opened first so that the box has an owner.
 * Inside the modal loop, the answer callback renders the box's paint manager to a cairo surface,
 * compares it and frees it. Clicking Cancel then ends the loop.
 */
#include <UiGolden.h>
#include <UiRender.h>
#include <cairo.h>

#include "MainWindowProbe.h"
#include "dialogs/CErrorMsgWnd.h"
#include "support/MainWindowFixture.h"

#include <memory>

using namespace DuiLib;

namespace {

class ErrorMsgRenderTest : public CMainWindowTest {};

} // namespace

// Both layouts of the pop-up, drawn as the presenter draws them while the box is shown.
TEST_F(ErrorMsgRenderTest, BoxLayoutsMatchTheirGoldenRenders)
{
    Open();
    const struct {
        int inset;
        const char* golden;
    } rows[] = {{0, "ErrorMsgWnd_box"}, {1, "ErrorMsgWnd_inset"}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.golden);
        std::unique_ptr<CErrorMsgWnd> box =
            CErrorMsgWnd::ShowMsgBox(Window(), L"Error", L"Network error, please check your connection and try again.",
                                     L"Retry", L"Cancel", row.inset);
        ASSERT_NE(nullptr, box);
        m_driver->AnswerNextModal([&](HWND shown) {
            cairo_surface_t* render = UiRenderManager(box->GetPaintManager());
            EXPECT_NE(nullptr, render);
            if (render) {
                EXPECT_TRUE(MatchesGolden(render, row.golden));
                cairo_surface_destroy(render);
            }
            return m_driver->Click(shown, L"btnCancel");
        });
        // Clicking btnCancel makes ShowModal return 2. The other error-box tests expect the same
        // value for Cancel.
        EXPECT_EQ(2u, box->ShowModal());
    }
}
