#pragma once
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <sys/types.h>
#include <vector>

// A private X server (Xvfb on a display number it picks itself, so that tests running at
// the same time never meet) with the presenter enabled for the test's windows. A test
// skips when Xvfb, xdotool or ImageMagick's import is missing.
class UiDesktop : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Runs a program (found on PATH) without waiting; its id for Finished.
    pid_t Start(const std::vector<std::string>& argv);
    // True once the program has ended; its exit code in *code.
    bool Finished(pid_t pid, int* code = nullptr);
    // Pumps the calling thread's messages until done() holds, for at most timeoutMs.
    bool PumpUntil(const std::function<bool()>& done, int timeoutMs = 5000);
    // Runs xdotool with args and pumps messages until it has ended.
    bool XdoTool(const std::vector<std::string>& args);
    // A screenshot of the whole screen through ImageMagick's import; null on failure.
    struct _cairo_surface* Screenshot();

    std::string m_display;
    pid_t m_server = -1;
    std::string m_out;
};
