#pragma once
#include "CPaintManagerUI.h"
#include "IListUI.h"

namespace DuiLib {

// What every item of a list or combo box does on top of its control kind TBase:
// it knows its index and owner, keeps its selected state, and a click selects it
// in its owner.
template <class TBase>
class CListItemBase : public TBase, public IListItemUI {
public:
    int GetIndex() const override { return m_iIndex; }
    void SetIndex(int iIndex) override { m_iIndex = iIndex; }
    IListOwnerUI* GetOwner() override { return m_pOwner; }
    void SetOwner(CControlUI* pOwner) override
    {
        m_pOwner = pOwner != nullptr ? static_cast<IListOwnerUI*>(pOwner->GetInterface(L"IListOwner")) : nullptr;
    }
    bool IsSelected() const override { return m_bSelected; }
    bool Select(bool bSelect = true) override
    {
        if (m_bSelected == bSelect) return true;
        m_bSelected = bSelect;
        this->Invalidate();
        return true;
    }
    bool Activate() override
    {
        if (!TBase::Activate()) return false;
        if (m_pOwner != nullptr) m_pOwner->SelectItem(m_iIndex, true);
        return true;
    }
    void DoEvent(TEventUI& event) override
    {
        if (event.Type == UIEVENT_BUTTONDOWN && this->IsEnabled()) {
            Activate();
            return;
        }
        if (event.Type == UIEVENT_BUTTONUP) return;
        TBase::DoEvent(event);
    }

protected:
    int m_iIndex = -1;
    IListOwnerUI* m_pOwner = nullptr;
    bool m_bSelected = false;
};

// What a list and a combo box share on top of their container kind TBase: the
// items' indexes and owner links kept up to date, the selection moved along with
// inserts and removals, and a selection change that sends "itemselect" (wParam
// the new index, lParam the old one).
template <class TBase>
class CListOwnerBase : public TBase, public IListOwnerUI {
public:
    bool AddAt(CControlUI* pControl, int iIndex) override
    {
        if (!TBase::AddAt(pControl, iIndex)) return false;
        if (m_iCurSel >= iIndex) ++m_iCurSel;
        Reindex();
        return true;
    }
    bool RemoveAt(int iIndex, bool bDoNotDestroy = false) override
    {
        if (!TBase::RemoveAt(iIndex, bDoNotDestroy)) return false;
        if (m_iCurSel == iIndex)
            m_iCurSel = -1;
        else if (m_iCurSel > iIndex)
            --m_iCurSel;
        Reindex();
        return true;
    }
    void RemoveAll() override
    {
        m_iCurSel = -1;
        TBase::RemoveAll();
    }
    int GetCurSel() const override { return m_iCurSel; }
    bool SelectItem(int iIndex, bool bTakeFocus = false, bool bTriggerEvent = true) override
    {
        if (iIndex == m_iCurSel) return true;
        CControlUI* control = this->GetItemAt(iIndex);
        IListItemUI* item =
            control != nullptr ? static_cast<IListItemUI*>(control->GetInterface(L"ListItem")) : nullptr;
        if (item == nullptr) return false;
        int old = m_iCurSel;
        if (CControlUI* previous = this->GetItemAt(old)) {
            if (auto* oldItem = static_cast<IListItemUI*>(previous->GetInterface(L"ListItem"))) {
                oldItem->Select(false);
            }
        }
        item->Select(true);
        m_iCurSel = iIndex;
        OnSelectionMoved(control, bTakeFocus);
        if (bTriggerEvent && this->m_pManager != nullptr) {
            this->m_pManager->SendNotify(this, DUI_MSGTYPE_ITEMSELECT, static_cast<WPARAM>(iIndex),
                                         static_cast<LPARAM>(old));
        }
        return true;
    }

protected:
    // Where the focus goes when a selection takes it, and what is redrawn.
    virtual void OnSelectionMoved(CControlUI* item, bool bTakeFocus) = 0;
    void Reindex()
    {
        for (int i = 0; i < this->GetCount(); ++i) {
            auto* item = static_cast<IListItemUI*>(this->GetItemAt(i)->GetInterface(L"ListItem"));
            if (item != nullptr) {
                item->SetIndex(i);
                item->SetOwner(this);
            }
        }
    }
    int m_iCurSel = -1;
};

} // namespace DuiLib
