/*
 * Renders the auto-download authorization dialog with the runtime set as for its first showing,
 * then compares the image with a stored golden one. The runtime is a process-wide instance, so its
 * first-pop flag is saved and put back at the end. Clicking Cancel inside the modal loop ends the
 * dialog, with 2 as both the return value and m_result.
 */
#include "CFeatureDownDlg.h"
#include "runtime/CGameCilentRuntime.h"
#include "MainWindowProbe.h"

#include <UiGolden.h>
#include <UiRender.h>
#include <cairo.h>

namespace {

class FeatureDownRenderTest : public CMainWindowStateTest {};

} // namespace

// The dialog as the presenter draws it on its first showing.
TEST_F(FeatureDownRenderTest, DialogMatchesItsGoldenRender)
{
    CGameCilentRuntime* runtime = CGameCilentRuntime::GetInstance();
    const int firstPop = runtime->m_firstPopFeatureDonwDlg;
    runtime->m_enableAutoDown = 1;
    runtime->m_firstPopFeatureDonwDlg = 1;
    // Shown as the desktop shows it: /home/me/Games/QARTEX Game/.
    runtime->m_autoDownPath = "Z:\\home\\me\\Games\\QARTEX Game\\";
    Open();
    CFeatureDownDlg dialog;
    ASSERT_NE(nullptr, dialog.Create(Window()->GetHWND(), L"Auto-download Authorization",
                                     WS_VISIBLE | WS_OVERLAPPEDWINDOW, WS_EX_WINDOWEDGE));
    m_driver->AnswerNextModal([&](HWND shown) {
        cairo_surface_t* render = UiRenderManager(dialog.GetPaintManager());
        EXPECT_NE(nullptr, render);
        if (render) {
            EXPECT_TRUE(MatchesGolden(render, "FeatureDownDlg"));
            cairo_surface_destroy(render);
        }
        return m_driver->Click(shown, L"btnCancel");
    });
    EXPECT_EQ(2u, dialog.ShowModal());
    EXPECT_EQ(2, dialog.m_result);
    runtime->m_firstPopFeatureDonwDlg = firstPop;
}
