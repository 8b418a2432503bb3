#include "UiFolderChooser.h"
#include "UiFolderPlaces.h"
#include "UiTestWindows.h"
#include "WinUtf8.h"
#include "WinPath.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

using namespace DuiLib;

namespace fs = std::filesystem;

// The folder chooser behind SHBrowseForFolderW, headless: no hook answers, so the chooser
// itself runs modally and the driver works it as a player would.
namespace {

const wchar_t kOwnerXml[] = LR"(<Window size="800,600"><VerticalLayout name="root"/></Window>)";

int SelectInitial(HWND hwnd, UINT message, LPARAM, LPARAM data)
{
    if (message == BFFM_INITIALIZED) SendMessageW(hwnd, BFFM_SETSELECTIONW, TRUE, data);
    return 0;
}

class UiFolderChooserTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/ui-chooser-XXXXXX";
        ASSERT_NE(nullptr, mkdtemp(pattern));
        m_root = pattern;
        for (const char* folder : {"Alpha", "beta", "Gamma/Inner", ".hidden"})
            fs::create_directories(m_root + "/" + folder);
        std::ofstream(m_root + "/notes.txt") << "not a folder";
        const char* home = std::getenv("HOME");
        m_savedHome = home != nullptr ? home : "";
        m_hadHome = home != nullptr;
        setenv("HOME", (m_root + "/Alpha").c_str(), 1);
        // No hook: the chooser answers, not the driver's recorder.
        UiSetFolderPickerHook(nullptr);
        m_owner = m_window.Create(nullptr, L"Korvath Reign", WS_VISIBLE | WS_OVERLAPPEDWINDOW, 0);
        ASSERT_NE(nullptr, m_owner);
        m_driver.PumpUntilIdle();
    }
    void TearDown() override
    {
        if (m_hadHome)
            setenv("HOME", m_savedHome.c_str(), 1);
        else
            unsetenv("HOME");
        std::error_code ec;
        fs::remove_all(m_root, ec);
    }

    // Opens the chooser on initial (Windows form, "" for none) and hands it to steps while
    // it is up; the chosen folder in Windows form, "" for a cancel.
    std::wstring Pick(const std::wstring& initial, const std::function<void(HWND)>& steps)
    {
        BROWSEINFOW info{};
        wchar_t display[MAX_PATH] = {};
        info.hwndOwner = m_owner;
        info.lpszTitle = L"Choose Path";
        info.ulFlags = BIF_RETURNONLYFSDIRS;
        info.pszDisplayName = display;
        if (!initial.empty()) {
            info.lpfn = SelectInitial;
            info.lParam = reinterpret_cast<LPARAM>(initial.c_str());
        }
        m_chooser = nullptr;
        m_driver.AnswerNextModal([&](HWND dialog) {
            m_chooser = dialog;
            m_ownerEnabledMeanwhile = IsWindowEnabled(m_owner) != FALSE;
            steps(dialog);
            // A step that left the chooser open closes it as a cancel.
            if (IsWindow(dialog)) PostMessageW(dialog, WM_CLOSE, IDCANCEL, 0);
            return true;
        });
        PIDLIST_ABSOLUTE item = SHBrowseForFolderW(&info);
        EXPECT_TRUE(m_driver.UnansweredModals().empty());
        EXPECT_TRUE(IsWindowEnabled(m_owner));
        if (item == nullptr) return L"";
        wchar_t path[MAX_PATH] = {};
        EXPECT_TRUE(SHGetPathFromIDListW(item, path));
        CoTaskMemFree(item);
        return path;
    }

    std::wstring Win(const std::string& linuxPath) const { return Win32PathFromLinux(m_root + linuxPath); }
    std::wstring Shown(const std::string& linuxPath) const { return Win32FromUtf8(m_root + linuxPath); }

    std::wstring Text(HWND dialog, const wchar_t* name) { return m_driver.Find(dialog, name)->GetText(); }
    std::vector<std::wstring> Folders(HWND dialog)
    {
        std::vector<std::wstring> names;
        auto* list = static_cast<CListUI*>(m_driver.Find(dialog, L"lstFolders")->GetInterface(L"List"));
        for (int i = 0; i < list->GetCount(); ++i) names.push_back(list->GetItemAt(i)->GetText());
        return names;
    }
    std::wstring Selected(HWND dialog)
    {
        auto* list = static_cast<CListUI*>(m_driver.Find(dialog, L"lstFolders")->GetInterface(L"List"));
        return list->GetCurSel() < 0 ? L"" : std::wstring(list->GetItemAt(list->GetCurSel())->GetText());
    }
    // A double click at the middle of the folder called name, as the desktop delivers it.
    bool DoubleClick(HWND dialog, const std::wstring& name)
    {
        auto* list = static_cast<CListUI*>(m_driver.Find(dialog, L"lstFolders")->GetInterface(L"List"));
        for (int i = 0; i < list->GetCount(); ++i) {
            CControlUI* item = list->GetItemAt(i);
            if (item->GetText() != name) continue;
            const RECT& rc = item->GetPos();
            const LPARAM at = MAKELPARAM((rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2);
            PostMessageW(dialog, WM_LBUTTONDBLCLK, 1, at);
            PostMessageW(dialog, WM_LBUTTONUP, 0, at);
            m_driver.PumpUntilIdle();
            return true;
        }
        return false;
    }

    CUITestDriver m_driver;
    CXmlWindow m_window{kOwnerXml, L"CChooserOwner"};
    HWND m_owner = nullptr;
    HWND m_chooser = nullptr;
    bool m_ownerEnabledMeanwhile = true;
    std::string m_root;
    std::string m_savedHome;
    bool m_hadHome = false;
};

} // namespace

TEST_F(UiFolderChooserTest, OpensAtTheCallersFolderAndNavigatesByMouseAndKeys)
{
    std::wstring chosen = Pick(Win("/Gamma/Inner\\"), [&](HWND d) {
        // An existing folder is selected in the folder above it, as Windows' own tree does.
        EXPECT_EQ(L"Choose Path", Text(d, L"lbTitle"));
        EXPECT_EQ(std::vector<std::wstring>{L"Inner"}, Folders(d));
        EXPECT_EQ(L"Inner", Selected(d));
        EXPECT_EQ(Shown("/Gamma/Inner"), Text(d, L"edtPath"));

        // Up lists the folder above, with the one it came from selected; hidden folders and
        // files are not listed, and case does not order the names.
        ASSERT_TRUE(m_driver.Click(d, L"btnUp"));
        EXPECT_EQ((std::vector<std::wstring>{L"Alpha", L"beta", L"Gamma"}), Folders(d));
        EXPECT_EQ(L"Gamma", Selected(d));

        ASSERT_TRUE(DoubleClick(d, L"Alpha"));
        EXPECT_TRUE(Folders(d).empty());
        EXPECT_EQ(Shown("/Alpha"), Text(d, L"edtPath"));

        // Keys: Backspace goes up, Down and Up move the selection, Right opens it.
        m_driver.PressKey(d, VK_BACK);
        EXPECT_EQ(L"Alpha", Selected(d));
        m_driver.PressKey(d, 0x28);
        m_driver.PressKey(d, 0x28);
        m_driver.PressKey(d, 0x28);
        EXPECT_EQ(L"Gamma", Selected(d)) << "the last folder stays selected";
        m_driver.PressKey(d, 0x26);
        EXPECT_EQ(L"beta", Selected(d));
        EXPECT_EQ(Shown("/beta"), Text(d, L"edtPath"));
        m_driver.PressKey(d, 0x26);
        m_driver.PressKey(d, 0x27);
        EXPECT_EQ(Shown("/Alpha"), Text(d, L"edtPath"));
        m_driver.PressKey(d, 0x25);
        m_driver.PressKey(d, 0x26);
        EXPECT_EQ(L"Alpha", Selected(d));
        EXPECT_TRUE(m_ownerEnabledMeanwhile == false);
        // Return takes the selected folder.
        m_driver.PressKey(d, VK_RETURN);
    });
    EXPECT_EQ(Win("/Alpha"), chosen);
    EXPECT_FALSE(IsWindow(m_chooser));

    // A candidate that does not exist yet opens at the nearest folder above it.
    chosen = Pick(Win("/beta/QARTEX Game\\"), [&](HWND d) {
        EXPECT_EQ(Shown("/beta"), Text(d, L"edtPath"));
        EXPECT_TRUE(Folders(d).empty());
        ASSERT_TRUE(m_driver.Click(d, L"btnOk"));
    });
    EXPECT_EQ(Win("/beta"), chosen);
}

TEST_F(UiFolderChooserTest, TakesATypedLinuxPathAndSaysWhyItRefusesOthers)
{
    struct Refused {
        std::wstring typed, status;
    } refused[] = {
        {L"Games/x", L"Type a full path, starting with / or ~."},
        {Shown("/nothing"), L"There is no folder " + Shown("/nothing") + L"."},
        {Shown("/notes.txt"), Shown("/notes.txt") + L" is a file, not a folder."},
    };
    std::wstring chosen = Pick(Win("/Gamma"), [&](HWND d) {
        for (const Refused& row : refused) {
            // The first key replaces the whole path, as in an edit whose text is selected.
            ASSERT_TRUE(m_driver.TypeText(d, L"edtPath", row.typed));
            EXPECT_EQ(row.typed, Text(d, L"edtPath"));
            ASSERT_TRUE(m_driver.Click(d, L"btnOk"));
            ASSERT_TRUE(IsWindow(d)) << "a refused path keeps the chooser open";
            EXPECT_EQ(row.status, Text(d, L"lbStatus"));
        }
        // Return in the path goes there; a trailing "/" is fine.
        ASSERT_TRUE(m_driver.TypeText(d, L"edtPath", Shown("/Gamma/")));
        m_driver.PressKey(d, VK_RETURN);
        ASSERT_TRUE(IsWindow(d));
        EXPECT_EQ(L"", Text(d, L"lbStatus"));
        EXPECT_EQ(std::vector<std::wstring>{L"Inner"}, Folders(d));
        // OK takes a typed folder as it is, "~" for the home folder included.
        ASSERT_TRUE(m_driver.TypeText(d, L"edtPath", L"~/"));
        ASSERT_TRUE(m_driver.Click(d, L"btnOk"));
    });
    EXPECT_EQ(Win("/Alpha"), chosen);
}

TEST_F(UiFolderChooserTest, NewFolderIsMadeInTheChosenFolderAndSelected)
{
    std::wstring chosen = Pick(Win("/beta/"), [&](HWND d) {
        // beta is chosen: the new folder goes into it, as in Windows' own chooser.
        ASSERT_FALSE(m_driver.Find(d, L"newFolderRow")->IsVisible());
        ASSERT_TRUE(m_driver.Click(d, L"btnNewFolder"));
        ASSERT_TRUE(m_driver.Find(d, L"newFolderRow")->IsVisible());
        EXPECT_EQ(L"New folder", Text(d, L"edtNewFolder"));
        // Return makes it.
        m_driver.PressKey(d, VK_RETURN);
        EXPECT_TRUE(fs::is_directory(m_root + "/beta/New folder"));
        EXPECT_EQ(Shown("/beta/New folder"), Text(d, L"edtPath"));
        EXPECT_EQ(L"New folder", Selected(d));
        EXPECT_FALSE(m_driver.Find(d, L"newFolderRow")->IsVisible());

        // The next proposal is free; a typed name replaces it.
        ASSERT_TRUE(m_driver.Click(d, L"btnUp"));
        EXPECT_EQ(L"beta", Selected(d));
        ASSERT_TRUE(m_driver.Click(d, L"btnNewFolder"));
        EXPECT_EQ(L"New folder (2)", Text(d, L"edtNewFolder"));
        struct Row {
            std::wstring name, status;
        } bad[] = {
            {L"a/b", L"A folder name cannot contain \"/\"."},
            {L"..", L"Type a name for the new folder."},
            {L"New folder", L"\"New folder\" already exists here."},
        };
        for (const Row& row : bad) {
            ASSERT_TRUE(m_driver.TypeText(d, L"edtNewFolder", row.name));
            EXPECT_EQ(row.name, Text(d, L"edtNewFolder"));
            ASSERT_TRUE(m_driver.Click(d, L"btnCreateFolder"));
            EXPECT_EQ(row.status, Text(d, L"lbStatus")) << Win32ToUtf8(row.name);
            EXPECT_TRUE(m_driver.Find(d, L"newFolderRow")->IsVisible());
        }
        ASSERT_TRUE(m_driver.TypeText(d, L"edtNewFolder", L"Saves"));
        ASSERT_TRUE(m_driver.Click(d, L"btnCreateFolder"));
        EXPECT_EQ(L"", Text(d, L"lbStatus"));
        EXPECT_EQ(L"Saves", Selected(d));
        EXPECT_EQ((std::vector<std::wstring>{L"New folder", L"Saves"}), Folders(d));
        ASSERT_TRUE(m_driver.Click(d, L"btnNewFolder"));
        // Escape leaves the name row first, then the chooser: nothing is chosen.
        m_driver.PressKey(d, VK_ESCAPE);
        ASSERT_TRUE(IsWindow(d));
        EXPECT_FALSE(m_driver.Find(d, L"newFolderRow")->IsVisible());
        m_driver.PressKey(d, VK_ESCAPE);
    });
    EXPECT_EQ(L"", chosen);
    EXPECT_FALSE(IsWindow(m_chooser));
}

TEST_F(UiFolderChooserTest, CancelChoosesNothingAndPlacesNavigate)
{
    std::wstring chosen = Pick(L"", [&](HWND d) {
        // Without a folder of the caller's it opens at home; the first place is home.
        EXPECT_EQ(Shown("/Alpha"), Text(d, L"edtPath"));
        ASSERT_TRUE(m_driver.Click(d, L"place1"));
        EXPECT_EQ(L"/", Text(d, L"edtPath"));
        EXPECT_FALSE(m_driver.Find(d, L"btnUp")->IsEnabled());
        ASSERT_TRUE(m_driver.Click(d, L"place0"));
        EXPECT_EQ(Shown("/Alpha"), Text(d, L"edtPath"));
        ASSERT_TRUE(m_driver.Click(d, L"btnCancel"));
    });
    EXPECT_EQ(L"", chosen);
}

TEST_F(UiFolderChooserTest, KeepsTheSelectedFolderInSight)
{
    for (int i = 0; i < 40; ++i) fs::create_directories(m_root + "/Many/f" + std::to_string(100 + i));
    auto inSight = [&](HWND d) {
        CControlUI* list = m_driver.Find(d, L"lstFolders");
        auto* folders = static_cast<CListUI*>(list->GetInterface(L"List"));
        const RECT item = folders->GetItemAt(folders->GetCurSel())->GetPos(), shown = list->GetPos();
        return item.top >= shown.top && item.bottom <= shown.bottom;
    };
    std::wstring chosen = Pick(Win("/Many/f135"), [&](HWND d) {
        m_driver.PumpUntilIdle();
        EXPECT_EQ(L"f135", Selected(d));
        EXPECT_TRUE(inSight(d));
        for (int i = 0; i < 30; ++i) m_driver.PressKey(d, 0x26);
        EXPECT_EQ(L"f105", Selected(d));
        EXPECT_TRUE(inSight(d));
        ASSERT_TRUE(m_driver.Click(d, L"btnOk"));
    });
    EXPECT_EQ(Win("/Many/f105"), chosen);
}

TEST(UiFolderPlaces, OffersHomeTheRootAndTheUsersVolumes)
{
    const std::string mounts = "/dev/sda2 / ext4 rw 0 0\n"
                               "proc /proc proc rw 0 0\n"
                               "tmpfs /run tmpfs rw 0 0\n"
                               "/dev/sda1 /boot/efi vfat rw 0 0\n"
                               "/dev/sdb1 /media/me/USB\\040Stick vfat rw 0 0\n"
                               "/dev/loop3 /snap/core/1 squashfs ro 0 0\n"
                               "/dev/sdc1 /data ext4 rw 0 0\n"
                               "server:/share /mnt/share nfs rw 0 0\n"
                               "tmpfs /mnt/tools/env/v1/python tmpfs ro 0 0\n"
                               "/dev/sdd1 /run/media/me/Backup ext4 rw 0 0\n"
                               "/dev/sdc1 /data ext4 rw 0 0\n";
    std::vector<TUiFolderPlace> places = UiFolderPlacesFrom(mounts, "/home/me/");
    std::vector<std::pair<std::wstring, std::string>> got;
    for (const TUiFolderPlace& place : places) got.emplace_back(place.name, place.path);
    const std::vector<std::pair<std::wstring, std::string>> expected{
        {L"Home", "/home/me"}, {L"File system", "/"},    {L"USB Stick", "/media/me/USB Stick"},
        {L"data", "/data"},    {L"share", "/mnt/share"}, {L"Backup", "/run/media/me/Backup"}};
    EXPECT_EQ(expected, got);
    EXPECT_EQ(L"File system", UiFolderPlacesFrom("", "").front().name);
}
