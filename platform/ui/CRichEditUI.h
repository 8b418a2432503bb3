#pragma once
#include "CControlUI.h"

namespace DuiLib {

// A multi-line text with a selection; text goes in by replacing the selection.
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

    void DoEvent(TEventUI& event) override;
    void SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) override;

protected:
    bool m_bReadOnly = false;
    long m_selStart = 0;
    long m_selEnd = 0;
};

} // namespace DuiLib
