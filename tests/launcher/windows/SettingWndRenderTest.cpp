#include <UiGolden.h>
#include <UiRender.h>
#include <cairo.h>

#include "SettingWndFixture.h"

#include "runtime/CGameCilentRuntime.h"

using namespace DuiLib;

namespace {

class SettingWndRenderTest : public CSettingWndTest {};

} // namespace

// The dialog as the presenter draws it while it is shown, with values that do not depend
// on the machine (the device line is set to a fixed text).
TEST_F(SettingWndRenderTest, TheDialogMatchesItsGoldenRender)
{
    CGameCilentRuntime* runtime = CGameCilentRuntime::GetInstance();
    runtime->m_gameSavePath = L"D:\\Games\\QARTEX Game\\";
    runtime->m_gameVersion = L"2.0.0";
    runtime->m_startAfterGame = L"true";
    runtime->m_closeType = L"1";
    runtime->m_speedLimit = L"2048";
    runtime->m_language = L"en";
    CSettingWnd dialog;
    SetUsualData(dialog);
    Run(dialog, [&](HWND d) {
        m_driver->Find(d, L"udidLab")->SetText(L"UDID: 0123456789ABCDEF0123456789ABCDEF");
        m_driver->PumpUntilIdle();
        cairo_surface_t* render = UiRenderManager(dialog.GetPaintManager());
        ASSERT_NE(nullptr, render);
        EXPECT_EQ(800, cairo_image_surface_get_width(render));
        EXPECT_EQ(600, cairo_image_surface_get_height(render));
        EXPECT_TRUE(MatchesGolden(render, "SettingWnd"));
        cairo_surface_destroy(render);
        EXPECT_TRUE(m_driver->Click(d, L"btnCancel"));
    });
}
