/*
 * Prepares the settings dialog when its window is made. InitWindow binds each named control of the
 * layout into a member, fills the UDID line and the language list, and drops the net-diagnosis
 * area and the pre-download section from the scrolling list when they do not apply. It then calls
 * InitData to show the stored settings of the runtime singleton, and centres the window last. Any
 * bound member may be null, because Find gives nothing for a missing or mistyped control, so each
 * later step checks first. A null m_elNotify is how OnOkBtn, OnSelNotify and OnListScroll know the
 * pre-download section is gone.
 */
#include "CSettingWnd.h"

#include "CNetTryHelp.h"
#include "LauncherConstants.h"
#include "Logger.h"
#include "PathText.h"
#include "PathUtil.h"
#include "StringUtil.h"
#include "events/CCountData.h"
#include "resource/CResourceRegistry.h"
#include "runtime/CGameCilentRuntime.h"

using namespace DuiLib;

namespace {

const int kLanguageItemHeight = 32;
const int kLanguageDropHeight = 150;

using resourcetext::Text;

// Looks up a control by its layout name and casts it to T; the result is null both when no control
// has that name and when the control is of another class.
template <class T>
T* Find(CPaintManagerUI& pm, const wchar_t* name)
{
    return dynamic_cast<T*>(pm.FindControl(name));
}

void SetText(CControlUI* control, const std::wstring& text)
{
    if (control != nullptr) control->SetText(text.c_str());
}

void Check(COptionUI* option, bool selected)
{
    // Selected with false sets the option's state without raising its select event.
    if (option != nullptr) option->Selected(selected, false);
}

// Removes element from the list and hides it; the list keeps the object, so that
// references to it stay valid until the window goes.
void DropFromList(CContainerUI* list, CControlUI* element)
{
    if (element == nullptr) return;
    element->SetVisible(false);
    if (list != nullptr) list->Remove(element, false);
}

} // namespace

void CSettingWnd::InitWindow()
{
    LOG_INFO_W(L"初始化设置弹框");
    m_btnClose = Find<CButtonUI>(m_pm, L"btnClose");
    m_btnCancel = Find<CButtonUI>(m_pm, L"btnCancel");
    m_btnOk = Find<CButtonUI>(m_pm, L"btnOk");
    m_udidLab = Find<CLabelUI>(m_pm, L"udidLab");
    m_liSetting = Find<CContainerUI>(m_pm, L"liSetting");
    m_elGeneral = m_pm.FindControl(L"elGeneral");
    m_elResource = m_pm.FindControl(L"elResource");
    m_elVersion = m_pm.FindControl(L"elVersion");
    m_elNotify = m_pm.FindControl(L"elNotify");
    m_selGeneral = Find<COptionUI>(m_pm, L"selGeneral");
    m_selResource = Find<COptionUI>(m_pm, L"selResource");
    m_selVersion = Find<COptionUI>(m_pm, L"selVersion");
    m_selNotify = Find<COptionUI>(m_pm, L"selNotify");
    m_cbAutoStart = Find<CCheckBoxUI>(m_pm, L"cbAutoStart");
    m_showAfterGame = Find<CCheckBoxUI>(m_pm, L"showAfterGame");
    m_cbMinimizeSys = Find<COptionUI>(m_pm, L"cbMinimizeSys");
    m_cbQuitLauncher = Find<COptionUI>(m_pm, L"cbQuitLauncher");
    m_cbSpeedNon = Find<COptionUI>(m_pm, L"cbSpeedNon");
    m_cbSpeedVal = Find<COptionUI>(m_pm, L"cbSpeedVal");
    m_edSpeedVal = Find<CEditUI>(m_pm, L"edSpeedVal");
    m_lbGameFolder = Find<CLabelUI>(m_pm, L"lbGameFolder");
    m_lbLauncherVersion = Find<CLabelUI>(m_pm, L"launcher_version");
    m_lbGameVersion = Find<CLabelUI>(m_pm, L"game_version");
    m_btnFindLocalGame = Find<CButtonUI>(m_pm, L"btnFindLocalGame");
    m_btnRepairGame = Find<CButtonUI>(m_pm, L"btnRepairGame");
    m_btnUpgradeGame = Find<CButtonUI>(m_pm, L"btnUpgradeGame");
    m_btnOpenLogDir = Find<CButtonUI>(m_pm, L"btnOpenLogDir");
    m_btnOpenGameLogDir = Find<CButtonUI>(m_pm, L"btnOpenGameLogDir");
    m_btnUserAgreement = Find<CButtonUI>(m_pm, L"btnUserAgreement");
    m_btnPrivacyTerms = Find<CButtonUI>(m_pm, L"btnPrivacyTerms");
    m_btnNetTry = Find<CButtonUI>(m_pm, L"Btn_NetTry");
    m_langCombo = Find<CComboUI>(m_pm, L"langChageCombox");
    m_netTryArea = m_pm.FindControl(L"NetTryAear");
    m_cbEnableAutoDown = Find<CCheckBoxUI>(m_pm, L"cbEnabelAutoDown");
    m_edtAutoDownPath = Find<CEditUI>(m_pm, L"edtAutoDownPath");
    m_btnChoosePath = Find<CButtonUI>(m_pm, L"btn_choosePath");

    // The UDID line shows the count-data singleton's identifier, passed as a narrow C string to
    // %S.
    SetText(m_udidLab, FormatWString(L"UDID: %S", CCountData::GetInstance()->GetUdid().c_str()));
    if (m_langCombo != nullptr) InitLanguageCombo();

    // With no diagnosis targets the net-try area leaves the list, and its member is cleared so
    // that nothing later reaches the hidden control through it.
    if (CNetTryHelp::GetInstance()->GetTargets().empty()) {
        DropFromList(m_liSetting, m_netTryArea);
        m_netTryArea = nullptr;
    }

    CGameCilentRuntime* runtime = CGameCilentRuntime::GetInstance();
    // The pre-download section belongs to a game that is only open for reservation and
    // not installed.
    if (runtime->m_openForDownload || !runtime->m_gameVersion.empty()) {
        // When the game is installed or open for download, the section, its tab and m_elNotify all
        // go. OnOkBtn then leaves the stored auto-download values as they were, and the scroll
        // handlers work with three sections.
        DropFromList(m_liSetting, m_elNotify);
        if (m_selNotify != nullptr) m_selNotify->SetVisible(false);
        m_elNotify = nullptr;
    }

    // Each ASCII ':' of the game title becomes U+FF1A, the full-width colon, before the title is
    // filled into the auto-download label.
    std::wstring title = kGameTitle;
    for (wchar_t& c : title)
        if (c == L':') c = L'\xFF1A';
    SetText(m_cbEnableAutoDown,
            FillLanguageText(Text(L"ENABLE_AUTO_DOWN_TEXT"), {title}) + L"\n" + Text(L"FEATURE_DOWN_TIP2"));

    // The three sections that always stay are made visible; the notify section keeps whatever
    // state the layout or DropFromList gave it.
    for (CControlUI* element : {m_elGeneral, m_elResource, m_elVersion})
        if (element != nullptr) element->SetVisible(true);
    // InitData runs once the sections are settled and the combo is filled, and the window is
    // centred only after its content is set.
    InitData();
    CenterWindow();
}

void CSettingWnd::InitData()
{
    CGameCilentRuntime* runtime = CGameCilentRuntime::GetInstance();

    // The system's auto-run state, not the saved setting, decides the check box, and the runtime's
    // m_autoStart is overwritten to match it.
    const bool autoRun = IsAutoRun();
    if (m_cbAutoStart != nullptr) m_cbAutoStart->SetCheck(autoRun, false);
    runtime->m_autoStart = autoRun ? L"true" : L"false";
    LOG_INFO_W(autoRun ? L"开启启动：TRUE" : L"开启启动：FALSE");

    // An empty m_startAfterGame counts as true for the check box but is not written back. Any
    // value other than "true" leaves the box as the layout made it.
    if (runtime->m_startAfterGame.empty()) {
        if (m_showAfterGame != nullptr) m_showAfterGame->SetCheck(true, false);
        LOG_INFO_W(L"初始化游戏退出后启动：TRUE");
    } else if (runtime->m_startAfterGame == L"true") {
        if (m_showAfterGame != nullptr) m_showAfterGame->SetCheck(true, false);
        LOG_INFO_W(L"游戏退出后启动：TRUE");
    }

    // An unset close type is stored as "2" in the runtime. Only "1" selects minimising to the
    // tray; every other value selects quitting the launcher.
    if (runtime->m_closeType.empty()) {
        runtime->m_closeType = L"2";
        LOG_INFO_W(L"初始化关闭退出启动器");
    }
    if (runtime->m_closeType == L"1") {
        Check(m_cbMinimizeSys, true);
        LOG_INFO_W(L"关闭到托盘");
    } else {
        Check(m_cbQuitLauncher, true);
        LOG_INFO_W(L"初始化关闭退出E");
    }

    // An unset limit is stored as "0", which means no limit and empties the edit. Any other text,
    // e.g. "2048", is shown in the edit unchanged and selects the limit option.
    if (runtime->m_speedLimit.empty()) {
        runtime->m_speedLimit = L"0";
        LOG_INFO_W(L"初始化限速0");
    }
    if (runtime->m_speedLimit == L"0") {
        Check(m_cbSpeedNon, true);
        SetText(m_edSpeedVal, L"");
        LOG_INFO_W(L"设置限速0");
    } else {
        Check(m_cbSpeedVal, true);
        SetText(m_edSpeedVal, runtime->m_speedLimit);
        LOG_INFO_W(L"设置限速" + runtime->m_speedLimit);
    }

    SetPathText(m_lbGameFolder, runtime->m_gameSavePath);

    const std::wstring launcherText = FillLanguageText(Text(L"LUANCHER_VERSION"), {m_launcherVersion});
    SetText(m_lbLauncherVersion, launcherText);
    LOG_INFO_W(L"设置显示下载器版本" + launcherText);

    // With no installed version, the COMMON_NONE text takes its place. For example, installed ""
    // and latest "1.4" fill the template with the none text and "1.4".
    const std::wstring installed = runtime->m_gameVersion.empty() ? Text(L"COMMON_NONE") : runtime->m_gameVersion;
    const std::wstring gameText = FillLanguageText(Text(L"LUANCHER_UPDATE_VERSION"), {installed, m_latestGameVersion});
    SetText(m_lbGameVersion, gameText);
    LOG_INFO_W(L"设置显示游戏版本" + gameText);

    if (m_btnUpgradeGame != nullptr) m_btnUpgradeGame->SetEnabled(m_updateAllowed);
    LOG_INFO_W(L"设置游戏更新按钮：" + std::to_wstring(m_updateAllowed ? 1 : 0));

    // The persistent data folder is kept in m_gameLogDir. When the folder does not exist, the
    // button that opens it is disabled, but the member stays set.
    m_gameLogDir = runtime->GetGamePersistentDataDir();
    if (!IsDirectoryExist(m_gameLogDir)) {
        if (m_btnOpenGameLogDir != nullptr) m_btnOpenGameLogDir->SetEnabled(false);
        LOG_INFO_W(L"设置游戏日志目录不存在：隐藏打开游戏日志按钮" + m_gameLogDir);
    }

    // Exact equality: an installed version that is only a prefix of the latest is older.
    if (m_btnRepairGame != nullptr)
        m_btnRepairGame->SetEnabled(m_updateAllowed && runtime->m_gameVersion == m_latestGameVersion);

    // The auto-download path is stored as UTF-8 and converted for the edit. The box is checked
    // only when m_enableAutoDown is exactly 1.
    SetPathText(m_edtAutoDownPath, Utf8ToWString(runtime->m_autoDownPath));
    if (m_cbEnableAutoDown != nullptr) m_cbEnableAutoDown->SetCheck(runtime->m_enableAutoDown == 1, false);
}

void CSettingWnd::InitLanguageCombo()
{
    if (m_langCombo == nullptr) return;
    // Clearing first means a repeated call rebuilds the list rather than adding duplicates.
    m_langCombo->RemoveAll();
    const std::wstring& current = CGameCilentRuntime::GetInstance()->m_language;
    for (size_t i = 0; i < m_languages.size(); ++i) {
        auto* item = new CListLabelElementUI;
        // Each item shows the language's display name as written rather than looking it up as a
        // text key. Its user data is the language code, which ApplyLanguageChange reads back.
        item->SetResourceText(false);
        item->SetText(m_languages[i].first.c_str());
        item->SetUserData(m_languages[i].second.c_str());
        item->SetFixedHeight(kLanguageItemHeight);
        item->SetName(L"langElement");
        item->SetAttribute(L"font", L"14");
        m_langCombo->Add(item);
        // m_languageIndex ends at the last entry whose code equals the runtime's language; with no
        // match it keeps the value it had before the call.
        if (m_languages[i].second == current) m_languageIndex = static_cast<int>(i);
    }
    // The drop-down height is scaled by the paint manager for the display's scale.
    m_langCombo->SetDropBoxSize(SIZE{0, m_pm.ScaleValue(kLanguageDropHeight)});
    // Shown, not picked: only a choice of the user's replaces the stored language.
    m_langCombo->SelectItem(m_languageIndex, false, false);
}
