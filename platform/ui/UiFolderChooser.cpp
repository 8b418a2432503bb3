/*
 * A modal folder-browsing window built from the embedded layout. Run creates the window, lets the
 * caller's callback send BFFM_SETSELECTIONW (handled in HandleCustomMessage) before showing it,
 * and turns the accepted Linux path into Windows form. Navigate fills the list with the subfolders
 * of m_place; Select sets m_selection, the folder OK takes, and mirrors it in the path edit. Text
 * typed into that edit is only checked, through ResolveTyped, when it differs from m_selection.
 * Mouse events arrive in Notify, keys in MessageHandler and ResponseDefaultKeyEvent, and a double
 * click is turned into a posted message so that the list is rebuilt outside the item's own event.
 */
#include "UiFolderChooser.h"

#include "CButtonUI.h"
#include "CEditUI.h"
#include "CListLabelElementUI.h"
#include "CListUI.h"
#include "CVerticalLayoutUI.h"
#include "UiFolderPlaces.h"
#include "UiText.h"
#include "WinPath.h"

#include <algorithm>
#include <cstdlib>
#include <sys/stat.h>

using namespace DuiLib;

namespace {

// The virtual-key codes of the arrow keys, as WM_KEYDOWN carries them.
const WPARAM kKeyLeft = 0x25, kKeyUp = 0x26, kKeyRight = 0x27, kKeyDown = 0x28;
// Notification type that folder items send on a double click; Notify turns it into the posted
// kOpenPending.
const wchar_t kItemActivate[] = L"itemactivate";
// Opens the folder of a double click once the item's own event has ended: the new listing
// destroys the item.
const UINT kOpenPending = WM_APP + 0x4F1;
// The edits' normal background, and the background that marks an edit whose whole text the next
// key replaces.
const DWORD kEditColor = 0xFF16171Bu, kWholeColor = 0xFF4A3F22u;

// The skin returned by GetSkinFile; the control names here are the ones InitWindow and Notify look
// up, and newFolderRow starts hidden.
const wchar_t kLayout[] = LR"(<Window size="680,480" caption="0,0,0,44" mininfo="520,360">
  <Font id="0" name="Noto Sans" size="13" default="true"/>
  <Font id="1" name="Noto Sans" size="14" bold="true"/>
  <VerticalLayout name="chooser_root" bkcolor="#FF1C1D22" bordersize="1" bordercolor="#FF48453A">
    <HorizontalLayout height="44" inset="18,0,18,0" bkcolor="#FF24252B">
      <Label name="lbTitle" font="1" textcolor="#FFF5D68E" resourcetext="false" endellipsis="true"/>
    </HorizontalLayout>
    <HorizontalLayout height="48" inset="18,12,18,8" childpadding="8">
      <Button name="btnUp" width="56" height="28" text="Up" resourcetext="false" tooltip="The folder above"
        textcolor="#FFE6E6E6" hottextcolor="#FFFFFFFF" disabledtextcolor="#FF5C5C60" bordersize="1"
        bordercolor="#FFC89B3C" hotbkcolor="#33C89B3C"/>
      <Edit name="edtPath" height="28" textcolor="#FFE6E6E6" bkcolor="#FF16171B" bordersize="1"
        bordercolor="#FF48453A" textpadding="8,0,8,0" maxchar="4096"/>
    </HorizontalLayout>
    <Label name="lbStatus" height="20" padding="18,0,18,0" textcolor="#FFE57373" resourcetext="false" endellipsis="true"/>
    <HorizontalLayout inset="18,4,18,0" childpadding="10">
      <VerticalLayout name="places" width="150" childpadding="2" vscrollbar="true"/>
      <List name="lstFolders" bkcolor="#FF16171B" bordersize="1" bordercolor="#FF48453A" inset="1,1,1,1"
        itemtextcolor="#FFE6E6E6" itemselectedtextcolor="#FFFFFFFF" itemselectedbkcolor="#FF4A3F22" vscrollbar="true"/>
    </HorizontalLayout>
    <HorizontalLayout name="newFolderRow" height="44" inset="18,12,18,0" childpadding="8" visible="false">
      <Label width="96" height="28" text="Folder name" resourcetext="false" textcolor="#FFB5B5B5"/>
      <Edit name="edtNewFolder" height="28" textcolor="#FFE6E6E6" bkcolor="#FF16171B" bordersize="1"
        bordercolor="#FF48453A" textpadding="8,0,8,0"/>
      <Button name="btnCreateFolder" width="80" height="28" text="Create" resourcetext="false" textcolor="#FFE6E6E6"
        hottextcolor="#FFFFFFFF" bordersize="1" bordercolor="#FFC89B3C" hotbkcolor="#33C89B3C"/>
    </HorizontalLayout>
    <HorizontalLayout height="64" inset="18,16,18,16" childpadding="12">
      <Button name="btnNewFolder" width="110" height="32" text="New folder" resourcetext="false" textcolor="#FFE6E6E6"
        hottextcolor="#FFFFFFFF" bordersize="1" bordercolor="#FFC89B3C" hotbkcolor="#33C89B3C"/>
      <Control/>
      <Button name="btnCancel" width="110" height="32" text="Cancel" resourcetext="false" textcolor="#FFE6E6E6"
        hottextcolor="#FFFFFFFF" bordersize="1" bordercolor="#FFC89B3C" hotbkcolor="#33C89B3C"/>
      <Button name="btnOk" width="110" height="32" font="1" text="OK" resourcetext="false" textcolor="#FF202228"
        bkcolor="#FFC89B3C" hotbkcolor="#FFF5D68E"/>
    </HorizontalLayout>
  </VerticalLayout>
</Window>)";

// A folder of the list: a double click opens it.
class CFolderItemUI : public CListLabelElementUI {
public:
    // A double click on an enabled item activates it and notifies, without going through the base
    // class's handling; all other events go there.
    void DoEvent(TEventUI& event) override
    {
        if (event.Type == UIEVENT_DBLCLICK && IsEnabled()) {
            Activate();
            if (m_pManager != nullptr) m_pManager->SendNotify(this, kItemActivate);
            return;
        }
        CListLabelElementUI::DoEvent(event);
    }
};

// stat follows links, so a link to a folder counts; a path that cannot be read is not a folder.
bool IsFolder(const std::string& path)
{
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Empty when the path has no Linux form; trailing slashes are cut except for the root, so
// "/home/a/" becomes "/home/a".
std::string LinuxOf(const std::wstring& windowsPath)
{
    std::string linuxPath;
    if (!Win32PathToLinux(windowsPath, linuxPath)) return "";
    while (linuxPath.size() > 1 && linuxPath.back() == '/') linuxPath.pop_back();
    return linuxPath;
}

} // namespace

CUiFolderChooser::CUiFolderChooser(std::wstring title) : m_title(std::move(title)) {}

LPCTSTR CUiFolderChooser::GetWindowClassName() const
{
    return L"UiFolderChooser";
}

CDuiString CUiFolderChooser::GetSkinFile()
{
    return kLayout;
}

// False when the window cannot be created or was closed without OK; an empty or missing title
// becomes "Choose a folder".
bool CUiFolderChooser::Run(const BROWSEINFOW& info, std::wstring* chosen)
{
    CUiFolderChooser chooser(info.lpszTitle != nullptr && info.lpszTitle[0] != L'\0' ? info.lpszTitle
                                                                                     : L"Choose a folder");
    if (chooser.Create(info.hwndOwner, chooser.m_title.c_str(), WS_OVERLAPPEDWINDOW, 0) == nullptr) return false;
    // The caller picks the folder it opens on (BFFM_SETSELECTIONW) before it is shown.
    if (info.lpfn != nullptr) info.lpfn(chooser.GetHWND(), BFFM_INITIALIZED, 0, info.lParam);
    chooser.CenterWindow();
    chooser.ShowModal();
    // m_accepted is set only by Accept, just before it closes the window with IDOK.
    if (!chooser.m_accepted) return false;
    *chosen = Win32PathFromLinux(chooser.m_selection);
    return true;
}

// Caches the controls by their layout names, adds one button per place, and lists the start
// folder.
void CUiFolderChooser::InitWindow()
{
    m_folders = static_cast<CListUI*>(m_pm.FindControl(L"lstFolders"));
    m_path = static_cast<CEditUI*>(m_pm.FindControl(L"edtPath"));
    m_newName = static_cast<CEditUI*>(m_pm.FindControl(L"edtNewFolder"));
    m_status = static_cast<CLabelUI*>(m_pm.FindControl(L"lbStatus"));
    m_up = static_cast<CButtonUI*>(m_pm.FindControl(L"btnUp"));
    m_places = static_cast<CVerticalLayoutUI*>(m_pm.FindControl(L"places"));
    m_newRow = m_pm.FindControl(L"newFolderRow");
    if (CControlUI* title = m_pm.FindControl(L"lbTitle")) title->SetText(m_title.c_str());
    // Place buttons are named place0, place1, ... and carry their path as user data, which Notify
    // reads when a click comes from a child of m_places.
    int index = 0;
    for (const TUiFolderPlace& place : UiFolderPlaces()) {
        auto* button = new CButtonUI;
        button->SetName((L"place" + std::to_wstring(index++)).c_str());
        button->SetResourceText(false);
        button->SetText(place.name.c_str());
        button->SetToolTip(UiFromUtf8(place.path).c_str());
        button->SetUserData(UiFromUtf8(place.path).c_str());
        button->SetFixedHeight(28);
        button->ApplyAttributeList(
            L"align=\"left\" textpadding=\"10,0,6,0\" endellipsis=\"true\" textcolor=\"#FFE6E6E6\" "
            L"hottextcolor=\"#FFFFFFFF\" hotbkcolor=\"#33C89B3C\"");
        m_places->Add(button);
    }
    // Starts in the home folder when HOME names a folder, otherwise in the root.
    const char* home = std::getenv("HOME");
    std::string start = home != nullptr && IsFolder(home) ? home : "/";
    Navigate(start, "");
}

// On a listing error only the message changes: the old list and m_place stay and false is
// returned.
bool CUiFolderChooser::Navigate(std::string folder, std::string select)
{
    std::vector<std::wstring> names;
    std::wstring error;
    if (!UiListFolders(folder, &names, &error)) {
        ShowError(error);
        return false;
    }
    ShowError(L"");
    m_place = folder;
    m_folders->RemoveAll();
    for (const std::wstring& name : names) {
        auto* item = new CFolderItemUI;
        item->SetResourceText(false);
        item->SetText(name.c_str());
        // Each item carries its full path as user data; Select, MoveSelection and OpenSelected
        // compare and navigate by it.
        item->SetUserData(UiFromUtf8(UiJoinPath(folder, UiToUtf8(name))).c_str());
        item->SetFixedHeight(26);
        item->ApplyAttributeList(L"textpadding=\"10,0,10,0\" endellipsis=\"true\"");
        m_folders->Add(item);
    }
    m_folders->SetScrollPos(SIZE{0, 0});
    // Up is disabled at the root, where GoUp does nothing.
    if (m_up != nullptr) m_up->SetEnabled(folder != "/");
    // The keys keep working on the list when the focus went with the old listing.
    if (m_pm.GetFocus() == nullptr) m_folders->SetFocus();
    // Without select the listed folder itself is the selection; it matches no item, so nothing is
    // highlighted but the path edit shows it.
    Select(select.empty() ? folder : select);
    return true;
}

// m_selection changes even when no item matches path; the list is only moved when one does.
void CUiFolderChooser::Select(const std::string& path)
{
    m_selection = path;
    int found = -1;
    for (int i = 0; i < m_folders->GetCount(); ++i) {
        if (UiToUtf8(m_folders->GetItemAt(i)->GetUserData()) == path) found = i;
    }
    if (found >= 0 && m_folders->GetCurSel() != found) {
        m_folders->SelectItem(found, false, false);
        // Keeps the selected folder in sight, in the list as it is laid out now.
        m_pm.UpdateLayout();
        // 26 is the item height Navigate sets; 2 is taken off for the list's 1-pixel inset at the
        // top and bottom.
        const int itemHeight = 26, shown = std::max(itemHeight, m_folders->GetHeight() - 2);
        const int top = found * itemHeight, at = m_folders->GetScrollPos().cy;
        // E.g. item 10 in a list 202 high scrolled to 0: top 260 plus 26 passes 200, so it scrolls
        // to 86 and the item sits at the bottom.
        if (top < at || top + itemHeight > at + shown)
            m_folders->SetScrollPos(SIZE{0, std::max(0, top + itemHeight - shown)});
    }
    ShowPath(path);
}

void CUiFolderChooser::ShowPath(const std::string& path)
{
    if (m_path == nullptr) return;
    // A new path in a focused edit is all selected, so that typing replaces it.
    MarkWhole(m_path, m_path->IsFocused());
    m_path->SetText(UiFromUtf8(path).c_str());
}

// At most one edit is marked at a time: marking another first returns the previous one to its
// normal background.
void CUiFolderChooser::MarkWhole(CEditUI* edit, bool whole)
{
    if (m_wholeEdit != nullptr && m_wholeEdit != edit) m_wholeEdit->SetBkColor(kEditColor);
    m_wholeEdit = whole ? edit : nullptr;
    if (edit != nullptr) edit->SetBkColor(whole ? kWholeColor : kEditColor);
}

void CUiFolderChooser::ShowError(const std::wstring& text)
{
    if (m_status != nullptr) m_status->SetText(text.c_str());
}

// Lists the parent with the folder just left selected: from "/home/a" it lists "/home" and selects
// "/home/a".
void CUiFolderChooser::GoUp()
{
    if (m_place == "/") return;
    Navigate(UiParentPath(m_place), m_place);
}

void CUiFolderChooser::OpenSelected()
{
    const int index = m_folders->GetCurSel();
    // Without a selected item nothing opens.
    if (index < 0) return;
    Navigate(UiToUtf8(m_folders->GetItemAt(index)->GetUserData()), "");
}

void CUiFolderChooser::MoveSelection(int step)
{
    const int count = m_folders->GetCount();
    if (count == 0) return;
    int index = m_folders->GetCurSel();
    // With no selection, Down goes to the first item and Up to the last; otherwise it stops at the
    // ends: with 5 items, index 4 plus 1 stays 4.
    index = index < 0 ? (step > 0 ? 0 : count - 1) : std::max(0, std::min(count - 1, index + step));
    Select(UiToUtf8(m_folders->GetItemAt(index)->GetUserData()));
}

// Fails in three ways, each with its own message: the text has no Windows path form, that path has
// no Linux form or does not exist, or it is a file.
bool CUiFolderChooser::ResolveTyped(std::string* folder)
{
    const std::wstring typed = m_path->GetText();
    std::wstring windowsPath;
    if (!Win32PathFromDisplay(typed, windowsPath)) {
        ShowError(L"Type a full path, starting with / or ~.");
        return false;
    }
    const std::string linuxPath = LinuxOf(windowsPath);
    if (linuxPath.empty()) {
        ShowError(L"There is no folder " + typed + L".");
        return false;
    }
    struct stat st {};
    if (stat(linuxPath.c_str(), &st) != 0) {
        ShowError(L"There is no folder " + typed + L".");
        return false;
    }
    if (!S_ISDIR(st.st_mode)) {
        ShowError(typed + L" is a file, not a folder.");
        return false;
    }
    *folder = linuxPath;
    return true;
}

void CUiFolderChooser::GoToTyped()
{
    std::string folder;
    if (ResolveTyped(&folder)) Navigate(folder, "");
}

// Hiding returns the focus to the list; showing proposes a free name inside the current selection
// and marks it so that typing replaces it.
void CUiFolderChooser::ShowNewFolder(bool show)
{
    if (m_newRow == nullptr || m_newName == nullptr) return;
    m_newRow->SetVisible(show);
    if (!show) {
        MarkWhole(m_newName, false);
        m_folders->SetFocus();
        return;
    }
    ShowError(L"");
    m_newName->SetText(UiNewFolderName(m_selection).c_str());
    m_newName->SetFocus();
    MarkWhole(m_newName, true);
}

void CUiFolderChooser::CreateNewFolder()
{
    std::string created;
    std::wstring error;
    // The new folder goes into the chosen one, as in Windows' own chooser.
    const std::string parent = m_selection;
    // On failure the row stays open with the reason shown.
    if (!UiCreateFolder(parent, m_newName->GetText(), &created, &error)) {
        ShowError(error);
        return;
    }
    ShowNewFolder(false);
    // The new folder is selected in the listing of its parent.
    Navigate(parent, created);
}

// Typed text that does not resolve, or a shown folder that no longer exists, keeps the window open
// with a message.
void CUiFolderChooser::Accept()
{
    // What the player typed counts once it differs from the folder shown.
    if (m_path->GetText() != UiFromUtf8(m_selection)) {
        std::string folder;
        if (!ResolveTyped(&folder)) return;
        m_selection = folder;
    } else if (!IsFolder(m_selection)) {
        ShowError(UiFromUtf8("The folder " + m_selection + " is gone."));
        return;
    }
    m_accepted = true;
    Close(IDOK);
}

void CUiFolderChooser::Notify(TNotifyUI& msg)
{
    // A notification without a sender gets an empty name and matches none of the buttons.
    const CDuiString name = msg.pSender != nullptr ? msg.pSender->GetName() : L"";
    if (msg.sType == DUI_MSGTYPE_CLICK) {
        if (name == L"btnOk") {
            Accept();
        } else if (name == L"btnCancel") {
            Close(IDCANCEL);
        } else if (name == L"btnUp") {
            GoUp();
        } else if (name == L"btnNewFolder") {
            // The New folder button toggles the row.
            ShowNewFolder(m_newRow != nullptr && !m_newRow->IsVisible());
        } else if (name == L"btnCreateFolder") {
            CreateNewFolder();
        } else if (msg.pSender->GetParent() == m_places) {
            Navigate(UiToUtf8(msg.pSender->GetUserData()), "");
        }
    } else if (msg.sType == DUI_MSGTYPE_ITEMSELECT && msg.pSender == m_folders) {
        const int index = m_folders->GetCurSel();
        if (index >= 0) Select(UiToUtf8(m_folders->GetItemAt(index)->GetUserData()));
    } else if (msg.sType == kItemActivate) {
        m_pendingOpen = UiToUtf8(msg.pSender->GetUserData());
        PostMessage(kOpenPending);
    } else if (msg.sType == DUI_MSGTYPE_SETFOCUS && (msg.pSender == m_path || msg.pSender == m_newName)) {
        MarkWhole(static_cast<CEditUI*>(msg.pSender), true);
    } else if (msg.sType == DUI_MSGTYPE_KILLFOCUS && msg.pSender == m_wholeEdit) {
        MarkWhole(m_wholeEdit, false);
    }
}

// Keys are split by whether one of the two edits has the focus: there they edit text, elsewhere
// they move through the folders.
LRESULT CUiFolderChooser::MessageHandler(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& bHandled)
{
    CControlUI* focus = m_pm.GetFocus();
    const bool inEdit = focus != nullptr && (focus == m_path || focus == m_newName);
    // Only printable characters and Backspace replace a marked edit's text; other characters pass
    // unchanged.
    if (uMsg == WM_CHAR && inEdit && focus == m_wholeEdit && (wParam == VK_BACK || wParam >= L' ')) {
        // The first key replaces the whole text, as in an edit whose text is all selected.
        MarkWhole(m_wholeEdit, false);
        static_cast<CEditUI*>(focus)->SetText(L"");
        // Backspace is consumed here because the text is already cleared; any other character goes
        // on to the base handler with the edit empty.
        if (wParam == VK_BACK) {
            bHandled = true;
            return 0;
        }
    } else if (uMsg == WM_KEYDOWN && !inEdit) {
        switch (wParam) {
        case kKeyUp:
        case kKeyDown:
            m_folders->SetFocus();
            MoveSelection(wParam == kKeyUp ? -1 : 1);
            bHandled = true;
            return 0;
        case kKeyRight:
            OpenSelected();
            bHandled = true;
            return 0;
        case kKeyLeft:
        case VK_BACK:
            GoUp();
            bHandled = true;
            return 0;
        default:
            break;
        }
    } else if (uMsg == WM_CHAR && !inEdit && wParam == VK_BACK) {
        bHandled = true;
        return 0;
    }
    return WindowImplBase::MessageHandler(uMsg, wParam, lParam, bHandled);
}

// Enter in the new-name edit creates the folder; Enter in a changed path edit goes to that folder
// without accepting; any other Enter accepts. Escape first closes the new-folder row, then
// cancels.
LRESULT CUiFolderChooser::ResponseDefaultKeyEvent(WPARAM wParam)
{
    CControlUI* focus = m_pm.GetFocus();
    if (wParam == VK_RETURN) {
        if (focus == m_newName)
            CreateNewFolder();
        else if (focus == m_path && m_path->GetText() != UiFromUtf8(m_selection))
            GoToTyped();
        else
            Accept();
        return TRUE;
    }
    if (wParam == VK_ESCAPE) {
        if (m_newRow != nullptr && m_newRow->IsVisible())
            ShowNewFolder(false);
        else
            Close(IDCANCEL);
        return TRUE;
    }
    return FALSE;
}

// kOpenPending opens the path a double click left; messages other than BFFM_SETSELECTIONW are left
// unhandled.
LRESULT CUiFolderChooser::HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled)
{
    if (uMsg == kOpenPending) {
        bHandled = TRUE;
        if (!m_pendingOpen.empty()) Navigate(m_pendingOpen, "");
        m_pendingOpen.clear();
        return 0;
    }
    if (uMsg != BFFM_SETSELECTIONW) {
        bHandled = FALSE;
        return 0;
    }
    // The caller's folder, or the nearest folder above it that exists (a candidate install
    // folder often does not yet).
    bHandled = TRUE;
    // A zero wParam means lParam is not a path string, which is not handled.
    if (wParam == 0 || lParam == 0) return FALSE;
    std::string path = LinuxOf(reinterpret_cast<LPCWSTR>(lParam));
    if (path.empty()) return FALSE;
    // An existing folder is shown selected in its parent's listing: "/home/a/games" lists
    // "/home/a" and selects it; the root lists itself.
    if (IsFolder(path)) {
        Navigate(path == "/" ? path : UiParentPath(path), path);
        return TRUE;
    }
    while (path != "/" && !IsFolder(path)) path = UiParentPath(path);
    return Navigate(path, "") ? TRUE : FALSE;
}
