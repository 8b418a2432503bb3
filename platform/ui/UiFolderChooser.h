#pragma once
#include "ShellUi.h"
#include "WindowImplBase.h"

#include <string>

namespace DuiLib {
class CListUI;
class CEditUI;
class CLabelUI;
class CButtonUI;
class CVerticalLayoutUI;
class CHorizontalLayoutUI;
} // namespace DuiLib

// The folder chooser behind SHBrowseForFolderW: a window of the kit, modal over its owner,
// that lists the folders of the current place beside the home folder and the mounted
// volumes, with the chosen folder's path (Linux form, editable), going up, a new folder,
// OK and Cancel, by mouse and by keyboard. It builds its own layout, in the skins' dark
// look, since the kit knows no program's skin.
class CUiFolderChooser : public DuiLib::WindowImplBase {
public:
    explicit CUiFolderChooser(std::wstring title);

    // Runs the chooser for info (owner, title and BFFM_INITIALIZED callback) on the UI
    // thread; true with the chosen folder in Windows form, false when the user cancelled.
    static bool Run(const BROWSEINFOW& info, std::wstring* chosen);

    // The folder whose folders are listed, and the one that OK takes (Linux paths).
    const std::string& Place() const { return m_place; }
    const std::string& Selection() const { return m_selection; }

protected:
    LPCTSTR GetWindowClassName() const override;
    DuiLib::CDuiString GetSkinFile() override;
    void InitWindow() override;
    void Notify(DuiLib::TNotifyUI& msg) override;
    LRESULT MessageHandler(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& bHandled) override;
    LRESULT HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;
    LRESULT ResponseDefaultKeyEvent(WPARAM wParam) override;

private:
    // Lists folder; select (a folder in it, may be "") gets the selection.
    bool Navigate(std::string folder, std::string select);
    void Select(const std::string& path);
    void GoUp();
    void OpenSelected();
    void MoveSelection(int step);
    // The typed path: true with its Linux form when it names an existing folder, else
    // false with the reason shown.
    bool ResolveTyped(std::string* folder);
    void GoToTyped();
    void ShowNewFolder(bool show);
    void CreateNewFolder();
    void Accept();
    void ShowError(const std::wstring& text);
    void ShowPath(const std::string& path);
    // An edit that took the focus replaces all of its text with the first key typed.
    void MarkWhole(DuiLib::CEditUI* edit, bool whole);

    std::wstring m_title;
    std::string m_place;
    std::string m_selection;
    std::string m_pendingOpen;
    bool m_accepted = false;
    DuiLib::CEditUI* m_wholeEdit = nullptr;
    DuiLib::CListUI* m_folders = nullptr;
    DuiLib::CEditUI* m_path = nullptr;
    DuiLib::CEditUI* m_newName = nullptr;
    DuiLib::CLabelUI* m_status = nullptr;
    DuiLib::CButtonUI* m_up = nullptr;
    DuiLib::CVerticalLayoutUI* m_places = nullptr;
    DuiLib::CControlUI* m_newRow = nullptr;
};
