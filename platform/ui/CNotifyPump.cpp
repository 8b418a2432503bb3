/*
 * Defines CNotifyPump's own map, a lone terminator with no base, and NotifyPump. NotifyPump
 * searches the class's map chain for the first entry whose type matches and whose control name is
 * empty or equals the sender's name, then calls that entry.
 */
#include "CNotifyPump.h"

#include "CControlUI.h"

namespace DuiLib {

const DUI_MSGMAP_ENTRY CNotifyPump::_messageEntries[] = {{nullptr, nullptr, DuiSig_end, nullptr}};
const DUI_MSGMAP CNotifyPump::messageMap = {&CNotifyPump::_GetBaseMessageMap, &CNotifyPump::_messageEntries[0]};

const DUI_MSGMAP* CNotifyPump::_GetBaseMessageMap()
{
    return nullptr;
}

const DUI_MSGMAP* CNotifyPump::GetMessageMap() const
{
    return &CNotifyPump::messageMap;
}

bool CNotifyPump::NotifyPump(TNotifyUI& msg)
{
    // Without a sender the name is empty, so only entries with an empty control name can match.
    CDuiString senderName = msg.pSender != nullptr ? msg.pSender->GetName() : CDuiString();
    for (const DUI_MSGMAP* map = GetMessageMap(); map != nullptr;
         map = map->pfnGetBaseMap != nullptr ? map->pfnGetBaseMap() : nullptr) {
        for (const DUI_MSGMAP_ENTRY* entry = map->lpEntries; entry->nSig != DuiSig_end; ++entry) {
            if (msg.sType != entry->sMsgType) continue;
            if (entry->sCtrlName[0] != L'\0' && senderName != entry->sCtrlName) continue;
            (this->*(entry->pfn))(msg);
            // Only the first match runs; later entries and base maps are not consulted.
            return true;
        }
    }
    return false;
}

} // namespace DuiLib
