#pragma once
#include "CControlUI.h"

namespace DuiLib {

// A multi-line text with a selection; text goes in by replacing the selection. With
// "vscrollbar" a text taller than the control scrolls by the wheel and by a bar at its
// right edge (its thumb dragged, its track clicked a page at a time); with "autovscroll"
// text put in at the end scrolls into view.
class CRichEditUI : public CControlUI {
public:
    CRichEditUI();
    LPCTSTR GetClass() const override;
    LPVOID GetInterface(LPCTSTR pstrName) override;

    bool IsReadOnly() const;
    void SetReadOnly(bool bReadOnly = true);
    long GetTextLength() const;
    void SetText(LPCTSTR pstrText) override;
    // Character positions; -1 as the start (or the end) stands for the end of the text.
    void SetSel(long nStartChar, long nEndChar);
    void GetSel(long& nStartChar, long& nEndChar) const;
    void SetSelAll();
    void ReplaceSel(LPCTSTR lpszNewText, bool bCanUndo);

    // Scrolling in pixels: how far the text is moved up, and how far it can be (0 when it
    // fits). A change repaints and sends "scroll" with the position in lParam.
    SIZE GetScrollPos() const;
    SIZE GetScrollRange() const;
    void SetScrollPos(SIZE szPos);
    void LineUp();
    void LineDown();
    void PageUp();
    void PageDown();
    void HomeUp();
    void EndDown();
    // Where the text is laid out; the bar's track and its thumb (empty while nothing
    // scrolls). Window client coordinates.
    RECT GetTextRect() const;
    RECT GetVScrollBarRect() const;
    RECT GetVScrollThumbRect() const;

    void SetPos(RECT rc, bool bNeedInvalidate = true) override;
    void DoEvent(TEventUI& event) override;
    void SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) override;

protected:
    // The laid-out height of the text and of one line, measured again after a change.
    void Measure() const;
    void ScrollBy(LONG dy);
    // The position in force: the end while the text follows it, else the one set, within range.
    LONG ScrollY() const;
    void TextChanged(bool atEnd);

    bool m_bReadOnly = false;
    bool m_bVScrollBar = false;
    bool m_bAutoVScroll = false;
    long m_selStart = 0;
    long m_selEnd = 0;
    LONG m_scrollY = 0;
    bool m_bFollowEnd = false;
    // A drag of the thumb: the mouse's offset into the thumb where it was taken.
    bool m_bDragging = false;
    LONG m_dragOffset = 0;
    mutable bool m_bMeasured = false;
    mutable LONG m_textHeight = 0;
    mutable LONG m_lineHeight = 0;
};

} // namespace DuiLib
