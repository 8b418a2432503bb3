#pragma once
#include <UIlib.h>

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace DuiLib {
class CBannerLayoutUI;
}

// The announcement panel on the left of the main window: a banner carousel over tabbed
// news lines with a view-more link, built from the announcement data when
// WM_ANNOUNCEMENT_READY comes and hidden until then. Its owner hands it every
// notification (Notify), every window message (HandleCustomMessage) and every mouse move
// (OnOwnerMouseMove); the owner's timer 100 turns the banners. Clicks open their links in
// the browser and are reported as events. UI thread only.
class CAnnWnd : public DuiLib::CContainerUI {
public:
    using NameHandler = std::function<void(DuiLib::TNotifyUI&)>;

    // Builds the layout "XML_ANN" with owner's paint manager (owner the builder callback)
    // as the panel's only child. owner outlives the panel.
    explicit CAnnWnd(DuiLib::WindowImplBase* owner);
    ~CAnnWnd() override;

    // Pauses the banner timer while the mouse is over the banners, resumes it elsewhere.
    virtual LRESULT OnOwnerMouseMove(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);

    // Builds both halves from the announcement data and shows the panel; false without
    // an owner.
    bool InitAnnInfo();
    bool BuildBanners();
    bool BuildNewsTabs();
    void Notify(DuiLib::TNotifyUI& msg);
    // The owner's window messages; sets bHandled for the ones the panel uses up. Returns 0.
    LRESULT HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);

    void StartBannerTimer();
    void StopBannerTimer();
    // Slide the banners to page index (forward: from the right) and report the banner's
    // first show.
    void ShowBannerForward(int index);
    void ShowBannerBackward(int index);
    // Selects news tab index (and its caption when selectCaption); true when the tab
    // changed, which reports the tab.
    bool SelectNewsTab(int index, bool selectCaption);
    void RegControlNameToFunc(const DuiLib::CDuiString& name, NameHandler handler);
    void OnMoreBtnClick(DuiLib::TNotifyUI& msg);
    // The number of banner pages.
    int BannerPageCount() const;

    DuiLib::WindowImplBase* m_owner = nullptr;
    DuiLib::CButtonUI* m_leftBtn = nullptr;
    DuiLib::CButtonUI* m_rightBtn = nullptr;
    DuiLib::CHorizontalLayoutUI* m_bannerLayout = nullptr;
    DuiLib::CBannerLayoutUI* m_bannerSwitch = nullptr;
    DuiLib::CHorizontalLayoutUI* m_pageIndicatorLayout = nullptr;
    DuiLib::CVerticalLayoutUI* m_annTextLayout = nullptr;
    DuiLib::CButtonUI* m_annTextLeftBtn = nullptr;
    DuiLib::CButtonUI* m_annTextRightBtn = nullptr;
    DuiLib::CTextUI* m_moreBtn = nullptr;
    DuiLib::CTabLayoutUI* m_annTextSwitch = nullptr;
    DuiLib::CHorizontalLayoutUI* m_annTextCaptionLayout = nullptr;
    int m_curBanner = 0;
    int m_curNewsTab = 0;
    bool m_bannerTimerOn = false;
    int m_pressFlags = 0;
    POINT m_pressPoint{0, 0};
    int64_t m_startTimeMs = 0;
    std::vector<std::string> m_shownBannerIds;
    std::map<DuiLib::CDuiString, NameHandler> m_nameHandlers;

private:
    static constexpr int kPressedOnBanner = 0x10;
    static constexpr int kMovedOnBanner = 0x80;

    DuiLib::CControlUI* Find(const wchar_t* name) const;
    void OnClick(DuiLib::TNotifyUI& msg);
    void OnBannerSelect(int page);
    // Reports the banner behind page as shown, once per run.
    void ReportBannerShown(int page);
    void OnButtonUp(POINT pt);
};
