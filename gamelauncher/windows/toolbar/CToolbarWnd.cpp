/*
 * Builds and runs the toolbar strip inside the owner's window. The constructor loads the
 * XML_TOOLBAR layout into the owner's paint manager. InitWindow rebuilds one button per shown item
 * of CToolbarMgr's list that has a readable icon, and it runs again on WM_UPDATE_TOOLBAR. Each
 * button's user data holds a link JSON that a click parses to open the address and post a click
 * report; menu links follow the same path and also hide the pop-up. The pop-up hides when the
 * cursor leaves for somewhere outside the main window and the pop-up, and it is destroyed with
 * this object.
 */
#include "CToolbarWnd.h"
#include "events/EventParams.h"

#include "CToolbarMgr.h"
#include "LauncherEvents.h"
#include "LifecycleMessages.h"
#include "Logger.h"
#include "StringUtil.h"
#include "events/CCountData.h"
#include "models/ItemLinkJson.h"
#include "resource/CResourceRegistry.h"
#include "system/ShellUtil.h"

#include <json/json.h>

using namespace DuiLib;

namespace {

// Whether the picture at a UTF-8 path opens for reading.
bool PictureOpens(const std::string& path)
{
    // An empty path counts as no picture, without touching the file system.
    if (path.empty()) return false;
    // The handle is opened only to prove the file can be read, and it is closed at once.
    HANDLE file = CreateFileW(Utf8ToWString(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    CloseHandle(file);
    return true;
}

} // namespace

CToolbarWnd::CToolbarWnd(WindowImplBase* owner) : m_owner(owner)
{
    // Without an owner there is no paint manager, so the object stays empty.
    if (m_owner == nullptr) return;
    CPaintManagerUI* manager = m_owner->GetPaintManager();
    SetManager(manager, nullptr, false);
    CDialogBuilder builder;
    CControlUI* root = builder.Create(L"XML_TOOLBAR", nullptr, m_owner, manager);
    // A layout that fails to build is logged with the builder's errors, and nothing is added.
    if (root == nullptr) {
        LOG_ERROR_W(L"XML_TOOLBAR: " + builder.GetErrors());
        return;
    }
    Add(root);
}

CToolbarWnd::~CToolbarWnd()
{
    // The pop-up's window must not outlive the object that handles its messages.
    if (m_menu && ::IsWindow(m_menu->GetHWND())) ::DestroyWindow(m_menu->GetHWND());
    m_menu.reset();
}

int CToolbarWnd::Scaled(int value) const
{
    // The owner's DPI scale is a percent, 100 without an owner. With integer math, 42 at a scale
    // of 150 gives 63.
    const int scale = m_owner != nullptr ? m_owner->GetPaintManager()->GetDPIScale() : 100;
    return value * scale / 100;
}

bool CToolbarWnd::InitWindow()
{
    CToolbarMgr* data = CToolbarMgr::GetInstance();
    m_startTimeMs = data->m_startTimeMs;
    // The cast yields nullptr when the control is missing or is not a container, and then the
    // toolbar is not built.
    m_toolbar =
        m_owner != nullptr ? dynamic_cast<CContainerUI*>(m_owner->GetPaintManager()->FindControl(L"toolbar")) : nullptr;
    if (m_toolbar == nullptr) {
        LOG_INFO("未找到toolbar:退出 ");
        return false;
    }
    const std::vector<ToolbarItemInfo> items = data->m_items;
    LOG_INFO(FormatString("开始初始化toolbar: %d", static_cast<int>(items.size())));
    // Clearing first lets a rebuild replace the old buttons rather than add to them. The hover
    // pointer is reset because the button it pointed to is gone.
    m_toolbar->RemoveAll();
    m_toolbar->SetChildPadding(16);
    m_hoverButton = nullptr;
    int buttons = 0;
    for (size_t i = 0; i < items.size(); ++i) {
        const ToolbarItemInfo& item = items[i];
        LOG_INFO(FormatString("开始初始化toolbar: %d", static_cast<int>(i)));
        if (!item.shown) continue;
        // Items with no readable icon make no button, but their index i still counts.
        if (!PictureOpens(item.icon_local_path)) {
            LOG_INFO("初始化toolbar文件不存在: " + item.icon_local_path);
            continue;
        }
        auto* button = new CButtonUI;
        // Names keep the place in the list, also when earlier entries were dropped.
        button->SetName((kButtonPrefix + std::to_wstring(i)).c_str());
        m_toolbar->Add(button);
        const std::wstring icon = FormatWString(L"file='%s'", Utf8ToWString(item.icon_local_path).c_str());
        button->SetAttribute(L"normalimage", icon.c_str());
        // The hover picture is optional. Without it the button shows only its normal image.
        if (PictureOpens(item.icon_hover_local_path)) {
            const std::wstring hover = FormatWString(L"file='%s'", Utf8ToWString(item.icon_hover_local_path).c_str());
            button->SetAttribute(L"hotimage", hover.c_str());
            button->SetAttribute(L"pushedimage", hover.c_str());
        } else {
            LOG_INFO("初始化toolbar文件不存在: " + item.icon_hover_local_path);
        }
        button->SetFixedWidth(42);
        button->SetFixedHeight(42);
        button->SetAttribute(L"cursor", L"hand");
        // The item's tips value is a resource key, and the tooltip shows the text it maps to.
        button->SetToolTip(CResourceRegistry::GetInstance()->GetText(Utf8ToWString(item.tips).c_str()).c_str());
        std::string link;
        // The link records the item's list index, a title index of 0, the address and the toolbar
        // id; the click handler reads them back.
        BuildItemLinkJson(link, static_cast<int>(i), 0, item.href, item.toolbar_id);
        button->SetUserData(Utf8ToWString(link).c_str());
        ++buttons;
    }
    LOG_INFO(FormatString("初始化toolbar个数: %d", buttons));
    // With no button made, both the container and the strip stay hidden.
    m_toolbar->SetVisible(buttons > 0);
    SetVisible(buttons > 0);
    return true;
}

LRESULT CToolbarWnd::HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled)
{
    if (uMsg == WM_UPDATE_TOOLBAR) {
        InitWindow();
        bHandled = TRUE;
    } else if (uMsg == UIMSG_MENU_MOUSELEAVE) {
        POINT cursor = {};
        ::GetCursorPos(&cursor);
        const HWND under = ::WindowFromPoint(cursor);
        const HWND main = m_owner != nullptr ? m_owner->GetHWND() : nullptr;
        // A leave that comes late, with the cursor back on the pop-up (the desktop told of a
        // move over the main window after the moves over the pop-up), keeps it too.
        const HWND popup = m_menu ? m_menu->GetHWND() : nullptr;
        // The pop-up hides only when the cursor is over neither the main window nor one of its
        // child windows, nor the pop-up itself.
        if (under != main && !::IsChild(main, under) && (popup == nullptr || under != popup)) HideMenu();
        bHandled = TRUE;
    }
    return 0;
}

void CToolbarWnd::HideMenu()
{
    // Hiding keeps the pop-up window alive; only the destructor destroys it.
    if (m_menu && ::IsWindow(m_menu->GetHWND())) ::ShowWindow(m_menu->GetHWND(), SW_HIDE);
    m_hoverButton = nullptr;
}

void CToolbarWnd::PostResourceEvent(const wchar_t* eventId, const std::string& params) const
{
    CCountData::GetInstance()->PostLogData_New(true, eventId, L"launcher_resourceNew", params);
}

void CToolbarWnd::Notify(TNotifyUI& msg)
{
    if (msg.sType != DUI_MSGTYPE_CLICK || msg.pSender == nullptr) return;
    const std::wstring name = msg.pSender->GetName().c_str();
    // Any name that contains the prefix anywhere counts as a toolbar button, not only one that
    // starts with it.
    if (name.find(kButtonPrefix) != std::wstring::npos) {
        OnButtonClick(msg.pSender);
    } else if (SameName(name.c_str(), kMenuLinkName)) {
        OnMenuLinkClick(msg.pSender);
    } else {
        return;
    }
    // Marked only: the menu closes itself when it loses the focus.
    if (m_menu) m_menu->SetClosing(true);
}

void CToolbarWnd::OnButtonClick(CControlUI* button)
{
    std::string url, id;
    int index = 0, titleIndex = 0;
    // User data that fails to parse ends the click with no address opened and no report.
    if (!ParseItemLinkJson(url, id, index, titleIndex, WStringToUtf8(button->GetUserData().c_str()))) return;
    // Only a web address reaches the shell (OpenUrl refuses anything else).
    OpenUrl(Utf8ToWString(url));
    LOG_INFO("点击工具栏按钮: " + url);
    CEventParams params;
    params["id"] = id;
    // rank is one-based: the button's list index plus 1.
    params["rank"] = index + 1;
    params["tool_name"] = WStringToUtf8(button->GetToolTip().c_str());
    params["jump_address"] = url;
    params["cost"] = Json::Int64(CurrentTimeMs() - m_startTimeMs);
    PostResourceEvent(L"launcher_resourceNew.toolbar_icon.click", CompactJson(params));
}

void CToolbarWnd::OnMenuLinkClick(CControlUI* link)
{
    std::string url, id;
    int index = 0, titleIndex = 0;
    if (!ParseItemLinkJson(url, id, index, titleIndex, WStringToUtf8(link->GetUserData().c_str()))) return;
    OpenUrl(Utf8ToWString(url));
    // The pop-up is hidden right after its link opens.
    HideMenu();
    LOG_INFO("点击工具栏菜单: " + url);
    CEventParams params;
    params["id"] = id;
    params["rank"] = index + 1;
    params["tool_name"] = WStringToUtf8(link->GetText().c_str());
    params["jump_address"] = url;
    // tool_index is the title index that the link JSON carries.
    params["tool_index"] = titleIndex;
    params["cost"] = Json::Int64(CurrentTimeMs() - m_startTimeMs);
    PostResourceEvent(L"launcher_resourceNew.toolbar_menu.click", CompactJson(params));
}
