/*
 * A selectable button that can belong to a named option group kept by its paint manager. Joining
 * and leaving the group follow the manager: SetManager, SetGroup and the destructor keep the
 * membership in step. Selecting a grouped option deselects the other members without events for
 * them.
 */
#include "COptionUI.h"

#include "CPaintManagerUI.h"

namespace DuiLib {

COptionUI::~COptionUI()
{
    // Leaves the group so the manager keeps no pointer to a destroyed option.
    if (!m_sGroupName.empty() && m_pManager != nullptr) {
        m_pManager->RemoveOptionGroup(m_sGroupName.c_str(), this);
    }
}

LPCTSTR COptionUI::GetClass() const
{
    return L"OptionUI";
}

LPVOID COptionUI::GetInterface(LPCTSTR pstrName)
{
    if (SameName(pstrName, L"Option")) return this;
    return CButtonUI::GetInterface(pstrName);
}

void COptionUI::SetManager(CPaintManagerUI* pManager, CControlUI* pParent, bool bInit)
{
    // Moving to another manager leaves the old manager's group first.
    if (!m_sGroupName.empty() && m_pManager != nullptr && m_pManager != pManager) {
        m_pManager->RemoveOptionGroup(m_sGroupName.c_str(), this);
    }
    CButtonUI::SetManager(pManager, pParent, bInit);
    if (!m_sGroupName.empty() && m_pManager != nullptr) {
        m_pManager->AddOptionGroup(m_sGroupName.c_str(), this);
        // A selection set before the option had a manager is applied again without an event, so
        // the other members of the group now get deselected.
        if (m_bSelected) {
            m_bSelected = false;
            Selected(true, false);
        }
    }
}

bool COptionUI::Activate()
{
    // When the base button refuses activation, the selection stays as it is.
    if (!CButtonUI::Activate()) return false;
    if (!m_sGroupName.empty()) {
        // Inside a group a click only selects; an already selected option returns early in
        // Selected and sends nothing.
        Selected(true);
    } else {
        Selected(!m_bSelected);
    }
    return true;
}

CDuiString COptionUI::GetGroup() const
{
    return m_sGroupName;
}

void COptionUI::SetGroup(LPCTSTR pStrGroupName)
{
    CDuiString group = pStrGroupName != nullptr ? pStrGroupName : L"";
    if (group == m_sGroupName) return;
    if (!m_sGroupName.empty() && m_pManager != nullptr) {
        m_pManager->RemoveOptionGroup(m_sGroupName.c_str(), this);
    }
    m_sGroupName = group;
    KeepAttribute(L"group", group);
    if (!m_sGroupName.empty() && m_pManager != nullptr) {
        m_pManager->AddOptionGroup(m_sGroupName.c_str(), this);
    }
    Selected(m_bSelected, false);
}

bool COptionUI::IsSelected() const
{
    return m_bSelected;
}

void COptionUI::Selected(bool bSelected, bool bTriggerEvent)
{
    // A repeated value does nothing, not even an event.
    if (m_bSelected == bSelected) return;
    m_bSelected = bSelected;
    if (m_bSelected)
        m_uButtonState |= UISTATE_SELECTED;
    else
        m_uButtonState &= ~UISTATE_SELECTED;
    Invalidate();
    // Without a manager only the state and the paint change; the group is not synced and no event
    // is sent.
    if (m_pManager == nullptr) return;
    if (!m_sGroupName.empty()) {
        // A grouped option being deselected sends no event itself, which is how deselected
        // siblings stay silent.
        if (!m_bSelected) return;
        if (std::vector<CControlUI*>* members = m_pManager->GetOptionGroup(m_sGroupName.c_str())) {
            // A copy is walked so that handlers reached through the notifications cannot disturb
            // the loop by changing the group.
            std::vector<CControlUI*> group = *members;
            for (CControlUI* other : group) {
                if (other != this) static_cast<COptionUI*>(other)->Selected(false, bTriggerEvent);
            }
        }
    }
    if (bTriggerEvent) m_pManager->SendNotify(this, DUI_MSGTYPE_SELECTCHANGED);
}

void COptionUI::SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue)
{
    CDuiString value = pstrValue != nullptr ? pstrValue : L"";
    if (SameName(pstrName, L"group")) {
        SetGroup(value.c_str());
    } else if (SameName(pstrName, L"selected")) {
        KeepAttribute(pstrName, value);
        // The attribute is recorded and applied without a "selectchanged" event.
        Selected(ParseBool(value), false);
    } else {
        CButtonUI::SetAttribute(pstrName, pstrValue);
    }
}

} // namespace DuiLib
