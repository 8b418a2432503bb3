/*
 * Drives skinned windows headlessly for tests. It replaces the clock with a virtual one, turns the
 * presenter off, and installs idle and folder-picker hooks; its destructor puts those back. Each
 * action checks the target window and control, feeds events or posted messages, and then pumps the
 * queue until it is empty. When a check fails, the action returns false and leaves the reason in
 * LastError. OnIdle answers modal loops from a queue of prepared answers, and closes and records
 * any modal loop left without one.
 */
#include "CUITestDriver.h"

#include "UiClock.h"
#include "UiHooks.h"
#include "UiPresenter.h"
#include "WinTaskbar.h"

using namespace DuiLib;

// Microseconds since the epoch, plus a separate tick counter in milliseconds. The two move
// together only through Advance.
CUIVirtualClock::CUIVirtualClock(int64_t unixSeconds, ULONGLONG tickMs)
    : m_micros(unixSeconds * 1000000), m_tick(tickMs)
{
}

void CUIVirtualClock::Advance(uint64_t ms)
{
    m_micros += static_cast<int64_t>(ms) * 1000;
    m_tick += ms;
    // Moves both counters, then calls UiClockMoved so that anything waiting on the time can look
    // again.
    UiClockMoved();
}

int64_t CUIVirtualClock::UnixMicros()
{
    return m_micros.load();
}

// Always 0, so local time equals UTC under this clock.
int64_t CUIVirtualClock::LocalOffsetSeconds(int64_t)
{
    return 0;
}

ULONGLONG CUIVirtualClock::TickMs()
{
    return m_tick.load();
}

// Sleeping advances the virtual clock instead of blocking, so a sleep takes no real time.
void CUIVirtualClock::SleepMs(DWORD ms)
{
    Advance(ms);
}

// The previous clock and presenter state are saved here and restored by the destructor. The tick
// counter starts at 1,000,000 ms.
CUITestDriver::CUITestDriver(int64_t unixSeconds)
    : m_previousClock(Win32GetClock()), m_clock(std::make_shared<CUIVirtualClock>(unixSeconds, 1000000)),
      m_presenterWasEnabled(UiIsPresenterEnabled())
{
    Win32SetClock(m_clock);
    UiSetClockVirtual(true);
    // The driver's windows stay headless even where a desktop is there.
    UiSetPresenterEnabled(false);
    Win32SetTaskbarAvailable(true);
    UiResetRecorders();
    UiSetIdleHook([this] { return OnIdle(); });
    // Every request is recorded. With no queued answer the picker is cancelled, and an empty
    // queued answer is consumed and also counts as a cancel.
    UiSetFolderPickerHook([this](const UiFolderPickerRequest& request, std::wstring* chosen) {
        m_pickerRequests.push_back(request);
        if (m_pickerAnswers.empty()) return false;
        *chosen = m_pickerAnswers.front();
        m_pickerAnswers.pop_front();
        return !chosen->empty();
    });
}

CUITestDriver::~CUITestDriver()
{
    UiSetIdleHook(nullptr);
    UiResetThreadState();
    UiResetRecorders();
    Win32SetTaskbarAvailable(true);
    UiSetClockVirtual(false);
    UiSetPresenterEnabled(m_presenterWasEnabled);
    Win32SetClock(m_previousClock);
}

// Stops at WM_QUIT and records its code. Messages behind it stay queued, and the function returns
// false.
bool CUITestDriver::PumpUntilIdle()
{
    MSG msg{};
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) {
            m_quit = true;
            m_quitCode = static_cast<int>(msg.wParam);
            return false;
        }
        if (!CPaintManagerUI::TranslateMessage(&msg)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    }
    return true;
}

bool CUITestDriver::PostAndPump(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (!PostMessageW(hwnd, message, wParam, lParam)) return Refuse(L"the message could not be posted");
    PumpUntilIdle();
    return true;
}

std::shared_ptr<CUIVirtualClock> CUITestDriver::Clock() const
{
    return m_clock;
}

bool CUITestDriver::QuitReceived() const
{
    return m_quit;
}

int CUITestDriver::QuitCode() const
{
    return m_quitCode;
}

// Runs due timers at their own times, not all at the end. For example, at time 0 with Advance(100)
// and timers due at 30 and 70, the clock moves to 30 and pumps, then to 70 and pumps, then to 100
// and pumps. A timer already due only triggers a pump. The guard caps this at a million rounds.
void CUITestDriver::Advance(uint64_t ms)
{
    uint64_t target = UiNowMs() + ms;
    PumpUntilIdle();
    for (int guard = 0; guard < 1000000; ++guard) {
        uint64_t due = 0;
        if (!UiNextTimerDue(&due) || due > target) break;
        uint64_t now = UiNowMs();
        if (due > now) m_clock->Advance(due - now);
        PumpUntilIdle();
    }
    uint64_t now = UiNowMs();
    if (target > now) m_clock->Advance(target - now);
    PumpUntilIdle();
}

CControlUI* CUITestDriver::Find(HWND hwnd, const std::wstring& name) const
{
    CPaintManagerUI* manager = CPaintManagerUI::FromWindow(hwnd);
    return manager != nullptr ? manager->FindControl(name.c_str()) : nullptr;
}

bool CUITestDriver::Refuse(const std::wstring& why)
{
    m_lastError = why;
    return false;
}

// Checks the window first, then the control and each of its ancestors. The first hidden or
// disabled one is named in the error.
bool CUITestDriver::Usable(HWND hwnd, CControlUI* control)
{
    if (!IsWindow(hwnd)) return Refuse(L"the window is gone");
    if (!IsWindowVisible(hwnd) || IsIconic(hwnd)) return Refuse(L"the window is not shown");
    if (!IsWindowEnabled(hwnd)) return Refuse(L"the window is disabled");
    if (control == nullptr) return Refuse(L"no such control");
    for (CControlUI* c = control; c != nullptr; c = c->GetParent()) {
        if (!c->IsVisible()) return Refuse(L"control " + c->GetName() + L" is hidden");
        if (!c->IsEnabled()) return Refuse(L"control " + c->GetName() + L" is disabled");
    }
    return true;
}

bool CUITestDriver::Click(HWND hwnd, const std::wstring& name)
{
    CControlUI* control = Find(hwnd, name);
    if (!Usable(hwnd, control)) return false;
    m_lastError.clear();
    // A click brings its window forward, which takes the focus from the window that had it.
    if (GetForegroundWindow() != hwnd) SetForegroundWindow(hwnd);
    // Bringing the window forward runs focus handlers, which may rebuild the tree, so the control
    // is looked up again.
    if (Find(hwnd, name) != control) return Refuse(L"the control went away");
    const RECT& rc = control->GetPos();
    // For example, the position {10, 20, 50, 40} gives the point (30, 30).
    POINT center{(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2};
    // A control that was never laid out still takes the click at its own place.
    if (rc.right <= rc.left || rc.bottom <= rc.top) {
        // A 1×1 rectangle is given at the centre, so that hit tests on the control see the point
        // as inside it.
        control->SetPos(RECT{center.x, center.y, center.x + 1, center.y + 1}, false);
    }
    control->SetFocus();
    TEventUI event;
    event.pSender = control;
    event.ptMouse = center;
    event.Type = UIEVENT_BUTTONDOWN;
    control->Event(event);
    // The button-up is sent only when the control survives the button-down, since a handler may
    // have replaced it.
    if (Find(hwnd, name) == control) {
        event.Type = UIEVENT_BUTTONUP;
        control->Event(event);
    }
    PumpUntilIdle();
    return true;
}

bool CUITestDriver::ClickLink(HWND hwnd, const std::wstring& name, int linkIndex)
{
    CControlUI* control = Find(hwnd, name);
    if (!Usable(hwnd, control)) return false;
    auto* text = static_cast<CTextUI*>(control->GetInterface(L"Text"));
    if (text == nullptr) return Refuse(L"control " + name + L" is not a text");
    if (!text->ClickLink(linkIndex)) return Refuse(L"control " + name + L" has no such link");
    PumpUntilIdle();
    return true;
}

bool CUITestDriver::Focus(HWND hwnd, const std::wstring& name)
{
    CControlUI* control = Find(hwnd, name);
    if (!Usable(hwnd, control)) return false;
    control->SetFocus();
    PumpUntilIdle();
    // Succeeds only if the control really holds the focus after the queue has been pumped.
    return control->IsFocused() || Refuse(L"control " + name + L" takes no focus");
}

bool CUITestDriver::TypeText(HWND hwnd, const std::wstring& name, const std::wstring& text)
{
    if (!Focus(hwnd, name)) return false;
    // Each character is posted as its own WM_CHAR, and the queue is pumped once after all of them.
    for (wchar_t ch : text) PostMessageW(hwnd, WM_CHAR, static_cast<WPARAM>(ch), 0);
    PumpUntilIdle();
    return true;
}

bool CUITestDriver::SelectItem(HWND hwnd, const std::wstring& name, int index)
{
    CControlUI* control = Find(hwnd, name);
    if (!Usable(hwnd, control)) return false;
    auto* owner = static_cast<IListOwnerUI*>(control->GetInterface(L"IListOwner"));
    if (owner == nullptr) return Refuse(L"control " + name + L" has no items");
    if (!owner->SelectItem(index, true)) return Refuse(L"control " + name + L" has no such item");
    PumpUntilIdle();
    return true;
}

bool CUITestDriver::ScrollTo(HWND hwnd, const std::wstring& name, int x, int y)
{
    CControlUI* control = Find(hwnd, name);
    if (!Usable(hwnd, control)) return false;
    auto* container = static_cast<CContainerUI*>(control->GetInterface(L"Container"));
    if (container == nullptr) return Refuse(L"control " + name + L" does not scroll");
    container->SetScrollPos(SIZE{x, y});
    PumpUntilIdle();
    return true;
}

void CUITestDriver::MoveMouse(HWND hwnd, int x, int y)
{
    POINT screen{x, y};
    ClientToScreen(hwnd, &screen);
    SetCursorPos(screen.x, screen.y);
    // The window the mouse last moved over is told that the mouse left, but only if it still
    // exists and is another window.
    if (m_mouseWindow != nullptr && m_mouseWindow != hwnd && IsWindow(m_mouseWindow)) {
        PostMessageW(m_mouseWindow, WM_MOUSELEAVE, 0, 0);
    }
    m_mouseWindow = hwnd;
    PostMessageW(hwnd, WM_MOUSEMOVE, 0, MAKELPARAM(x, y));
    PumpUntilIdle();
}

void CUITestDriver::PressKey(HWND hwnd, WPARAM key)
{
    PostMessageW(hwnd, WM_KEYDOWN, key, 0);
    PumpUntilIdle();
}

bool CUITestDriver::ClickTrayIcon(HWND hwnd, UINT mouseMessage)
{
    // Uses the first tray icon owned by hwnd. The mouse message travels in lParam, as tray
    // callbacks expect.
    for (const UiTrayIconRecord& icon : UiTrayIcons()) {
        if (icon.hwnd != hwnd) continue;
        PostMessageW(hwnd, icon.callbackMessage, icon.id, static_cast<LPARAM>(mouseMessage));
        PumpUntilIdle();
        return true;
    }
    return Refuse(L"the window has no tray icon");
}

std::wstring CUITestDriver::LastError() const
{
    return m_lastError;
}

void CUITestDriver::AnswerNextModal(std::function<bool(HWND dialog)> answer)
{
    m_modalAnswers.push_back(std::move(answer));
}

void CUITestDriver::AnswerNextModalWithClick(const std::wstring& controlName)
{
    // A refused click is recorded and the dialog is closed. The answer returns true either way, so
    // it is always used up.
    AnswerNextModal([this, controlName](HWND dialog) {
        if (!Click(dialog, controlName)) {
            m_unanswered.push_back(L"click on " + controlName + L" refused: " + m_lastError);
            PostMessageW(dialog, WM_CLOSE, 0, 0);
        }
        return true;
    });
}

void CUITestDriver::AnswerNextModalWithClose(UINT result)
{
    AnswerNextModal([result](HWND dialog) {
        PostMessageW(dialog, WM_CLOSE, result, 0);
        return true;
    });
}

std::vector<std::wstring> CUITestDriver::UnansweredModals() const
{
    return m_unanswered;
}

// A modal loop with nothing to do would wait for ever in a test: it gets its next answer,
// or it is closed (and, when it will not close, destroyed) and recorded.
bool CUITestDriver::OnIdle()
{
    // Only the innermost modal window (the last one in the list) is answered.
    const std::vector<HWND>& modals = CWindowWnd::GetModalWindows();
    if (modals.empty()) return false;
    HWND dialog = modals.back();
    // Its window went while an answer pumped: the loop only needs to wake up and end.
    if (!IsWindow(dialog)) {
        PostMessageW(nullptr, WM_NULL, 0, 0);
        return true;
    }
    if (!m_modalAnswers.empty()) {
        // Taken off first: the answer may open further modal loops that need the next ones.
        std::function<bool(HWND)> answer = std::move(m_modalAnswers.front());
        m_modalAnswers.pop_front();
        // An answer that returns false goes back to the front of the queue, and the idle hook
        // reports that it did nothing.
        if (answer(dialog)) return true;
        m_modalAnswers.push_front(std::move(answer));
        return false;
    }
    // This dialog was already sent WM_CLOSE on an earlier idle pass and did not close, so it is
    // destroyed.
    if (m_closingUnanswered == dialog) {
        DestroyWindow(dialog);
        return true;
    }
    // Records the dialog as its class name and quoted title, cut to 127 and 255 characters.
    wchar_t className[128] = {}, title[256] = {};
    GetClassNameW(dialog, className, 128);
    GetWindowTextW(dialog, title, 256);
    m_unanswered.push_back(std::wstring(className) + L" \"" + title + L"\"");
    m_closingUnanswered = dialog;
    PostMessageW(dialog, WM_CLOSE, 0, 0);
    return true;
}

void CUITestDriver::AnswerNextFolderPicker(const std::wstring& folder)
{
    m_pickerAnswers.push_back(folder);
}

std::vector<UiFolderPickerRequest> CUITestDriver::FolderPickerRequests() const
{
    return m_pickerRequests;
}
