#pragma once
#include <WindowImplBase.h>

// The notification maps of the launcher's windows. A window declares its map with
// DUI_DECLARE_MESSAGE_MAP() in its class and defines it in its source with the macro
// of its kind. Every map names WindowImplBase's map as its base, so a notification that
// no entry takes goes on to the kit's default handling. Handlers take the notification
// and return nothing; OnClick is the kit's virtual, so the override of the window at
// hand runs, also for a class derived from the one that holds the map.

// Every "click", from any control, to the window's OnClick: the map of the error
// message, reservation, main, game-update, launcher-update, network-diagnosis and tray
// windows.
#define LAUNCHER_CLICK_MESSAGE_MAP(theClass)                                                                           \
    DUI_BEGIN_MESSAGE_MAP(theClass, DuiLib::WindowImplBase)                                                            \
    DUI_ON_MSGTYPE(DUI_MSGTYPE_CLICK, theClass::OnClick)                                                               \
    DUI_END_MESSAGE_MAP()

// The settings dialog's map, in this order: "click" from any control to OnClick,
// "killfocus" from any control to OnKillFocus, "selectchanged" from selGeneral,
// selResource, selVersion and selNotify to OnSelGeneral, OnSelResource, OnSelVersion
// and OnSelNotify, "itemselect" to OnItemSelect and "scroll" to OnListScroll (from any
// control). A "selectchanged" from any other control reaches none of the four.
#define LAUNCHER_SETTING_MESSAGE_MAP(theClass)                                                                         \
    DUI_BEGIN_MESSAGE_MAP(theClass, DuiLib::WindowImplBase)                                                            \
    DUI_ON_MSGTYPE(DUI_MSGTYPE_CLICK, theClass::OnClick)                                                               \
    DUI_ON_MSGTYPE(DUI_MSGTYPE_KILLFOCUS, theClass::OnKillFocus)                                                       \
    DUI_ON_SELECTCHANGED_CTRNAME(L"selGeneral", theClass::OnSelGeneral)                                                \
    DUI_ON_SELECTCHANGED_CTRNAME(L"selResource", theClass::OnSelResource)                                              \
    DUI_ON_SELECTCHANGED_CTRNAME(L"selVersion", theClass::OnSelVersion)                                                \
    DUI_ON_SELECTCHANGED_CTRNAME(L"selNotify", theClass::OnSelNotify)                                                  \
    DUI_ON_MSGTYPE(DUI_MSGTYPE_ITEMSELECT, theClass::OnItemSelect)                                                     \
    DUI_ON_MSGTYPE(DUI_MSGTYPE_SCROLL, theClass::OnListScroll)                                                         \
    DUI_END_MESSAGE_MAP()
