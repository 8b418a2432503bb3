/*
 * Declares table-driven dispatch of notifications to member functions. A class derived from
 * CNotifyPump puts DUI_DECLARE_MESSAGE_MAP in its body. In a source file it then writes
 * DUI_BEGIN_MESSAGE_MAP(theClass, baseClass), DUI_ON_ entries and DUI_END_MESSAGE_MAP. Together
 * the macros define a static entry array, a DUI_MSGMAP pointing at it and at the base class's map,
 * and a GetMessageMap override. NotifyPump walks these maps from the most derived class down to
 * CNotifyPump, whose map has no base.
 */
#pragma once
#include "UIDefine.h"

namespace DuiLib {

class CNotifyPump;

// A handler of a notification map: a member function taking the notification.
typedef void (CNotifyPump::*DUI_PMSG)(TNotifyUI& msg);

// NotifyPump stops at the first entry with this signature, so every entry array must end with one.
#define DuiSig_end 0
// The only signature the entry macros write; NotifyPump distinguishes it from DuiSig_end alone.
#define DuiSig_vn 1 // void (TNotifyUI&)

// One entry of a notification map: type, control name (empty for any) and handler.
struct DUI_MSGMAP_ENTRY {
    const wchar_t* sMsgType;
    // An empty string matches any sender. NotifyPump reads its first character for every entry
    // before the terminator, so it must not be null there.
    const wchar_t* sCtrlName;
    UINT nSig;
    DUI_PMSG pfn;
};

// A class's notification map and the map of the class it builds on.
struct DUI_MSGMAP {
    // Returns the map of the base class; a null function pointer ends the chain.
    const DUI_MSGMAP* (*pfnGetBaseMap)();
    const DUI_MSGMAP_ENTRY* lpEntries;
};

// Dispatches a notification to the first entry of the class's map chain (its own entries
// first, then its bases') whose type and control name match.
class CNotifyPump {
public:
    virtual ~CNotifyPump() = default;
    // True when an entry took the notification.
    bool NotifyPump(TNotifyUI& msg);

protected:
    static const DUI_MSGMAP_ENTRY _messageEntries[];
    static const DUI_MSGMAP messageMap;
    static const DUI_MSGMAP* _GetBaseMessageMap();
    // Virtual so NotifyPump starts from the most derived class's map.
    virtual const DUI_MSGMAP* GetMessageMap() const;
};

} // namespace DuiLib

// Leaves the class in a public section, so members written after the macro are public.
#define DUI_DECLARE_MESSAGE_MAP()                                                                                      \
private:                                                                                                               \
    static const DuiLib::DUI_MSGMAP_ENTRY _messageEntries[];                                                           \
                                                                                                                       \
protected:                                                                                                             \
    static const DuiLib::DUI_MSGMAP messageMap;                                                                        \
    static const DuiLib::DUI_MSGMAP* _GetBaseMessageMap();                                                             \
    const DuiLib::DUI_MSGMAP* GetMessageMap() const override;                                                          \
                                                                                                                       \
public:

// Opens the entry array's initializer, which only DUI_END_MESSAGE_MAP closes. baseClass must
// itself define messageMap, either through these macros or as CNotifyPump.
#define DUI_BEGIN_MESSAGE_MAP(theClass, baseClass)                                                                     \
    const DuiLib::DUI_MSGMAP* theClass::_GetBaseMessageMap()                                                           \
    {                                                                                                                  \
        return &baseClass::messageMap;                                                                                 \
    }                                                                                                                  \
    const DuiLib::DUI_MSGMAP theClass::messageMap = {&theClass::_GetBaseMessageMap, &theClass::_messageEntries[0]};    \
    const DuiLib::DUI_MSGMAP* theClass::GetMessageMap() const                                                          \
    {                                                                                                                  \
        return &theClass::messageMap;                                                                                  \
    }                                                                                                                  \
    const DuiLib::DUI_MSGMAP_ENTRY theClass::_messageEntries[] = {

// The empty control name matches any sender. The cast requires memberFxn to belong to a class
// derived from CNotifyPump and to take a TNotifyUI&.
#define DUI_ON_MSGTYPE(msgtype, memberFxn) {msgtype, L"", DuiSig_vn, static_cast<DuiLib::DUI_PMSG>(&memberFxn)},

#define DUI_ON_MSGTYPE_CTRNAME(msgtype, ctrname, memberFxn)                                                            \
    {msgtype, ctrname, DuiSig_vn, static_cast<DuiLib::DUI_PMSG>(&memberFxn)},

#define DUI_ON_CLICK_CTRNAME(ctrname, memberFxn) DUI_ON_MSGTYPE_CTRNAME(DUI_MSGTYPE_CLICK, ctrname, memberFxn)

#define DUI_ON_SELECTCHANGED_CTRNAME(ctrname, memberFxn)                                                               \
    DUI_ON_MSGTYPE_CTRNAME(DUI_MSGTYPE_SELECTCHANGED, ctrname, memberFxn)

#define DUI_ON_KILLFOCUS_CTRNAME(ctrname, memberFxn) DUI_ON_MSGTYPE_CTRNAME(DUI_MSGTYPE_KILLFOCUS, ctrname, memberFxn)

// Appends the terminator entry and closes the array begun by DUI_BEGIN_MESSAGE_MAP.
#define DUI_END_MESSAGE_MAP()                                                                                          \
    {                                                                                                                  \
        nullptr, nullptr, DuiSig_end, nullptr                                                                          \
    }                                                                                                                  \
    }                                                                                                                  \
    ;
