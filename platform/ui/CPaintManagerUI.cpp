/*
 * Keeps the per-window UI state: the root control tree, focus, hover and pressed controls, timers,
 * notifiers, message filters, option groups, styles, fonts and DPI scale. It turns window messages
 * into control events. Init registers the manager under its window in a process-wide map guarded
 * by a mutex, which FromWindow and TranslateMessage use to find a window's manager; the destructor
 * removes that entry. MessageHandler runs the message filters first, then routes paint, size,
 * timer, mouse and key messages to controls chosen by hit test, focus or press. SendNotify hands
 * notifications to every registered notifier.
 */
#include "CPaintManagerUI.h"

#include "UiClock.h"
#include "UiDesktopSeams.h"

#include <algorithm>
#include <atomic>
#include <mutex>

namespace DuiLib {

namespace {

std::atomic<HINSTANCE> g_instance{nullptr};
std::atomic<IUIResourceSource*> g_source{nullptr};
std::atomic<int> g_defaultScale{100};
// Window timer ids come from one process-wide counter, so two timers never share an id, even
// across managers.
std::atomic<UINT_PTR> g_nextWinTimer{0x10000};

std::mutex& ManagersLock()
{
    // Allocated once and never destroyed, so a manager destroyed during program exit can still
    // lock it.
    static auto* lock = new std::mutex;
    return *lock;
}

std::map<HWND, CPaintManagerUI*>& Managers()
{
    static auto* managers = new std::map<HWND, CPaintManagerUI*>;
    return *managers;
}

CControlUI* FindByName(CControlUI* control, LPVOID data)
{
    // The first control whose name equals the string passed in data is the result.
    return control->GetName() == static_cast<LPCTSTR>(data) ? control : nullptr;
}

CControlUI* FindAtPoint(CControlUI* control, LPVOID data)
{
    // Accepts every control it is offered, so the result is the first control FindControl offers
    // under the flags it was given.
    return control;
}

CControlUI* FindUpdateNeeded(CControlUI* control, LPVOID data)
{
    if (control->IsUpdateNeeded()) static_cast<std::vector<CControlUI*>*>(data)->push_back(control);
    // Always returns null so the search visits the whole tree while it collects controls that need
    // an update.
    return nullptr;
}

template <class T>
bool AddUnique(std::vector<T*>& list, T* item)
{
    // Null and already listed items are refused with false.
    if (item == nullptr || std::find(list.begin(), list.end(), item) != list.end()) return false;
    list.push_back(item);
    return true;
}

template <class T>
bool RemoveItem(std::vector<T*>& list, T* item)
{
    // Removes the first occurrence only; false when the item is absent.
    auto it = std::find(list.begin(), list.end(), item);
    if (it == list.end()) return false;
    list.erase(it);
    return true;
}

bool IsAncestor(CControlUI* ancestor, CControlUI* control)
{
    // A control counts as its own ancestor.
    for (CControlUI* c = control; c != nullptr; c = c->GetParent()) {
        if (c == ancestor) return true;
    }
    return false;
}

} // namespace

// Takes the default scale current at construction; a later SetDefaultDPIScale does not change
// existing managers.
CPaintManagerUI::CPaintManagerUI() : m_iScale(g_defaultScale.load()) {}

CPaintManagerUI::~CPaintManagerUI()
{
    // Timers are killed while m_hWndPaint is still set, since the window timers need it.
    RemoveAllTimers();
    if (m_hWndPaint != nullptr) {
        std::lock_guard<std::mutex> lock(ManagersLock());
        auto it = Managers().find(m_hWndPaint);
        // The entry is erased only if it still maps to this manager; a later Init on the same
        // window may have replaced it.
        if (it != Managers().end() && it->second == this) Managers().erase(it);
    }
    CControlUI* root = m_pRoot;
    // Cleared before the delete so GetRoot yields null while the tree is being destroyed.
    m_pRoot = nullptr;
    delete root;
    std::vector<CControlUI*> cleanup;
    // The list is emptied before its controls are deleted, so deletion cannot run into the same
    // entries again.
    cleanup.swap(m_aDelayedCleanup);
    for (CControlUI* control : cleanup) delete control;
}

void CPaintManagerUI::Init(HWND hWnd, LPCTSTR pstrName)
{
    m_hWndPaint = hWnd;
    m_sName = pstrName != nullptr ? pstrName : L"";
    std::lock_guard<std::mutex> lock(ManagersLock());
    // A second Init on the same window replaces the previous manager for it.
    Managers()[hWnd] = this;
}

HWND CPaintManagerUI::GetPaintWindow() const
{
    return m_hWndPaint;
}

CDuiString CPaintManagerUI::GetName() const
{
    return m_sName;
}

void CPaintManagerUI::SetInstance(HINSTANCE hInst)
{
    g_instance.store(hInst);
}

HINSTANCE CPaintManagerUI::GetInstance()
{
    return g_instance.load();
}

void CPaintManagerUI::SetResourceSource(IUIResourceSource* pSource)
{
    g_source.store(pSource);
}

IUIResourceSource* CPaintManagerUI::GetResourceSource()
{
    return g_source.load();
}

CDuiString CPaintManagerUI::GetLanguageText(const CDuiString& id)
{
    IUIResourceSource* source = g_source.load();
    // Without a resource source the id itself is the text.
    return source != nullptr ? source->GetText(id) : id;
}

void CPaintManagerUI::SetDefaultDPIScale(int iScale)
{
    g_defaultScale.store(iScale > 0 ? iScale : 100);
}

void CPaintManagerUI::MessageLoop()
{
    MSG msg{};
    while (::GetMessageW(&msg, nullptr, 0, 0)) {
        // A message handled by a pre-message filter is neither translated nor dispatched.
        if (!TranslateMessage(&msg)) {
            ::TranslateMessage(&msg);
            ::DispatchMessageW(&msg);
        }
    }
}

bool CPaintManagerUI::TranslateMessage(const LPMSG pMsg)
{
    // Messages without a window, or for a window with no manager, pass on unfiltered.
    if (pMsg == nullptr || pMsg->hwnd == nullptr) return false;
    CPaintManagerUI* manager = FromWindow(pMsg->hwnd);
    if (manager == nullptr) return false;
    LRESULT lRes = 0;
    return manager->PreMessageHandler(pMsg->message, pMsg->wParam, pMsg->lParam, lRes);
}

void CPaintManagerUI::Term()
{
    g_source.store(nullptr);
}

CPaintManagerUI* CPaintManagerUI::FromWindow(HWND hWnd)
{
    std::lock_guard<std::mutex> lock(ManagersLock());
    auto it = Managers().find(hWnd);
    return it == Managers().end() ? nullptr : it->second;
}

bool CPaintManagerUI::AttachDialog(CControlUI* pControl)
{
    if (pControl == nullptr) return false;
    // The old focus gets its kill-focus, and hover and press are forgotten, before the tree they
    // may belong to is replaced.
    SetFocus(nullptr);
    m_pEventHover = nullptr;
    m_pEventClick = nullptr;
    if (m_pRoot != nullptr && m_pRoot != pControl) {
        // The old root is detached and queued; the destructor deletes it. Attaching the same root
        // again queues nothing.
        AddDelayedCleanup(m_pRoot);
    }
    m_pRoot = pControl;
    m_pRoot->SetManager(this, nullptr, true);
    m_pRoot->Init();
    // Marks the new tree so the next UpdateLayout places it whole.
    m_pRoot->NeedUpdate();
    return true;
}

CControlUI* CPaintManagerUI::GetRoot() const
{
    return m_pRoot;
}

void CPaintManagerUI::ReapObjects(CControlUI* pControl)
{
    if (pControl == nullptr) return;
    // Drops every reference the manager holds to the control: focus, hover, press, its timers and
    // its option group entries.
    if (m_pFocus == pControl) m_pFocus = nullptr;
    if (m_pEventHover == pControl) m_pEventHover = nullptr;
    if (m_pEventClick == pControl) m_pEventClick = nullptr;
    KillTimer(pControl);
    for (auto& group : m_mOptionGroup) RemoveItem(group.second, pControl);
}

void CPaintManagerUI::AddDelayedCleanup(CControlUI* pControl)
{
    if (pControl == nullptr) return;
    // Detached from the manager before it is queued; AddUnique queues it once at most.
    pControl->SetManager(nullptr, nullptr, false);
    AddUnique(m_aDelayedCleanup, pControl);
}

CControlUI* CPaintManagerUI::FindControl(POINT pt) const
{
    return FindSubControlByPoint(m_pRoot, pt);
}

CControlUI* CPaintManagerUI::FindControl(LPCTSTR pstrName) const
{
    return FindSubControlByName(m_pRoot, pstrName);
}

CControlUI* CPaintManagerUI::FindSubControlByPoint(CControlUI* pParent, POINT pt) const
{
    if (pParent == nullptr) return nullptr;
    return pParent->FindControl(FindAtPoint, &pt, UIFIND_VISIBLE | UIFIND_HITTEST | UIFIND_TOP_FIRST);
}

CControlUI* CPaintManagerUI::FindSubControlByName(CControlUI* pParent, LPCTSTR pstrName) const
{
    if (pParent == nullptr || pstrName == nullptr) return nullptr;
    // The cast only fits the callback's LPVOID; FindByName reads the name and never writes it.
    return pParent->FindControl(FindByName, const_cast<LPTSTR>(pstrName), UIFIND_ALL | UIFIND_ME_FIRST);
}

bool CPaintManagerUI::AddOptionGroup(LPCTSTR pStrGroupName, CControlUI* pControl)
{
    // operator[] creates the group on its first member.
    return AddUnique(m_mOptionGroup[pStrGroupName], pControl);
}

std::vector<CControlUI*>* CPaintManagerUI::GetOptionGroup(LPCTSTR pStrGroupName)
{
    auto it = m_mOptionGroup.find(pStrGroupName);
    return it == m_mOptionGroup.end() ? nullptr : &it->second;
}

void CPaintManagerUI::RemoveOptionGroup(LPCTSTR pStrGroupName, CControlUI* pControl)
{
    auto it = m_mOptionGroup.find(pStrGroupName);
    if (it == m_mOptionGroup.end()) return;
    RemoveItem(it->second, pControl);
    // A group is erased with its last member, after which GetOptionGroup returns null.
    if (it->second.empty()) m_mOptionGroup.erase(it);
}

CControlUI* CPaintManagerUI::GetFocus() const
{
    return m_pFocus;
}

void CPaintManagerUI::SetFocus(CControlUI* pControl)
{
    if (pControl == m_pFocus) return;
    // A control of another manager leaves the focus unchanged.
    if (pControl != nullptr && pControl->GetManager() != this) return;
    CControlUI* old = m_pFocus;
    // Cleared before the kill-focus event, so its handlers see no focused control.
    m_pFocus = nullptr;
    if (old != nullptr) {
        TEventUI event;
        event.Type = UIEVENT_KILLFOCUS;
        // The kill-focus event carries the control receiving focus as sender, or null.
        event.pSender = pControl;
        event.dwTimestamp = static_cast<DWORD>(UiNowMs());
        old->Event(event);
        SendNotify(old, DUI_MSGTYPE_KILLFOCUS);
    }
    // A hidden or disabled control does not take the focus. The old control has still lost it, so
    // the focus ends up null.
    if (pControl != nullptr && pControl->GetManager() == this && pControl->IsVisible() && pControl->IsEnabled()) {
        m_pFocus = pControl;
        TEventUI event;
        event.Type = UIEVENT_SETFOCUS;
        event.pSender = pControl;
        event.dwTimestamp = static_cast<DWORD>(UiNowMs());
        pControl->Event(event);
        SendNotify(pControl, DUI_MSGTYPE_SETFOCUS);
    }
}

bool CPaintManagerUI::SetTimer(CControlUI* pControl, UINT nTimerID, UINT uElapse)
{
    if (pControl == nullptr || m_hWndPaint == nullptr) return false;
    for (TimerInfo& timer : m_aTimers) {
        if (timer.pSender == pControl && timer.nLocalID == nTimerID) {
            // The same control and local id reuse their window timer id. Win32 then replaces the
            // running timer's interval instead of adding a second timer.
            return ::SetTimer(m_hWndPaint, timer.uWinTimer, uElapse, nullptr) != 0;
        }
    }
    // The id is consumed even when SetTimer fails.
    UINT_PTR winTimer = g_nextWinTimer.fetch_add(1);
    if (::SetTimer(m_hWndPaint, winTimer, uElapse, nullptr) == 0) return false;
    m_aTimers.push_back(TimerInfo{pControl, nTimerID, winTimer});
    return true;
}

bool CPaintManagerUI::KillTimer(CControlUI* pControl, UINT nTimerID)
{
    for (auto it = m_aTimers.begin(); it != m_aTimers.end(); ++it) {
        if (it->pSender == pControl && it->nLocalID == nTimerID) {
            if (m_hWndPaint != nullptr) ::KillTimer(m_hWndPaint, it->uWinTimer);
            m_aTimers.erase(it);
            return true;
        }
    }
    return false;
}

void CPaintManagerUI::KillTimer(CControlUI* pControl)
{
    for (auto it = m_aTimers.begin(); it != m_aTimers.end();) {
        if (it->pSender == pControl) {
            if (m_hWndPaint != nullptr) ::KillTimer(m_hWndPaint, it->uWinTimer);
            it = m_aTimers.erase(it);
        } else {
            ++it;
        }
    }
}

void CPaintManagerUI::RemoveAllTimers()
{
    for (TimerInfo& timer : m_aTimers) {
        if (m_hWndPaint != nullptr) ::KillTimer(m_hWndPaint, timer.uWinTimer);
    }
    // The list is cleared even when the window is already gone.
    m_aTimers.clear();
}

bool CPaintManagerUI::AddNotifier(INotifyUI* pControl)
{
    return AddUnique(m_aNotifiers, pControl);
}

bool CPaintManagerUI::RemoveNotifier(INotifyUI* pControl)
{
    return RemoveItem(m_aNotifiers, pControl);
}

void CPaintManagerUI::SendNotify(TNotifyUI& Msg)
{
    // The mouse position and timestamp of every notification are overwritten here.
    Msg.ptMouse = m_ptLastMousePos;
    Msg.dwTimestamp = static_cast<DWORD>(UiNowMs());
    std::vector<INotifyUI*> notifiers = m_aNotifiers;
    for (INotifyUI* notifier : notifiers) {
        // A notifier removed by an earlier one during this round is skipped.
        if (std::find(m_aNotifiers.begin(), m_aNotifiers.end(), notifier) == m_aNotifiers.end()) continue;
        notifier->Notify(Msg);
    }
}

void CPaintManagerUI::SendNotify(CControlUI* pControl, LPCTSTR pstrMessage, WPARAM wParam, LPARAM lParam)
{
    TNotifyUI msg;
    msg.pSender = pControl;
    msg.sType = pstrMessage != nullptr ? pstrMessage : L"";
    msg.wParam = wParam;
    msg.lParam = lParam;
    SendNotify(msg);
}

bool CPaintManagerUI::AddPreMessageFilter(IMessageFilterUI* pFilter)
{
    return AddUnique(m_aPreMessageFilters, pFilter);
}

bool CPaintManagerUI::RemovePreMessageFilter(IMessageFilterUI* pFilter)
{
    return RemoveItem(m_aPreMessageFilters, pFilter);
}

bool CPaintManagerUI::AddMessageFilter(IMessageFilterUI* pFilter)
{
    return AddUnique(m_aMessageFilters, pFilter);
}

bool CPaintManagerUI::RemoveMessageFilter(IMessageFilterUI* pFilter)
{
    return RemoveItem(m_aMessageFilters, pFilter);
}

bool CPaintManagerUI::PreMessageHandler(UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lRes)
{
    std::vector<IMessageFilterUI*> filters = m_aPreMessageFilters;
    for (IMessageFilterUI* filter : filters) {
        bool handled = false;
        // The first filter that reports handled wins, and later filters never see the message.
        LRESULT result = filter->MessageHandler(uMsg, wParam, lParam, handled);
        if (handled) {
            lRes = result;
            return true;
        }
    }
    return false;
}

void CPaintManagerUI::DispatchMouse(int type, POINT pt, WPARAM wParam)
{
    // Press, double click and wheel hit-test at the point. Other types, such as release, go to the
    // pressed control, so a release reaches the control that was pressed even when the mouse has
    // moved off it.
    CControlUI* target = type == UIEVENT_BUTTONDOWN || type == UIEVENT_DBLCLICK || type == UIEVENT_SCROLLWHEEL
                             ? FindControl(pt)
                             : m_pEventClick;
    if (target == nullptr) return;
    if (type == UIEVENT_BUTTONDOWN || type == UIEVENT_DBLCLICK) {
        // Recorded before the focus change so that ReapObjects running during it can clear it.
        m_pEventClick = target;
        target->SetFocus();
        if (m_pEventClick != target) return; // the focus change removed the control
    }
    TEventUI event;
    event.Type = type;
    event.pSender = target;
    event.ptMouse = pt;
    event.wParam = wParam;
    event.dwTimestamp = static_cast<DWORD>(UiNowMs());
    target->Event(event);
    // The press ends only after the release event was delivered.
    if (type == UIEVENT_BUTTONUP) m_pEventClick = nullptr;
}

bool CPaintManagerUI::MessageHandler(UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lRes)
{
    if (m_hWndPaint == nullptr) return false;
    std::vector<IMessageFilterUI*> filters = m_aMessageFilters;
    for (IMessageFilterUI* filter : filters) {
        bool handled = false;
        LRESULT result = filter->MessageHandler(uMsg, wParam, lParam, handled);
        if (handled) {
            lRes = result;
            return true;
        }
    }
    // Client coordinates for mouse messages; the wheel message carries screen coordinates, which
    // its case converts.
    POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    switch (uMsg) {
    case WM_PAINT:
        // Layout runs before every paint, and the message counts as handled.
        UpdateLayout();
        UiPresenterPaint(this);
        lRes = 0;
        return true;
    case WM_SIZE:
        if (m_pRoot != nullptr) m_pRoot->NeedUpdate();
        // Returns false so the window procedure still sees WM_SIZE.
        return false;
    case WM_TIMER:
        for (const TimerInfo& timer : m_aTimers) {
            if (timer.uWinTimer != wParam) continue;
            TEventUI event;
            event.Type = UIEVENT_TIMER;
            event.pSender = timer.pSender;
            // The control receives its own local id in wParam; window timer ids unknown here are
            // left unhandled.
            event.wParam = timer.nLocalID;
            event.dwTimestamp = static_cast<DWORD>(UiNowMs());
            timer.pSender->Event(event);
            lRes = 0;
            return true;
        }
        return false;
    case WM_MOUSEMOVE: {
        m_ptLastMousePos = pt;
        CControlUI* hover = FindControl(pt);
        // On a hover change the old control gets the leave before the new one gets the enter.
        if (hover != m_pEventHover) {
            TEventUI event;
            event.ptMouse = pt;
            event.dwTimestamp = static_cast<DWORD>(UiNowMs());
            if (m_pEventHover != nullptr) {
                event.Type = UIEVENT_MOUSELEAVE;
                event.pSender = m_pEventHover;
                m_pEventHover->Event(event);
            }
            m_pEventHover = hover;
            if (hover != nullptr) {
                event.Type = UIEVENT_MOUSEENTER;
                event.pSender = hover;
                hover->Event(event);
            }
        }
        // While a press is active, moves go to the pressed control, not to the control under the
        // mouse.
        CControlUI* target = m_pEventClick != nullptr ? m_pEventClick : m_pEventHover;
        if (target != nullptr) {
            TEventUI event;
            event.Type = UIEVENT_MOUSEMOVE;
            event.pSender = target;
            event.ptMouse = pt;
            event.wParam = wParam;
            event.dwTimestamp = static_cast<DWORD>(UiNowMs());
            target->Event(event);
        }
        return false;
    }
    case WM_MOUSELEAVE:
        if (m_pEventHover != nullptr) {
            TEventUI event;
            event.Type = UIEVENT_MOUSELEAVE;
            event.pSender = m_pEventHover;
            event.ptMouse = m_ptLastMousePos;
            // Hover is cleared before the leave event, so its handler already sees no hover.
            m_pEventHover = nullptr;
            event.pSender->Event(event);
        }
        return false;
    case WM_LBUTTONDOWN:
        m_ptLastMousePos = pt;
        DispatchMouse(UIEVENT_BUTTONDOWN, pt, wParam);
        return false;
    case WM_LBUTTONDBLCLK:
        m_ptLastMousePos = pt;
        DispatchMouse(UIEVENT_DBLCLICK, pt, wParam);
        return false;
    case WM_LBUTTONUP:
        m_ptLastMousePos = pt;
        DispatchMouse(UIEVENT_BUTTONUP, pt, wParam);
        return false;
    case WM_MOUSEWHEEL: {
        POINT client = pt;
        ::ScreenToClient(m_hWndPaint, &client);
        DispatchMouse(UIEVENT_SCROLLWHEEL, client, wParam);
        return false;
    }
    case WM_KEYDOWN:
    case WM_CHAR:
        if (m_pFocus != nullptr) {
            TEventUI event;
            event.Type = uMsg == WM_KEYDOWN ? UIEVENT_KEYDOWN : UIEVENT_CHAR;
            event.pSender = m_pFocus;
            // The key code is narrowed to a TCHAR for chKey; the full value stays in wParam.
            event.chKey = static_cast<TCHAR>(wParam);
            event.wParam = wParam;
            event.lParam = lParam;
            event.dwTimestamp = static_cast<DWORD>(UiNowMs());
            m_pFocus->Event(event);
        }
        return false;
    default:
        return false;
    }
}

SIZE CPaintManagerUI::GetInitSize() const
{
    // Read scaled. For example, 400 by 300 at scale 150 gives 600 by 450.
    return SIZE{ScaleValue(m_szInitWindowSize.cx), ScaleValue(m_szInitWindowSize.cy)};
}

void CPaintManagerUI::SetInitSize(int cx, int cy)
{
    m_szInitWindowSize = SIZE{cx, cy};
}

void CPaintManagerUI::SetWindowAttribute(LPCTSTR pstrName, LPCTSTR pstrValue)
{
    CDuiString name = pstrName != nullptr ? pstrName : L"";
    CDuiString value = pstrValue != nullptr ? pstrValue : L"";
    // A name already present only has its value replaced; the init size is taken from "size" when
    // that name is first added.
    for (auto& attribute : m_windowAttributes) {
        if (SameName(attribute.first, name.c_str())) {
            attribute.second = value;
            return;
        }
    }
    m_windowAttributes.emplace_back(name, value);
    if (SameName(name, L"size")) {
        SIZE size = ParseSize(value);
        SetInitSize(size.cx, size.cy);
    }
}

CDuiString CPaintManagerUI::GetWindowAttribute(LPCTSTR pstrName) const
{
    for (const auto& attribute : m_windowAttributes) {
        if (SameName(attribute.first, pstrName)) return attribute.second;
    }
    return CDuiString();
}

const CAttributeList& CPaintManagerUI::GetWindowAttributes() const
{
    return m_windowAttributes;
}

void CPaintManagerUI::AddStyle(LPCTSTR pName, LPCTSTR pStyle)
{
    if (pName == nullptr) return;
    // A null style is stored as empty; a null name is ignored.
    m_mStyles[pName] = pStyle != nullptr ? pStyle : L"";
}

CDuiString CPaintManagerUI::GetStyle(LPCTSTR pName) const
{
    auto it = m_mStyles.find(pName != nullptr ? pName : L"");
    return it == m_mStyles.end() ? CDuiString() : it->second;
}

void CPaintManagerUI::AddDefaultAttributeList(LPCTSTR pStrControlName, LPCTSTR pStrControlAttrList)
{
    if (pStrControlName == nullptr) return;
    m_mDefaultAttrs[pStrControlName] = pStrControlAttrList != nullptr ? pStrControlAttrList : L"";
}

CDuiString CPaintManagerUI::GetDefaultAttributeList(LPCTSTR pStrControlName) const
{
    auto it = m_mDefaultAttrs.find(pStrControlName != nullptr ? pStrControlName : L"");
    return it == m_mDefaultAttrs.end() ? CDuiString() : it->second;
}

void CPaintManagerUI::AddFont(int id, LPCTSTR pStrFontName, int nSize, bool bBold, bool bUnderline, bool bItalic,
                              bool bDefault)
{
    TFontInfo font;
    font.name = pStrFontName != nullptr ? pStrFontName : L"";
    font.size = nSize;
    font.bold = bBold;
    font.underline = bUnderline;
    font.italic = bItalic;
    m_mFonts[id] = font;
    // The default font also answers for ids that were never added.
    if (bDefault) m_defaultFont = font;
}

int CPaintManagerUI::GetFontSize(int id) const
{
    return GetFontInfo(id).size;
}

CPaintManagerUI::TFontInfo CPaintManagerUI::GetFontInfo(int id) const
{
    auto it = m_mFonts.find(id);
    // An unknown id yields the default font, so GetFontSize gives its size.
    return it == m_mFonts.end() ? m_defaultFont : it->second;
}

int CPaintManagerUI::GetDPIScale() const
{
    return m_iScale;
}

void CPaintManagerUI::SetDPIScale(int iScale)
{
    // Non-positive scales fall back to 100; the root is marked so the next layout uses the new
    // scale.
    m_iScale = iScale > 0 ? iScale : 100;
    if (m_pRoot != nullptr) m_pRoot->NeedUpdate();
}

int CPaintManagerUI::ScaleValue(int iValue) const
{
    // The product is taken in 64 bits and then divided, truncating toward zero. For example, 7 at
    // scale 150 gives 1050 / 100 = 10, and -7 gives -10.
    return m_iScale == 100 ? iValue : static_cast<int>(static_cast<long long>(iValue) * m_iScale / 100);
}

void CPaintManagerUI::Invalidate()
{
    // FALSE leaves the background unerased.
    if (m_hWndPaint != nullptr) ::InvalidateRect(m_hWndPaint, nullptr, FALSE);
}

void CPaintManagerUI::Invalidate(const RECT& rc)
{
    if (m_hWndPaint != nullptr) ::InvalidateRect(m_hWndPaint, &rc, FALSE);
}

void CPaintManagerUI::UpdateLayout()
{
    // The flag stops a layout started while another one is running, for example from inside
    // SetPos.
    if (m_pRoot == nullptr || m_hWndPaint == nullptr || m_bInLayout) return;
    m_bInLayout = true;
    RECT client;
    ::GetClientRect(m_hWndPaint, &client);
    if (m_pRoot->IsUpdateNeeded()) {
        m_pRoot->SetPos(client, false);
    } else {
        std::vector<CControlUI*> dirty;
        // Only visible controls are collected. Example: with A and its child B both dirty, only A
        // is placed again, and A places B.
        m_pRoot->FindControl(FindUpdateNeeded, &dirty, UIFIND_VISIBLE | UIFIND_ME_FIRST);
        for (CControlUI* control : dirty) {
            // A control inside a container that is laid out anyway is placed by it.
            bool covered = false;
            for (CControlUI* other : dirty) {
                if (other != control && IsAncestor(other, control)) covered = true;
            }
            if (!covered) control->SetPos(control->GetPos(), false);
        }
    }
    m_bInLayout = false;
}

POINT CPaintManagerUI::GetMousePos() const
{
    // Last client position seen in a mouse move or left button message; the wheel does not update
    // it.
    return m_ptLastMousePos;
}

} // namespace DuiLib
