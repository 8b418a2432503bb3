/*
 * Drives the Launcher as a player would, from inside its own process. Start builds the window
 * kit's test driver and the Launcher's run. Each wait then alternates between testing a condition
 * and Tick, which pumps the Launcher's messages and moves the driver's clock by the real time that
 * passed. A modal answer, re-armed by WatchMessageBoxes on each tick, catches message boxes and
 * queues their texts in m_messageBoxes; WaitFor fails as soon as one appears that was not yet
 * told. Step numbers the moments and writes a PNG of the main window, keeping only pictures whose
 * MD5 differs from every earlier one.
 */
#include "CDemoDriver.h"

#include <CUITestDriver.h>
#include <UiRender.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <thread>

#include "CDemoStage.h"
#include "CLauncherRun.h"
#include "CWorkerRegistry.h"
#include "DigestUtil.h"
#include "DemoOutput.h"
#include "LauncherConstants.h"
#include "StringUtil.h"
#include "main/CGameLauncherWnd.h"
#include "registry/CRegistry.h"

using namespace DuiLib;

namespace {

// The main road's buttons, in the layout's order; exactly one is on show at a time.
const wchar_t* const kMainButtons[] = {L"btn_download",   L"btn_stopdownload", L"btn_continuedownload",
                                       L"btn_updategame", L"btn_stopupdate",   L"btn_startgame",
                                       L"btn_cannotdown", L"btn_featuredown"};

// About how long each Tick sleeps; the clock advance uses the measured time, not this value.
constexpr int kTickMs = 15;

long long NowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The shown texts of a window's control tree, joined: what a player reads in a message box.
std::string ShownTexts(const std::wstring& snapshot)
{
    std::string texts;
    const std::wstring open = L"text=\"";
    // Collects each non-empty text="..." value in order, joined by " | "; an unterminated quote
    // ends the scan.
    for (size_t at = snapshot.find(open); at != std::wstring::npos; at = snapshot.find(open, at)) {
        at += open.size();
        const size_t end = snapshot.find(L'"', at);
        if (end == std::wstring::npos) break;
        if (end > at) texts += (texts.empty() ? "" : " | ") + WStringToUtf8(snapshot.substr(at, end - at));
        at = end + 1;
    }
    return texts;
}

} // namespace

CDemoDriver::CDemoDriver(CDemoStage& stage) : m_stage(stage) {}

// The Launcher's run is torn down before the test driver it ran under.
CDemoDriver::~CDemoDriver()
{
    m_run.reset();
    m_driver.reset();
}

void CDemoDriver::Tick()
{
    // The modal answer is re-armed first, so the next message box is caught even when the previous
    // one fired during the last tick.
    WatchMessageBoxes();
    m_driver->PumpUntilIdle();
    std::this_thread::sleep_for(std::chrono::milliseconds(kTickMs));
    const long long now = NowMs();
    // Moves the driver's clock by the real milliseconds since the last tick, so timers fire as on
    // screen; the second pump runs what that made due.
    if (now > m_lastTickMs) m_driver->Advance(static_cast<uint64_t>(now - m_lastTickMs));
    m_lastTickMs = now;
    m_driver->PumpUntilIdle();
}

bool CDemoDriver::WaitFor(const std::function<bool()>& done, int timeoutMs, const std::string& what)
{
    const long long deadline = NowMs() + timeoutMs;
    for (;;) {
        // done is tested before the failure checks, so a condition that holds wins over a message
        // box that came up at the same time.
        if (done()) return true;
        if (m_messageBoxes.size() > m_messagesTold) {
            // Every message not yet told is printed and counted, so a later wait fails only on
            // newer ones.
            for (; m_messagesTold < m_messageBoxes.size(); ++m_messagesTold)
                DemoSay("  the Launcher showed a message: " + m_messageBoxes[m_messagesTold]);
            DemoComplain("demo: " + what + " did not happen: the Launcher showed a message instead");
            return false;
        }
        if (m_driver->QuitReceived()) {
            DemoComplain("demo: " + what + " did not happen: the Launcher ended");
            return false;
        }
        if (NowMs() > deadline) {
            // The timeout is told in whole seconds, rounded down: 1500 ms reads as "1 s".
            DemoComplain("demo: " + what + " did not happen within " + std::to_string(timeoutMs / 1000) +
                         " s; main button: " + MainButtonLine());
            return false;
        }
        Tick();
    }
}

bool CDemoDriver::Within(const std::function<bool()>& changed, int quietMs)
{
    const long long deadline = NowMs() + quietMs;
    while (NowMs() < deadline) {
        // Also returns true early when the Launcher ended or a new message box came up, so the
        // caller's next wait can tell which.
        if (changed() || m_driver->QuitReceived() || m_messageBoxes.size() > m_messagesTold) return true;
        Tick();
    }
    // changed gets one last look at the deadline.
    return changed();
}

void CDemoDriver::Step(const std::string& name, const std::string& text, const std::string& picture)
{
    ++m_step;
    DemoSay("[" + std::to_string(m_step) + "] " + name + ": " + text);
    std::string line = "    main button: " + MainButtonLine();
    // A given picture stands for the moment, so no render is made.
    if (!picture.empty()) {
        DemoSay(line + "; picture " + picture);
        return;
    }
    char file[64];
    // Pictures are named by step: step 3 named "download" becomes "/03-download.png" below the
    // screens folder.
    std::snprintf(file, sizeof file, "/%02d-%s.png", m_step, name.c_str());
    std::string path = m_stage.ScreensFolder() + file;
    for (char& c : path)
        if (c == ' ') c = '-';
    std::wstring error;
    if (!UiRenderWindowToPng(m_main, Utf8ToWString(path), &error)) {
        DemoSay(line + "; no picture (" + WStringToUtf8(error) + ")");
        return;
    }
    // A window that looks as at an earlier step gets no second picture.
    std::ifstream in(path, std::ios::binary);
    std::string digest;
    Md5Hex(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()), digest);
    // emplace finds the earlier file when this MD5 was already written. The new file is then
    // deleted and the step names the earlier one: a step 4 that looks like step 2 points at 02's
    // picture.
    const auto [earlier, fresh] = m_pictures.emplace(digest, path);
    if (fresh) {
        DemoSay(line + "; picture " + path);
        return;
    }
    std::remove(path.c_str());
    DemoSay(line + "; the window looks as in " + earlier->second);
}

void CDemoDriver::TellProgress(const std::wstring& slider, const wchar_t* label, const char* what, int& lastTold)
{
    if (!Shown(slider)) return;
    const int value = Value(slider);
    // Tells only when the value reaches a new tens band, or the first time, when lastTold is
    // negative. With lastTold 23, a value of 29 is skipped and 31 is told.
    if (value / 10 <= lastTold / 10 && lastTold >= 0) return;
    // Until the first progress report the label is still empty.
    if (Text(label).empty()) return;
    // lastTold is set only once the label has text, so an early empty label does not use up the
    // band.
    lastTold = value;
    std::string line = std::string("    ") + what + " " + Text(label);
    // Only the download slider adds speed and time left.
    if (slider == L"down_progress") {
        const std::string speed = Text(L"label_speed"), left = Text(L"label_time");
        if (!speed.empty()) line += ", " + speed;
        if (!left.empty()) line += ", " + left + " left";
    }
    DemoSay(line);
}

bool CDemoDriver::Shown(const std::wstring& name) const
{
    CControlUI* control = m_driver->Find(m_main, name);
    return control != nullptr && control->IsVisible();
}

bool CDemoDriver::Usable(const std::wstring& name) const
{
    CControlUI* control = m_driver->Find(m_main, name);
    return control != nullptr && control->IsVisible() && control->IsEnabled();
}

std::string CDemoDriver::Text(const std::wstring& name) const
{
    CControlUI* control = m_driver->Find(m_main, name);
    return control != nullptr ? WStringToUtf8(control->GetText().c_str()) : std::string();
}

int CDemoDriver::Value(const std::wstring& name) const
{
    // A missing control, or one that is not a progress bar, reads as 0.
    auto* progress = dynamic_cast<CProgressUI*>(m_driver->Find(m_main, name));
    return progress != nullptr ? progress->GetValue() : 0;
}

std::wstring CDemoDriver::MainButton() const
{
    // The first shown button in kMainButtons order wins.
    for (const wchar_t* name : kMainButtons)
        if (Shown(name)) return name;
    return std::wstring();
}

std::string CDemoDriver::MainButtonLine() const
{
    const std::wstring button = MainButton();
    if (button.empty()) return "none";
    return "\"" + Text(button) + "\" (" + WStringToUtf8(button) + (Usable(button) ? "" : ", disabled") + ")";
}

bool CDemoDriver::Click(const std::wstring& name)
{
    if (m_driver->Click(m_main, name)) return true;
    DemoComplain("demo: cannot click " + WStringToUtf8(name) + ": " + WStringToUtf8(m_driver->LastError()));
    return false;
}

void CDemoDriver::WatchMessageBoxes()
{
    // Only one answer is queued at a time; the answer clears m_watching so that the next Tick
    // queues another.
    if (m_watching) return;
    m_watching = true;
    m_driver->AnswerNextModal([this](HWND dialog) {
        m_watching = false;
        m_messageBoxes.push_back(ShownTexts(m_driver->Snapshot(dialog)));
        char file[64];
        // The message's picture takes the number of the step that follows, since the box appears
        // before that step is told.
        std::snprintf(file, sizeof file, "/%02d-message.png", m_step + 1);
        UiRenderWindowToPng(dialog, Utf8ToWString(m_stage.ScreensFolder() + file));
        // The box is closed by a posted WM_CLOSE, after its texts and picture were taken.
        PostMessageW(dialog, WM_CLOSE, 0, 0);
        return true;
    });
}

std::string CDemoDriver::InstallFolder() const
{
    std::wstring folder;
    std::string linux;
    // Reads the install path the Launcher stored in the registry as a Linux path without trailing
    // '/', keeping a lone "/"; "" when the read or the conversion fails.
    if (CRegistry().ReadString(FormatWString(L"SOFTWARE\\%s", kGameCode), L"GameInstallPath", folder) !=
            ERROR_SUCCESS ||
        !Win32PathToLinux(folder, linux))
        return std::string();
    while (linux.size() > 1 && linux.back() == '/') linux.pop_back();
    return linux;
}

std::string CDemoDriver::ChosenFolder() const
{
    return m_stage.Folder() + "/games";
}

std::string CDemoDriver::GameProgram() const
{
    std::wstring program;
    std::string linux;
    // The game's program as the registry names it, as a Linux path; "" when it is missing or
    // cannot be converted.
    if (CRegistry().ReadString(FormatWString(L"SOFTWARE\\%s", kGameCode), L"GameEXEPath", program) != ERROR_SUCCESS ||
        !Win32PathToLinux(program, linux))
        return std::string();
    return linux;
}

bool CDemoDriver::Start()
{
    m_driver.reset(new CUITestDriver(static_cast<int64_t>(std::time(nullptr))));
    // Set before the first Tick, so that its first clock advance covers only the time from here.
    m_lastTickMs = NowMs();
    m_run.reset(new CLauncherRun(nullptr));
    // Armed before the run starts, so a message box shown during start-up is caught too.
    WatchMessageBoxes();
    m_started = m_run->Start();
    if (!m_started) {
        DemoComplain("demo: the Launcher ended during its start-up (does another copy run with this folder?)");
        return false;
    }
    // m_main is taken after a successful start, and every Shown, Text and Click lookup searches
    // below it.
    m_main = CGameLauncherWnd::GetInstance()->GetHWND();
    Tick();
    wchar_t title[256] = {};
    GetWindowTextW(m_main, title, 256);
    Step("start", "the Launcher runs with the demo driver attached; its main window \"" + WStringToUtf8(title) +
                      "\" is open and checks the versions");
    return true;
}

void CDemoDriver::Close()
{
    if (!m_started) return;
    // WM_CLOSE goes only to a window that still exists and a Launcher that has not quit yet.
    // Shutdown follows in every started case, even after a timed-out wait.
    if (m_main != nullptr && IsWindow(m_main) && !m_driver->QuitReceived()) {
        DemoSay("Closing the Launcher");
        m_driver->PostAndPump(m_main, WM_CLOSE);
        WaitFor([this] { return m_driver->QuitReceived(); }, 30000, "the Launcher's close");
    }
    m_run->Shutdown();
    m_started = false;
}
