#pragma once
#include "CControlUI.h"

#include <vector>

namespace DuiLib {

// The child list of a container.
class IContainerUI {
public:
    virtual ~IContainerUI() = default;
    virtual CControlUI* GetItemAt(int iIndex) const = 0;
    virtual int GetItemIndex(CControlUI* pControl) const = 0;
    virtual bool SetItemIndex(CControlUI* pControl, int iNewIndex) = 0;
    virtual int GetCount() const = 0;
    virtual bool Add(CControlUI* pControl) = 0;
    virtual bool AddAt(CControlUI* pControl, int iIndex) = 0;
    // A removed child is deleted with the window unless bDoNotDestroy hands it back to the
    // caller; pointers to it stay valid until then.
    virtual bool Remove(CControlUI* pControl, bool bDoNotDestroy = false) = 0;
    virtual bool RemoveAt(int iIndex, bool bDoNotDestroy = false) = 0;
    virtual void RemoveAll() = 0;
};

// A control with children. A plain container gives every child its whole area (less its
// inset and the child's padding); floating children sit at their "pos".
class CContainerUI : public CControlUI, public IContainerUI {
public:
    CContainerUI();
    ~CContainerUI() override;

    LPCTSTR GetClass() const override;
    LPVOID GetInterface(LPCTSTR pstrName) override;

    CControlUI* GetItemAt(int iIndex) const override;
    int GetItemIndex(CControlUI* pControl) const override;
    bool SetItemIndex(CControlUI* pControl, int iNewIndex) override;
    int GetCount() const override;
    bool Add(CControlUI* pControl) override;
    bool AddAt(CControlUI* pControl, int iIndex) override;
    bool Remove(CControlUI* pControl, bool bDoNotDestroy = false) override;
    bool RemoveAt(int iIndex, bool bDoNotDestroy = false) override;
    void RemoveAll() override;

    RECT GetInset() const;
    void SetInset(RECT rcInset);
    int GetChildPadding() const;
    void SetChildPadding(int iPadding);
    // "left", "center" or "right" placement of children narrower than the container.
    UINT GetChildAlign() const;
    void SetChildAlign(UINT iAlign);
    // "top", "vcenter" or "bottom" placement of children lower than the container.
    UINT GetChildVAlign() const;
    void SetChildVAlign(UINT iVAlign);
    bool IsMouseChildEnabled() const;
    void SetMouseChildEnabled(bool bEnable = true);
    void SetAutoDestroy(bool bAuto);

    // Scrolling: the position moves the children; a change sends "scroll".
    void EnableScrollBar(bool bEnableVertical = true, bool bEnableHorizontal = false);
    bool IsVScrollBarEnabled() const;
    bool IsHScrollBarEnabled() const;
    virtual SIZE GetScrollPos() const;
    virtual SIZE GetScrollRange() const;
    virtual void SetScrollPos(SIZE szPos);

    void SetVisible(bool bVisible = true) override;
    void SetInternVisible(bool bVisible = true) override;
    void SetEnabled(bool bEnable = true) override;
    void SetManager(CPaintManagerUI* pManager, CControlUI* pParent, bool bInit = true) override;
    void SetPos(RECT rc, bool bNeedInvalidate = true) override;
    void DoEvent(TEventUI& event) override;
    void SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) override;
    CControlUI* FindControl(FINDCONTROLPROC Proc, LPVOID pData, UINT uFlags) override;

protected:
    // Places floating child iIndex at its "pos" inside this container.
    virtual void SetFloatPos(int iIndex);
    // Records how much room the children need, which sets the scroll range.
    void ProcessScrollBar(RECT rc, int cxRequired, int cyRequired);
    RECT ContentRect() const;

    std::vector<CControlUI*> m_items;
    RECT m_rcInset{0, 0, 0, 0};
    int m_iChildPadding = 0;
    UINT m_iChildAlign = DT_LEFT;
    UINT m_iChildVAlign = 0;
    bool m_bMouseChildEnabled = true;
    bool m_bAutoDestroy = true;
    bool m_bVScroll = false;
    bool m_bHScroll = false;
    SIZE m_szScrollPos{0, 0};
    SIZE m_szScrollRange{0, 0};
};

} // namespace DuiLib
