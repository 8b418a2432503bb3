// Shows a launcher-like window through the presenter on a private Xvfb, leaves it idle
// for 10 s and prints the CPU share this process used (goal: under 1 % of a core) and its
// wake-ups, then changes one progress bar and prints how many controls and pixels the
// repaint touched against the window's totals. Needs Xvfb (scripts/deps installs it).
// With --first-frame (and DISPLAY set) it only shows the window until its first frame:
// the window kit's own start, which bench_start_launcher measures.
#include "BenchXvfb.h"
#include "UIlib.h"
#include "UiPresenter.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/resource.h>
#include <unistd.h>

using namespace DuiLib;

namespace {

const wchar_t* kLayout = LR"(<Window size="900,560" caption="0,0,0,40">
  <Font id="0" name="Tahoma" size="12" default="true"/>
  <VerticalLayout name="root" bkcolor="#FF1C2430" bkcolor2="#FF2E3C50">
    <HorizontalLayout height="40" bkcolor="#FF10161E">
      <Label text="Launcher" textcolor="#FFFFFFFF" textpadding="12,0,0,0"/>
      <Button name="btn_min" width="40" text="_" textcolor="#FFFFFFFF"/>
      <Button name="btn_close" width="40" text="X" textcolor="#FFFFFFFF"/>
    </HorizontalLayout>
    <HorizontalLayout>
      <VerticalLayout width="340" inset="16,16,16,16" childpadding="8">
        <Label height="180" bkcolor="#FF3A4A60" text="Banner" align="center" textcolor="#FFFFFFFF"/>
        <Text height="60" showhtml="true" textcolor="#FFD0D8E0" text="News &lt;a x&gt;one&lt;/a&gt; and &lt;a y&gt;two&lt;/a&gt;"/>
      </VerticalLayout>
      <Control/>
    </HorizontalLayout>
    <VerticalLayout height="100" inset="16,10,16,10" childpadding="6" bkcolor="#C0000000">
      <Label name="label_speed_text" height="20" text="Downloading 12.3 MB/s" textcolor="#FFFFFFFF"/>
      <Progress name="progress" height="12" value="35" bkcolor="#FF404040" forecolor="#FFF0A020"/>
      <Button name="btn_download" height="40" width="200" text="Pause" bkcolor="#FFE08020" textcolor="#FFFFFFFF"/>
    </VerticalLayout>
  </VerticalLayout>
</Window>)";

class CIdleWindow : public WindowImplBase {
public:
    LRESULT HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override
    {
        if (uMsg == WM_TIMER && wParam == 1) PostQuitMessage(0);
        bHandled = FALSE;
        return 0;
    }

protected:
    CDuiString GetSkinFile() override { return kLayout; }
    LPCTSTR GetWindowClassName() const override { return L"CIdleWindow"; }
};

// Times this process's threads blocked and were woken again.
long Wakes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_nvcsw;
}

double CpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

void PumpFor(int ms)
{
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    MSG msg{};
    while (std::chrono::steady_clock::now() < end) {
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
        usleep(2000);
    }
}

int CountControls(CControlUI* control)
{
    int count = 1;
    if (auto* container = static_cast<CContainerUI*>(control->GetInterface(L"Container"))) {
        for (int i = 0; i < container->GetCount(); ++i) count += CountControls(container->GetItemAt(i));
    }
    return count;
}

// The window alone, as bench_start_launcher runs it on its display: shown, painted once
// (the presenter tells the start bench), then closed.
int FirstFrameOnly()
{
    UiSetPresenterEnabled(true);
    int status = 1;
    {
        CIdleWindow window;
        window.Create(nullptr, L"Launcher", WS_POPUP, 0, 100, 100, 0, 0);
        window.ShowWindow();
        for (int i = 0; i < 2000 && UiPresenterStats(window).paints == 0; ++i) PumpFor(5);
        status = UiPresenterStats(window).paints > 0 ? 0 : 1;
    }
    UiPresenterShutdown();
    return status;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc > 1 && std::string(argv[1]) == "--first-frame") return FirstFrameOnly();
    std::string display;
    pid_t server = StartXvfb(1280, 800, &display);
    if (server < 0) {
        std::printf("ui_idle: Xvfb could not start; install it with scripts/deps\n");
        return 1;
    }
    setenv("DISPLAY", display.c_str(), 1);
    // Without a session bus SDL would start one of its own.
    setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/launcher-bench-bus", 0);
    UiSetPresenterEnabled(true);
    int status = 0;
    {
        CIdleWindow window;
        window.Create(nullptr, L"Launcher", WS_POPUP, 0, 100, 100, 0, 0);
        window.ShowWindow();
        PumpFor(500);
        if (!UiIsPresented(window)) {
            std::printf("ui_idle: no window on %s\n", display.c_str());
            status = 1;
        } else {
            const double seconds = 10.0;
            SetTimer(window, 1, static_cast<UINT>(seconds * 1000), nullptr);
            double cpuBefore = CpuSeconds();
            long wakesBefore = Wakes();
            auto start = std::chrono::steady_clock::now();
            CPaintManagerUI::MessageLoop();
            double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            double share = 100.0 * (CpuSeconds() - cpuBefore) / wall;
            std::printf("idle window: %.3f %% of a core over %.1f s, %.1f wake-ups per second (goal < 1 %%)\n", share,
                        wall, (Wakes() - wakesBefore) / wall);

            CPaintManagerUI* pm = window.GetPaintManager();
            auto* progress = static_cast<CProgressUI*>(pm->FindControl(L"progress"));
            int paints = UiPresenterStats(window).paints;
            progress->SetValue(progress->GetValue() + 1);
            for (int i = 0; i < 200 && UiPresenterStats(window).paints == paints; ++i) PumpFor(5);
            TPresenterStats stats = UiPresenterStats(window);
            RECT client;
            GetClientRect(window, &client);
            std::printf("one progress change: %d of %d controls repainted, %ld of %ld pixels\n", stats.lastControls,
                        CountControls(pm->GetRoot()), stats.lastPixels,
                        static_cast<long>(client.right) * client.bottom);
        }
    }
    UiPresenterShutdown();
    StopProcess(server);
    return status;
}
