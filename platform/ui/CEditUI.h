#pragma once
#include "CLabelUI.h"

namespace DuiLib {

// A one-line text field. Typed characters arrive as key events while it has the focus;
// a read-only field takes none, a digits-only field takes digits only.
class CEditUI : public CLabelUI {
public:
    CEditUI();
    LPCTSTR GetClass() const override;
    LPVOID GetInterface(LPCTSTR pstrName) override;

    bool IsReadOnly() const;
    void SetReadOnly(bool bReadOnly);
    bool IsNumberOnly() const;
    void SetNumberOnly(bool bNumberOnly);
    int GetMaxChar() const;
    void SetMaxChar(int uMax);

    void DoEvent(TEventUI& event) override;
    void SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) override;

protected:
    bool m_bReadOnly = false;
    bool m_bNumberOnly = false;
    int m_iMaxChar = 255;
};

} // namespace DuiLib
