#pragma once
#include "WinUser.h"

#include <string>

typedef wchar_t TCHAR;
typedef const wchar_t* LPCTSTR;
typedef wchar_t* LPTSTR;
#ifndef _T
#define _T(x) L##x
#endif

namespace DuiLib {

// The kit's string: the system's wide string.
typedef std::wstring CDuiString;

class CControlUI;
class CPaintManagerUI;

// Notification types that controls send to their window's notifiers.
#define DUI_MSGTYPE_CLICK (L"click")
#define DUI_MSGTYPE_SELECTCHANGED (L"selectchanged")
#define DUI_MSGTYPE_KILLFOCUS (L"killfocus")
#define DUI_MSGTYPE_SETFOCUS (L"setfocus")
#define DUI_MSGTYPE_ITEMSELECT (L"itemselect")
#define DUI_MSGTYPE_SCROLL (L"scroll")
#define DUI_MSGTYPE_LINK (L"link")
#define DUI_MSGTYPE_TABSELECT (L"tabselect")
#define DUI_MSGTYPE_TEXTCHANGED (L"textchanged")
#define DUI_MSGTYPE_WINDOWINIT (L"windowinit")

// One notification: its type, the control that sent it and two values.
struct TNotifyUI {
    CDuiString sType;
    CDuiString sVirtualWnd;
    CControlUI* pSender = nullptr;
    DWORD dwTimestamp = 0;
    POINT ptMouse{0, 0};
    WPARAM wParam = 0;
    LPARAM lParam = 0;
};

// Input that the paint manager hands to a control's DoEvent.
enum EVENTTYPE_UI {
    UIEVENT__FIRST = 1,
    UIEVENT_MOUSEMOVE,
    UIEVENT_MOUSELEAVE,
    UIEVENT_MOUSEENTER,
    UIEVENT_BUTTONDOWN,
    UIEVENT_BUTTONUP,
    UIEVENT_DBLCLICK,
    UIEVENT_SCROLLWHEEL,
    UIEVENT_KILLFOCUS,
    UIEVENT_SETFOCUS,
    UIEVENT_KEYDOWN,
    UIEVENT_CHAR,
    UIEVENT_TIMER,
    UIEVENT__LAST,
};

struct TEventUI {
    int Type = 0;
    CControlUI* pSender = nullptr;
    DWORD dwTimestamp = 0;
    POINT ptMouse{0, 0};
    TCHAR chKey = 0;
    WORD wKeyState = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
};

// Receives the notifications of a paint manager's controls.
class INotifyUI {
public:
    virtual ~INotifyUI() = default;
    virtual void Notify(TNotifyUI& msg) = 0;
};

// Sees every window message of a paint manager before the window does; setting bHandled
// keeps the message from the window.
class IMessageFilterUI {
public:
    virtual ~IMessageFilterUI() = default;
    virtual LRESULT MessageHandler(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& bHandled) = 0;
};

// Makes the program's own elements of a layout; null lets the kit make its standard one.
class IDialogBuilderCallback {
public:
    virtual ~IDialogBuilderCallback() = default;
    virtual CControlUI* CreateControl(LPCTSTR pstrClass) = 0;
};

// Answers a control text by id; null means the id has no text of its own.
class IQueryControlText {
public:
    virtual ~IQueryControlText() = default;
    virtual LPCTSTR QueryControlText(LPCTSTR lpstrId, LPCTSTR lpstrType) = 0;
};

// Control lookups of FindControl: which controls a walk visits.
#define UIFIND_ALL 0x00000000u
#define UIFIND_VISIBLE 0x00000001u
#define UIFIND_ENABLED 0x00000002u
#define UIFIND_HITTEST 0x00000004u
#define UIFIND_TOP_FIRST 0x00000008u
#define UIFIND_ME_FIRST 0x80000000u

typedef CControlUI* (*FINDCONTROLPROC)(CControlUI*, LPVOID);

// Text alignment flags of labels.
#define DT_LEFT 0x00000000u
#define DT_CENTER 0x00000001u
#define DT_RIGHT 0x00000002u
#define DT_VCENTER 0x00000004u
#define DT_BOTTOM 0x00000008u
#define DT_SINGLELINE 0x00000020u
#define DT_END_ELLIPSIS 0x00008000u

} // namespace DuiLib
