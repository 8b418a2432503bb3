#pragma once
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <sys/types.h>
#include <vector>

// A private X server (Xvfb on a display number it picks itself, so that tests running at
// the same time never meet) with the presenter enabled for the calling thread's windows,
// and the tools a test acts with: xdotool for the mouse and keys, ImageMagick's import for
// screenshots. Window tests of other folders hold one beside their own fixture.
class CUiDesktopSession {
public:
    // The first of Xvfb, xdotool and import that is not installed; "" when all are.
    static std::string MissingTool();

    // Starts the server with a screen of width x height and points DISPLAY at it; a
    // failed start is a test failure.
    ::testing::AssertionResult StartDesktop(int width = 800, int height = 600);
    // Destroys the thread's windows, shuts the presenter down and stops the server.
    void StopDesktop();

    // Runs a program (found on PATH) without waiting; its id for Finished.
    pid_t Start(const std::vector<std::string>& argv);
    // True once the program has ended; its exit code in *code.
    bool Finished(pid_t pid, int* code = nullptr);
    // Pumps the calling thread's messages until done() holds, for at most timeoutMs, or
    // until WM_QUIT comes (m_quitSeen then holds).
    bool PumpUntil(const std::function<bool()>& done, int timeoutMs = 5000);
    // Runs xdotool with args and pumps messages until it has ended.
    bool XdoTool(const std::vector<std::string>& args);
    // Moves the mouse to the screen point (x, y) and clicks the left button there.
    bool ClickAt(int x, int y);
    // A screenshot of the whole screen through ImageMagick's import; null on failure.
    struct _cairo_surface* Screenshot();
    // Sends what a window manager sends when the user closes the X window id from the desktop.
    bool SendCloseRequest(unsigned long id);
    // Whether the desktop shows the X window id (mapped and viewable).
    bool IsOnScreen(unsigned long id);

    std::string m_display;
    pid_t m_server = -1;
    // A folder of this server's own for screenshots.
    std::string m_out;
    bool m_quitSeen = false;

private:
    bool m_setBusAddress = false;
};

// The session as the fixture of the window kit's desktop tests; a test skips when a tool
// is missing.
class UiDesktop : public ::testing::Test, protected CUiDesktopSession {
protected:
    void SetUp() override;
    void TearDown() override;
};

// A system tray (trayer, at the bottom right of the screen) on the session's display,
// started and waited for until it owns the tray selection of screen 0; its id, or -1
// (with the reason in *why) when it is not installed or does not come up.
pid_t UiStartTrayHost(CUiDesktopSession& session, std::string* why);
// Ends a program the test started, by its id, and reaps it.
void UiStopProgram(pid_t pid);
// The owner of the tray selection of screen 0 of display, 0 when no tray runs.
unsigned long UiTrayOwner(const std::string& display);
// The X parent of the window id on display, 0 when it has none or is gone.
unsigned long UiParentWindow(const std::string& display, unsigned long id);
// What another program (xclip) reads as the CLIPBOARD selection's text, pumping the
// calling thread's messages meanwhile; false when xclip is missing or fails.
bool UiReadClipboard(CUiDesktopSession& session, std::string* text);
// Openbox as the window manager of a session's display, with its own default settings.
// Start it before the session's first window: the presenter learns at its start whether
// a window manager runs. Stopped by its own id.
class CUiWindowManager {
public:
    ~CUiWindowManager();
    // "openbox" when it is not installed; "" when it is.
    static std::string Missing();
    // Starts openbox on display and waits until it manages the screen.
    ::testing::AssertionResult Start(const std::string& display);
    void Stop();

    pid_t m_pid = -1;

private:
    ::testing::AssertionResult StartOnce(const std::string& display);
};

// A window's place on the screen, its size and its depth in bits.
struct CUiXGeometry {
    int x = 0, y = 0, width = 0, height = 0, depth = 0;
};

// What the X server holds about a window of display, read as xprop reads it.
struct CUiXWindowFacts {
    // The 32-bit items of property name (CARDINAL, ATOM, ...); empty when it is not set.
    static std::vector<long> Cardinals(const std::string& display, unsigned long id, const char* name);
    // The bytes of a text property (STRING or UTF8_STRING; WM_CLASS keeps its NUL separators).
    static std::string Text(const std::string& display, unsigned long id, const char* name);
    // The names of the atoms in property name (_NET_WM_STATE, ...).
    static std::vector<std::string> Atoms(const std::string& display, unsigned long id, const char* name);
    // The window's geometry on the screen; false when it is gone.
    static bool Geometry(const std::string& display, unsigned long id, CUiXGeometry* geometry);
    // The outermost ancestor below the root: the window manager's frame, or id itself.
    static unsigned long Frame(const std::string& display, unsigned long id);
};

#include "WinUser.h"

#include <atomic>
#include <thread>

// A modal answer is asked again whenever the loop wakes: a post from another thread wakes
// it, every 25 ms until stopped.
class CLoopWaker {
public:
    explicit CLoopWaker(HWND hwnd);
    ~CLoopWaker();
    CLoopWaker(const CLoopWaker&) = delete;
    CLoopWaker& operator=(const CLoopWaker&) = delete;
    void Stop();

private:
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};
