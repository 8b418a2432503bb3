#pragma once
#include "UIlib.h"
#include "UiRecorders.h"
#include "WinClock.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <deque>
#include <functional>
#include <string>
#include <vector>

// The Win32 layer's clock while a driver runs: it stands still until advanced; Sleep
// advances it at once.
class CUIVirtualClock : public IWin32Clock {
public:
    CUIVirtualClock(int64_t unixSeconds, ULONGLONG tickMs);
    void Advance(uint64_t ms);
    int64_t UnixMicros() override;
    int64_t LocalOffsetSeconds(int64_t unixSeconds) override;
    ULONGLONG TickMs() override;
    void SleepMs(DWORD ms) override;

private:
    std::atomic<int64_t> m_micros;
    std::atomic<ULONGLONG> m_tick;
};

// Drives the kit's headless windows from a test, on the calling thread (the UI thread):
// it installs a virtual clock in the Win32 layer (local time = UTC), pumps messages until nothing is left to do,
// acts like a user on named controls, answers modal dialogs and folder pickers, and
// writes the control tree as text. Its windows stay headless (no presenter) while it
// lives. It starts and ends with empty recorders (tray,
// taskbar, flashes, clipboard); on destruction it destroys the thread's windows.
class CUITestDriver {
public:
    // The clock starts at unixSeconds (2024-05-01 12:00:00 by default).
    explicit CUITestDriver(int64_t unixSeconds = 1714564800);
    ~CUITestDriver();
    CUITestDriver(const CUITestDriver&) = delete;
    CUITestDriver& operator=(const CUITestDriver&) = delete;

    // Handles every posted message, paint and due timer of this thread; false when WM_QUIT
    // came (it is remembered, see QuitReceived).
    bool PumpUntilIdle();
    bool PostAndPump(HWND hwnd, UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
    bool QuitReceived() const;
    int QuitCode() const;
    // Moves the virtual clock forward, firing each timer at its due times in order.
    void Advance(uint64_t ms);
    std::shared_ptr<CUIVirtualClock> Clock() const;

    DuiLib::CControlUI* Find(HWND hwnd, const std::wstring& name) const;
    // Acts like a user: false (with LastError) when the control is missing, hidden or
    // disabled, or its window is hidden or disabled (as under a modal dialog).
    bool Click(HWND hwnd, const std::wstring& name);
    bool ClickLink(HWND hwnd, const std::wstring& name, int linkIndex);
    bool Focus(HWND hwnd, const std::wstring& name);
    // Focuses the control and types the characters one by one.
    bool TypeText(HWND hwnd, const std::wstring& name, const std::wstring& text);
    bool SelectItem(HWND hwnd, const std::wstring& name, int index);
    bool ScrollTo(HWND hwnd, const std::wstring& name, int x, int y);
    // The mouse moves to (x, y) of hwnd's client area; the window it left hears WM_MOUSELEAVE.
    void MoveMouse(HWND hwnd, int x, int y);
    void PressKey(HWND hwnd, WPARAM key);
    // A mouse message (WM_LBUTTONUP, WM_RBUTTONUP, ...) on hwnd's notification-area icon.
    bool ClickTrayIcon(HWND hwnd, UINT mouseMessage);
    std::wstring LastError() const;

    // Answers for modal loops, taken in order by the innermost modal window whenever its
    // loop has nothing else to do. An answer returns true when it is done, false to be
    // asked again later. A modal window without an answer is closed and recorded.
    void AnswerNextModal(std::function<bool(HWND dialog)> answer);
    void AnswerNextModalWithClick(const std::wstring& controlName);
    void AnswerNextModalWithClose(UINT result);
    std::vector<std::wstring> UnansweredModals() const;

    // Answers for folder pickers in order; "" cancels. Without an answer a picker cancels.
    void AnswerNextFolderPicker(const std::wstring& folder);
    std::vector<UiFolderPickerRequest> FolderPickerRequests() const;

    // One line per control, indented by depth: class, name, shown text, tooltip, state,
    // value, position and the other attributes.
    static std::wstring Snapshot(DuiLib::CControlUI* root);
    std::wstring Snapshot(HWND hwnd) const;

private:
    bool Refuse(const std::wstring& why);
    bool Usable(HWND hwnd, DuiLib::CControlUI* control);
    bool OnIdle();

    std::shared_ptr<IWin32Clock> m_previousClock;
    std::shared_ptr<CUIVirtualClock> m_clock;
    bool m_presenterWasEnabled;
    bool m_quit = false;
    int m_quitCode = 0;
    HWND m_mouseWindow = nullptr;
    std::wstring m_lastError;
    std::deque<std::function<bool(HWND)>> m_modalAnswers;
    std::vector<std::wstring> m_unanswered;
    HWND m_closingUnanswered = nullptr;
    std::deque<std::wstring> m_pickerAnswers;
    std::vector<UiFolderPickerRequest> m_pickerRequests;
};
