#pragma once
#include <CUITestDriver.h>

#include "support/MainWindowFixture.h"

#include <functional>
#include <string>
#include <vector>

// Looks at the main window in the launcher's window tests: the messages it handled, one
// control's line of the control-tree snapshot, the main buttons on show.

// Records the custom messages (WM_USER + 100 and above) that reach a window's paint
// manager after the window's own handling; attached for its lifetime.
class CCustomMessageLog : public DuiLib::IMessageFilterUI {
public:
    explicit CCustomMessageLog(DuiLib::CPaintManagerUI* manager);
    ~CCustomMessageLog() override;
    LRESULT MessageHandler(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& bHandled) override;

    // The messages in the order they came, and how often message came.
    const std::vector<UINT>& Messages() const { return m_messages; }
    int Count(UINT message) const;

private:
    DuiLib::CPaintManagerUI* m_manager;
    std::vector<UINT> m_messages;
};

// Calls then with each message that reaches a window's paint manager after the window's
// own handling, with its wParam; attached for its lifetime.
class CEachMessage : public DuiLib::IMessageFilterUI {
public:
    CEachMessage(DuiLib::CPaintManagerUI* manager, std::function<void(UINT, WPARAM)> then);
    ~CEachMessage() override;
    LRESULT MessageHandler(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& bHandled) override;

private:
    DuiLib::CPaintManagerUI* m_manager;
    std::function<void(UINT, WPARAM)> m_then;
};

// The snapshot line of the control called name in hwnd, without its indentation,
// position and attributes ("Label name=\"label_perent\" text=\"60%\""); "" when none.
std::wstring ControlLine(const CUITestDriver& driver, HWND hwnd, const std::wstring& name);

// The names of the eight main buttons that are visible now, in the layout's order.
std::vector<std::wstring> ShownMainButtons(const CUITestDriver& driver, HWND hwnd);

// The UTF-8 form of text, for messages of failed checks.
std::string Narrow(const std::wstring& text);

// The main window's fixture that also puts back the runtime values the window tests
// change (installed version, the pre-registration switches and path, the install path).
class CMainWindowStateTest : public CMainWindowTest {
protected:
    void SetUp() override;
    void TearDown() override;

private:
    std::wstring m_savedVersion;
    int m_savedReserve = 0;
    int m_savedAutoDown = 1;
    std::string m_savedAutoDownPath;
    std::wstring m_savedPath;
};

// Waits until no launcher worker runs any more (the version check's included) and then
// handles what they posted. False when some still run after timeoutMs.
bool FinishWorkers(CUITestDriver& driver, int timeoutMs = 20000);
