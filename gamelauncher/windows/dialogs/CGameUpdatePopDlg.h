#pragma once
#include <UIlib.h>

#include <functional>
#include <map>
#include <memory>

// The prompt that offers a game update after the game has exited: skip, or update now,
// which starts the update download on the main window as its update button does. Built
// from "XML_GAME_UPDATE_POP_DLG". UI thread only; the caller runs its modal loop and
// deletes it afterwards.
class CGameUpdatePopDlg : public DuiLib::WindowImplBase {
public:
    CGameUpdatePopDlg() = default;
    ~CGameUpdatePopDlg() override = default;

    DUI_DECLARE_MESSAGE_MAP()

    // A created prompt owned by owner's window, titled HINT; null when owner is null.
    static std::unique_ptr<CGameUpdatePopDlg> Show(DuiLib::CWindowWnd* owner);

    LPCTSTR GetWindowClassName() const override;
    // A double click on the caption does nothing.
    LRESULT HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) override;
    void InitWindow() override;
    // The sender's handler from the map; other senders are ignored.
    void OnClick(DuiLib::TNotifyUI& msg) override;

    // Skip: reports the cancel and closes with 1.
    void OnCancleBtn();
    // Update now: reports the click, starts the update download on the main window and
    // closes with 1.
    void OnOkBtn();

    DuiLib::CButtonUI* m_btnCancel = nullptr;
    DuiLib::CButtonUI* m_btnUpdate = nullptr;
    DuiLib::CWindowWnd* m_owner = nullptr;

protected:
    DuiLib::CDuiString GetSkinFile() override;

private:
    std::map<DuiLib::CControlUI*, std::function<void()>> m_handlers;
};
