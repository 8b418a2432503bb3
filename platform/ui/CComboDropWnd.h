#pragma once
#include "CComboUI.h"
#include "CWindowWnd.h"

namespace DuiLib {

// The drop-down list of a combo box on the desktop: a pop-up window under the combo with
// one line per item (its text, in the combo's item font and colours, as high as the item
// or 24 pixels for an item without a height). Choosing a line
// selects that item in the combo ("itemselect" from the combo) and closes the list, as
// does a click elsewhere. The window deletes itself when it closes.
class CComboDropWnd : public CWindowWnd, public INotifyUI {
public:
    // Opens the list of pCombo, whose window must be on the calling thread.
    static void Open(CComboUI* pCombo);

    void Notify(TNotifyUI& msg) override;

protected:
    LPCTSTR GetWindowClassName() const override;
    LRESULT HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) override;
    void OnFinalMessage(HWND hWnd) override;

private:
    explicit CComboDropWnd(CComboUI* pCombo);
    CControlUI* BuildList();
    // Closes the list and selects line index in the combo.
    void TakeChoice(int index);

    CComboUI* m_pCombo;
    HWND m_hWndOwner;
    // A line chosen by a press is taken when the button is released: the list closes then,
    // so that the release does not go to a window that is gone (the desktop would take
    // the button for still held, and drop the next press).
    bool m_pressed = false;
    int m_chosen = -1;
    CPaintManagerUI m_pm;
};

} // namespace DuiLib
