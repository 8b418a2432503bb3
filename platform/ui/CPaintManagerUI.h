#pragma once
#include "CControlUI.h"
#include "IUIResourceSource.h"

#include <map>
#include <vector>

namespace DuiLib {

// The control tree of one window: it finds controls, turns the window's mouse, key and
// timer messages into control events, keeps focus and option groups, lays the tree out
// when the window paints, and hands notifications to the window's notifiers.
class CPaintManagerUI {
public:
    CPaintManagerUI();
    ~CPaintManagerUI();

    void Init(HWND hWnd, LPCTSTR pstrName = nullptr);
    HWND GetPaintWindow() const;
    CDuiString GetName() const;

    // Process-wide settings of the kit.
    static void SetInstance(HINSTANCE hInst);
    static HINSTANCE GetInstance();
    // Not owned; may be null (layouts then cannot be loaded by id and texts show as given).
    static void SetResourceSource(IUIResourceSource* pSource);
    static IUIResourceSource* GetResourceSource();
    // The language text of a text id, or the id itself.
    static CDuiString GetLanguageText(const CDuiString& id);
    // The DPI scale in percent that new managers start with (100 unless set).
    static void SetDefaultDPIScale(int iScale);
    // Runs the calling thread's message loop until WM_QUIT.
    static void MessageLoop();
    // Gives the pre-message filters of the target window's manager the first look; true
    // when one of them took the message.
    static bool TranslateMessage(const LPMSG pMsg);
    // Releases the kit's process-wide resources at the end of the program.
    static void Term();
    // The manager of a window of this process, or null.
    static CPaintManagerUI* FromWindow(HWND hWnd);

    bool AttachDialog(CControlUI* pControl);
    CControlUI* GetRoot() const;
    // Forgets every reference to a control that is about to go away.
    void ReapObjects(CControlUI* pControl);
    // Keeps a removed control alive until the manager ends, so that pointers to it stay valid.
    void AddDelayedCleanup(CControlUI* pControl);

    CControlUI* FindControl(POINT pt) const;
    CControlUI* FindControl(LPCTSTR pstrName) const;
    CControlUI* FindSubControlByPoint(CControlUI* pParent, POINT pt) const;
    CControlUI* FindSubControlByName(CControlUI* pParent, LPCTSTR pstrName) const;

    bool AddOptionGroup(LPCTSTR pStrGroupName, CControlUI* pControl);
    std::vector<CControlUI*>* GetOptionGroup(LPCTSTR pStrGroupName);
    void RemoveOptionGroup(LPCTSTR pStrGroupName, CControlUI* pControl);

    CControlUI* GetFocus() const;
    // Moves the focus; the control losing it gets "killfocus", the one gaining it "setfocus".
    void SetFocus(CControlUI* pControl);

    // Control timers on the window's clock: UIEVENT_TIMER reaches pControl with nTimerID.
    bool SetTimer(CControlUI* pControl, UINT nTimerID, UINT uElapse);
    bool KillTimer(CControlUI* pControl, UINT nTimerID);
    void KillTimer(CControlUI* pControl);
    void RemoveAllTimers();

    bool AddNotifier(INotifyUI* pControl);
    bool RemoveNotifier(INotifyUI* pControl);
    // Hands the notification to every notifier now, before it returns.
    void SendNotify(TNotifyUI& Msg);
    void SendNotify(CControlUI* pControl, LPCTSTR pstrMessage, WPARAM wParam = 0, LPARAM lParam = 0);

    bool AddPreMessageFilter(IMessageFilterUI* pFilter);
    bool RemovePreMessageFilter(IMessageFilterUI* pFilter);
    bool AddMessageFilter(IMessageFilterUI* pFilter);
    bool RemoveMessageFilter(IMessageFilterUI* pFilter);
    bool PreMessageHandler(UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lRes);
    // The window's messages as control events; true when the message was used up.
    bool MessageHandler(UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lRes);

    // The window element of the layout: its size and its other attributes.
    SIZE GetInitSize() const;
    void SetInitSize(int cx, int cy);
    void SetWindowAttribute(LPCTSTR pstrName, LPCTSTR pstrValue);
    CDuiString GetWindowAttribute(LPCTSTR pstrName) const;
    const CAttributeList& GetWindowAttributes() const;

    void AddStyle(LPCTSTR pName, LPCTSTR pStyle);
    CDuiString GetStyle(LPCTSTR pName) const;
    void AddDefaultAttributeList(LPCTSTR pStrControlName, LPCTSTR pStrControlAttrList);
    CDuiString GetDefaultAttributeList(LPCTSTR pStrControlName) const;
    void AddFont(int id, LPCTSTR pStrFontName, int nSize, bool bBold, bool bUnderline, bool bItalic, bool bDefault);
    // The pixel size of font id; unknown ids use the default font (12 unless set).
    int GetFontSize(int id) const;
    // The face of font id as the layout gave it, unscaled; unknown ids get the default font.
    struct TFontInfo {
        CDuiString name;
        int size = 12;
        bool bold = false;
        bool underline = false;
        bool italic = false;
    };
    TFontInfo GetFontInfo(int id) const;

    int GetDPIScale() const;
    void SetDPIScale(int iScale);
    int ScaleValue(int iValue) const;

    // Marks the window for a repaint, which lays out what changed.
    void Invalidate();
    // The same for the part rc (window coordinates) of it, which is all a presenter redraws.
    void Invalidate(const RECT& rc);
    // Lays out now whatever changed since the last layout.
    void UpdateLayout();
    POINT GetMousePos() const;

private:
    struct TimerInfo {
        CControlUI* pSender;
        UINT nLocalID;
        UINT_PTR uWinTimer;
    };

    void DispatchMouse(int type, POINT pt, WPARAM wParam);

    HWND m_hWndPaint = nullptr;
    CDuiString m_sName;
    CControlUI* m_pRoot = nullptr;
    CControlUI* m_pFocus = nullptr;
    CControlUI* m_pEventHover = nullptr;
    CControlUI* m_pEventClick = nullptr;
    POINT m_ptLastMousePos{0, 0};
    SIZE m_szInitWindowSize{0, 0};
    int m_iScale = 100;
    bool m_bInLayout = false;
    std::vector<INotifyUI*> m_aNotifiers;
    std::vector<IMessageFilterUI*> m_aPreMessageFilters;
    std::vector<IMessageFilterUI*> m_aMessageFilters;
    std::vector<TimerInfo> m_aTimers;
    std::vector<CControlUI*> m_aDelayedCleanup;
    std::map<CDuiString, std::vector<CControlUI*>> m_mOptionGroup;
    std::map<CDuiString, CDuiString> m_mStyles;
    std::map<CDuiString, CDuiString> m_mDefaultAttrs;
    std::map<int, TFontInfo> m_mFonts;
    TFontInfo m_defaultFont;
    CAttributeList m_windowAttributes;
};

} // namespace DuiLib
