#pragma once
#include "UIParse.h"

namespace DuiLib {

// The base of every control: its place in the tree, its state, its position and the
// attributes it was given, kept by name. Controls live on their window's thread.
class CControlUI {
public:
    CControlUI();
    virtual ~CControlUI();

    virtual CDuiString GetName() const;
    virtual void SetName(LPCTSTR pstrName);
    // The class name without "C" and with "UI", such as "ButtonUI".
    virtual LPCTSTR GetClass() const;
    // This control when it is of the kind named ("Control", "Button", ...), else null.
    virtual LPVOID GetInterface(LPCTSTR pstrName);

    virtual CPaintManagerUI* GetManager() const;
    virtual void SetManager(CPaintManagerUI* pManager, CControlUI* pParent, bool bInit = true);
    virtual CControlUI* GetParent() const;

    // The text as shown: a language id is shown as its language text.
    virtual CDuiString GetText() const;
    // The text as set, before any language lookup.
    CDuiString GetTextRaw() const;
    virtual void SetText(LPCTSTR pstrText);
    // The tooltip as shown, with "<n>" turned into a line break.
    virtual CDuiString GetToolTip() const;
    virtual void SetToolTip(LPCTSTR pstrText);
    // Whether texts are looked up as language ids (attribute "resourcetext", on by default).
    bool IsResourceText() const;
    void SetResourceText(bool bResource);
    virtual CDuiString GetUserData() const;
    virtual void SetUserData(LPCTSTR pstrText);
    UINT_PTR GetTag() const;
    void SetTag(UINT_PTR pTag);

    // Visible only while this control and every container above it are visible.
    virtual bool IsVisible() const;
    virtual void SetVisible(bool bVisible = true);
    virtual void SetInternVisible(bool bVisible = true);
    virtual bool IsEnabled() const;
    virtual void SetEnabled(bool bEnable = true);
    virtual bool IsMouseEnabled() const;
    virtual void SetMouseEnabled(bool bEnable = true);
    virtual bool IsKeyboardEnabled() const;
    virtual void SetKeyboardEnabled(bool bEnable = true);
    virtual bool IsFocused() const;
    virtual void SetFocus();
    virtual bool IsFloat() const;
    virtual void SetFloat(bool bFloat = true);
    // A synchronous user action on the control (a click for buttons); false when the control
    // is hidden or disabled.
    virtual bool Activate();

    // Position in window coordinates, set by the layout of the parent.
    virtual const RECT& GetPos() const;
    virtual void SetPos(RECT rc, bool bNeedInvalidate = true);
    virtual int GetWidth() const;
    virtual int GetHeight() const;
    virtual int GetX() const;
    virtual int GetY() const;
    virtual RECT GetPadding() const;
    virtual void SetPadding(RECT rcPadding);
    // The "pos" of a floating control: relative to its parent's top-left corner.
    virtual RECT GetFloatPos() const;
    virtual void SetFloatPos(RECT rc);
    // Fixed sizes are given at 100 % and returned scaled by the manager's DPI; 0 is "free".
    virtual int GetFixedWidth() const;
    virtual void SetFixedWidth(int cx);
    virtual int GetFixedHeight() const;
    virtual void SetFixedHeight(int cy);
    virtual int GetMinWidth() const;
    virtual void SetMinWidth(int cx);
    virtual int GetMaxWidth() const;
    virtual void SetMaxWidth(int cx);
    virtual int GetMinHeight() const;
    virtual void SetMinHeight(int cy);
    virtual int GetMaxHeight() const;
    virtual void SetMaxHeight(int cy);
    // The size this control asks of its parent's layout.
    virtual SIZE EstimateSize(SIZE szAvailable);

    CDuiString GetBkImage() const;
    void SetBkImage(LPCTSTR pStrImage);
    DWORD GetBkColor() const;
    void SetBkColor(DWORD dwBackColor);
    void SetBorderColor(DWORD dwBorderColor);
    void SetBorderSize(int nSize);

    // Applies one attribute; every attribute is also kept under its name.
    virtual void SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue);
    CControlUI* ApplyAttributeList(LPCTSTR pstrList);
    // The kept value of an attribute, or "" when it was never given.
    CDuiString GetAttribute(LPCTSTR pstrName) const;
    bool HasAttribute(LPCTSTR pstrName) const;
    const CAttributeList& GetAttributes() const;

    // Input from the paint manager; DoEvent hands what a control does not use to its parent.
    void Event(TEventUI& event);
    virtual void DoEvent(TEventUI& event);

    virtual void Invalidate();
    bool IsUpdateNeeded() const;
    virtual void NeedUpdate();
    virtual void NeedParentUpdate();

    // Walks this control (and a container's children) and returns the first control for
    // which proc answers non-null, honouring the UIFIND_ flags.
    virtual CControlUI* FindControl(FINDCONTROLPROC Proc, LPVOID pData, UINT uFlags);

    virtual void Init();
    virtual void DoInit();

protected:
    void KeepAttribute(const CDuiString& name, const CDuiString& value);
    // Marks rc (window coordinates), as far as the containers above show it, for a repaint.
    void InvalidateArea(const RECT& rc);
    // The same for a control that may be hidden: repaint false only asks for a layout.
    void InvalidateShown(const RECT& rc, bool repaint);
    CDuiString Translate(const CDuiString& text) const;

    CPaintManagerUI* m_pManager = nullptr;
    CControlUI* m_pParent = nullptr;
    CDuiString m_sName;
    CDuiString m_sText;
    CDuiString m_sToolTip;
    CDuiString m_sUserData;
    UINT_PTR m_pTag = 0;
    bool m_bVisible = true;
    bool m_bInternVisible = true;
    bool m_bEnabled = true;
    bool m_bMouseEnabled = true;
    bool m_bKeyboardEnabled = true;
    bool m_bFocused = false;
    bool m_bFloat = false;
    bool m_bUpdateNeeded = true;
    bool m_bResourceText = true;
    bool m_bInited = false;
    RECT m_rcItem{0, 0, 0, 0};
    RECT m_rcPadding{0, 0, 0, 0};
    RECT m_rcFloatPos{0, 0, 0, 0};
    SIZE m_cxyFixed{0, 0};
    SIZE m_cxyMin{0, 0};
    SIZE m_cxyMax{9999, 9999};
    CDuiString m_sBkImage;
    DWORD m_dwBackColor = 0;
    DWORD m_dwBorderColor = 0;
    int m_nBorderSize = 0;
    CAttributeList m_attributes;
};

} // namespace DuiLib
