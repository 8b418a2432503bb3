#pragma once
#include <UIlib.h>
#include <Win32.h>
#include <WinRegistry.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// The settings dialog, run modally over the main window: it shows and edits the user's
// settings of the runtime, offers the folder, check, repair, page and diagnosis actions,
// and leaves four results that its owner reads after the modal loop. OK writes every
// value back into the runtime and saves it; nothing else saves. UI thread only.
//
// Start with the system: a value named with the game code in the current user's "Run"
// key holds the launcher's own path in double quotes.
class CSettingWnd : public DuiLib::WindowImplBase {
public:
    // Fills the language list with the five languages a user can choose.
    CSettingWnd();
    ~CSettingWnd() override;

    DUI_DECLARE_MESSAGE_MAP()

    LPCTSTR GetWindowClassName() const override;
    // A double click on the caption does nothing; a close first closes the diagnosis
    // window that the dialog runs.
    LRESULT HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) override;
    void InitWindow() override;
    void OnClick(DuiLib::TNotifyUI& msg) override;
    LRESULT HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;
    // The speed edit's text clamped into 100..10240 when it loses the focus ("" stays).
    virtual void OnKillFocus(DuiLib::TNotifyUI& msg);

    // The tabs scroll the list to their section.
    void OnSelGeneral(DuiLib::TNotifyUI& msg);
    void OnSelResource(DuiLib::TNotifyUI& msg);
    void OnSelVersion(DuiLib::TNotifyUI& msg);
    void OnSelNotify(DuiLib::TNotifyUI& msg);
    // The language chosen in the combo box.
    void OnItemSelect(DuiLib::TNotifyUI& msg);
    // The tab of the section at the top of the view lights up as the list scrolls.
    void OnListScroll(DuiLib::TNotifyUI& msg);

    // What the dialog shows; call once before the window is created. Empty page addresses
    // become the publisher site's terms and privacy pages.
    void SetData(std::wstring launcherVersion, std::wstring latestGameVersion, bool updateAllowed,
                 std::wstring userAgreementUrl, std::wstring privacyUrl, int64_t startTimeMs);
    // The controls from the runtime's values (InitWindow calls it).
    void InitData();
    // The five languages into "langChageCombox", the runtime's selected.
    void InitLanguageCombo();
    // True exactly when OK closed the dialog (every value was written and saved).
    bool NeedHandleConfig();

    void OnOkBtn();
    // A language the user picked that differs from the runtime's: stored, written to the
    // registry, and the restart question asked.
    void ApplyLanguageChange();
    void ReportSettingEvents();
    void OpenGameInstallPath();
    void OpenLauncherLogPath();
    void OpenGameLogPath();
    // The diagnosis question, and on OK the diagnosis window run modally over the dialog.
    void OnNetTryBtn();
    void OnChoosePathBtn();

    // Whether the current user's Run key has the value (its type and data are not read).
    static bool IsAutoRun();
    // Writes (enable) or deletes the value in the user's Run key, then in the machine's
    // 32-bit Run key; each key on its own, every outcome only logged.
    static void SetAutoRun(bool enable);
    // Sets or deletes the value of one Run key with quotedPath; logs the outcome.
    static void SetAutoRunKey(HKEY root, const std::wstring& subKey, bool enable, const std::wstring& quotedPath);

    // The publisher site's page addresses that replace empty ones in SetData.
    static std::wstring DefaultUserAgreementUrl();
    static std::wstring DefaultPrivacyUrl();

    DuiLib::CButtonUI* m_btnClose = nullptr;
    DuiLib::CButtonUI* m_btnCancel = nullptr;
    DuiLib::CButtonUI* m_btnOk = nullptr;
    DuiLib::CLabelUI* m_udidLab = nullptr;
    DuiLib::CContainerUI* m_liSetting = nullptr;
    DuiLib::CControlUI* m_elGeneral = nullptr;
    DuiLib::CControlUI* m_elResource = nullptr;
    DuiLib::CControlUI* m_elVersion = nullptr;
    DuiLib::CControlUI* m_elNotify = nullptr;
    DuiLib::COptionUI* m_selGeneral = nullptr;
    DuiLib::COptionUI* m_selResource = nullptr;
    DuiLib::COptionUI* m_selVersion = nullptr;
    DuiLib::COptionUI* m_selNotify = nullptr;
    DuiLib::CCheckBoxUI* m_cbAutoStart = nullptr;
    DuiLib::CCheckBoxUI* m_showAfterGame = nullptr;
    DuiLib::COptionUI* m_cbMinimizeSys = nullptr;
    DuiLib::COptionUI* m_cbQuitLauncher = nullptr;
    DuiLib::COptionUI* m_cbSpeedNon = nullptr;
    DuiLib::COptionUI* m_cbSpeedVal = nullptr;
    DuiLib::CEditUI* m_edSpeedVal = nullptr;
    DuiLib::CLabelUI* m_lbGameFolder = nullptr;
    DuiLib::CLabelUI* m_lbLauncherVersion = nullptr;
    DuiLib::CLabelUI* m_lbGameVersion = nullptr;
    std::wstring m_launcherVersion;
    std::wstring m_latestGameVersion;
    DuiLib::CButtonUI* m_btnFindLocalGame = nullptr;
    DuiLib::CButtonUI* m_btnRepairGame = nullptr;
    DuiLib::CButtonUI* m_btnUpgradeGame = nullptr;
    DuiLib::CButtonUI* m_btnOpenLogDir = nullptr;
    DuiLib::CButtonUI* m_btnOpenGameLogDir = nullptr;
    DuiLib::CButtonUI* m_btnUserAgreement = nullptr;
    DuiLib::CButtonUI* m_btnPrivacyTerms = nullptr;
    DuiLib::CButtonUI* m_btnNetTry = nullptr;
    DuiLib::CComboUI* m_langCombo = nullptr;
    DuiLib::CControlUI* m_netTryArea = nullptr;
    HWND m_netTryWnd = nullptr; // the diagnosis window while the dialog runs it
    DuiLib::CCheckBoxUI* m_cbEnableAutoDown = nullptr;
    DuiLib::CEditUI* m_edtAutoDownPath = nullptr;
    DuiLib::CButtonUI* m_btnChoosePath = nullptr;
    bool m_okPressed = false;
    bool m_updateAllowed = false;
    bool m_checkVersionRequested = false; // closed through "btnUpgradeGame"
    bool m_repairRequested = false;       // closed through "btnRepairGame"
    std::wstring m_userAgreementUrl;
    std::wstring m_privacyUrl;
    std::wstring m_gameLogDir;
    int64_t m_startTimeMs = 0;
    int m_languageIndex = 0;
    // Whether the user picked a language item; until then OK leaves the language alone
    // (a stored language the list lacks is shown as English without being replaced).
    bool m_languagePicked = false;
    std::vector<std::pair<std::wstring, std::wstring>> m_languages; // (display name, code)
    bool m_restartRequested = false;                                // OK changed the language and the user restarts now

protected:
    DuiLib::CDuiString GetSkinFile() override;

private:
    // The "cost" of an event: milliseconds since the launcher started.
    int64_t CostMs() const;
    // Posts a settings event (page "launcher_settingNew") with {"cost"}.
    void PostCostEvent(const wchar_t* eventId);
    // Scrolls the list so that its position becomes target.
    void ScrollListTo(int target);
};

// The speed edit's text as the stored limit: its leading decimal digits (saturating),
// clamped into 100..10240, as "%d".
std::wstring ClampSpeedLimitText(const std::wstring& text);
