/*
 * Implements the window-test probes: two paint-manager message filters that attach in their
 * constructor and detach in their destructor, so each must be destroyed while its paint manager
 * still lives. A reader picks one control's line out of the driver's snapshot text. The state
 * fixture saves five runtime values after the base setup and restores them before the base
 * teardown. FinishWorkers waits for the worker registry to empty and then pumps the window.
 */
#include "MainWindowProbe.h"

#include "CWorkerRegistry.h"
#include "StringUtil.h"
#include "runtime/CGameCilentRuntime.h"

#include <algorithm>
#include <sstream>

CCustomMessageLog::CCustomMessageLog(DuiLib::CPaintManagerUI* manager) : m_manager(manager)
{
    m_manager->AddMessageFilter(this);
}

CCustomMessageLog::~CCustomMessageLog()
{
    m_manager->RemoveMessageFilter(this);
}

LRESULT CCustomMessageLog::MessageHandler(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& bHandled)
{
    // Only WM_USER + 100 up to WM_USER + 199 is recorded; WM_USER + 200 and beyond are dropped.
    if (uMsg >= WM_USER + 100 && uMsg < WM_USER + 200) m_messages.push_back(uMsg);
    // Left unhandled, so recording never changes what else the message reaches.
    bHandled = false;
    return 0;
}

int CCustomMessageLog::Count(UINT message) const
{
    return static_cast<int>(std::count(m_messages.begin(), m_messages.end(), message));
}

CEachMessage::CEachMessage(DuiLib::CPaintManagerUI* manager, std::function<void(UINT, WPARAM)> then)
    : m_manager(manager), m_then(std::move(then))
{
    m_manager->AddMessageFilter(this);
}

CEachMessage::~CEachMessage()
{
    m_manager->RemoveMessageFilter(this);
}

LRESULT CEachMessage::MessageHandler(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& bHandled)
{
    // Every message of any number reaches the callback, so it must be cheap and filter for itself.
    m_then(uMsg, wParam);
    bHandled = false;
    return 0;
}

std::wstring ControlLine(const CUITestDriver& driver, HWND hwnd, const std::wstring& name)
{
    std::wistringstream lines(driver.Snapshot(hwnd));
    // The closing quote in the key stops name "btn" from matching a line with name="btn_start".
    const std::wstring key = L" name=\"" + name + L"\"";
    for (std::wstring line; std::getline(lines, line);) {
        if (line.find(key) == std::wstring::npos) continue;
        line.erase(0, line.find_first_not_of(L' '));
        const size_t pos = line.find(L" pos=");
        // Everything from " pos=" on is cut, e.g. "  Label name=\"a\" text=\"60%\" pos=..."
        // becomes "Label name=\"a\" text=\"60%\"".
        if (pos != std::wstring::npos) line.resize(pos);
        return line;
    }
    return L"";
}

std::vector<std::wstring> ShownMainButtons(const CUITestDriver& driver, HWND hwnd)
{
    static const wchar_t* const kButtons[] = {L"btn_download",   L"btn_stopdownload", L"btn_continuedownload",
                                              L"btn_updategame", L"btn_stopupdate",   L"btn_startgame",
                                              L"btn_cannotdown", L"btn_featuredown"};
    std::vector<std::wstring> shown;
    for (const wchar_t* name : kButtons) {
        DuiLib::CControlUI* button = driver.Find(hwnd, name);
        if (button != nullptr && button->IsVisible()) shown.push_back(name);
    }
    return shown;
}

std::string Narrow(const std::wstring& text)
{
    return WStringToUtf8(text);
}

void CMainWindowStateTest::SetUp()
{
    // The runtime is read only now, after the fixture has set up the launcher's folder.
    CMainWindowTest::SetUp();
    const CGameCilentRuntime* runtime = CGameCilentRuntime::GetInstance();
    m_savedVersion = runtime->m_gameVersion;
    m_savedReserve = runtime->m_reserveGameSwitch;
    m_savedAutoDown = runtime->m_enableAutoDown;
    m_savedAutoDownPath = runtime->m_autoDownPath;
    m_savedPath = runtime->m_gameSavePath;
}

void CMainWindowStateTest::TearDown()
{
    CGameCilentRuntime* runtime = CGameCilentRuntime::GetInstance();
    runtime->m_gameVersion = m_savedVersion;
    runtime->m_reserveGameSwitch = m_savedReserve;
    runtime->m_enableAutoDown = m_savedAutoDown;
    runtime->m_autoDownPath = m_savedAutoDownPath;
    runtime->m_gameSavePath = m_savedPath;
    CMainWindowTest::TearDown();
}

bool FinishWorkers(CUITestDriver& driver, int timeoutMs)
{
    const bool ended = WaitUntil([] { return CWorkerRegistry::Instance().Running().empty(); }, timeoutMs);
    // Pumps even after a timeout, so whatever was posted is handled either way; only the result
    // tells whether the workers ended.
    driver.PumpUntilIdle();
    return ended;
}
