/*
 * Checks the launcher update dialog against stored golden renders. The dialog is created over the
 * main window with a fixed version text. While it is modal, its paint manager is drawn with cairo
 * twice, once for the offer page and once for the download page, and each surface is compared with
 * its golden before the dialog is cancelled.
 */
#include <UiGolden.h>
#include <UiRender.h>
#include <cairo.h>

#include "LifecycleMessages.h"
#include "dialogs/CLauncherUpdateWnd.h"
#include "support/MainWindowFixture.h"

using namespace DuiLib;

namespace {

class LauncherUpdateRenderTest : public CMainWindowTest {};

} // namespace

// The offer and the download page of the dialog, drawn as the presenter draws them.
TEST_F(LauncherUpdateRenderTest, OfferAndDownloadPagesMatchTheirGoldenRenders)
{
    HWND main = Open();
    CLauncherUpdateWnd dialog;
    dialog.m_versionText = L"Current Version: 1.7.3 Latest Version: 1.9.0";
    ASSERT_NE(nullptr, dialog.Create(main, L"Launcher Update", WS_VISIBLE | WS_OVERLAPPEDWINDOW, WS_EX_WINDOWEDGE));
    // An empty error text means the dialog's layout built.
    EXPECT_EQ(L"", dialog.GetBuildErrors());
    m_driver->AnswerNextModal([&](HWND shown) {
        for (const char* golden : {"LauncherUpdateWnd_offer", "LauncherUpdateWnd_download"}) {
            SCOPED_TRACE(golden);
            // For the second render, tab 1 is selected, the update button hidden and 40 % progress
            // posted, so the page matches a confirmed download.
            if (std::string(golden) == "LauncherUpdateWnd_download") {
                // The page a confirmed download shows at 40 %, without the update button.
                dialog.m_tabdlg->SelectItem(1);
                dialog.m_btnUpdate->SetVisible(false);
                m_driver->PostAndPump(shown, WM_LAUNCHER_DOWNLOAD_PROGRESS, 40, 0);
            }
            cairo_surface_t* render = UiRenderManager(dialog.GetPaintManager());
            EXPECT_NE(nullptr, render);
            if (render) {
                EXPECT_TRUE(MatchesGolden(render, golden));
                cairo_surface_destroy(render);
            }
        }
        return m_driver->Click(shown, L"btnCancel");
    });
    // btnCancel ends the modal loop with 1.
    EXPECT_EQ(1u, dialog.ShowModal());
}
