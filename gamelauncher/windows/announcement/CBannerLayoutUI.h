#pragma once
#include <UIlib.h>

#include <mutex>

namespace DuiLib {

// The banner pages of the announcement panel (layout element "BannerLayout"): a tab
// layout that slides the old page out and the new one in, and lets the user drag the
// pages; a drag of 100 pixels or more switches to the neighbour, a shorter one slides
// back. Every switch sends "bannerselect" (wParam the new page, lParam the page current
// until then) synchronously. UI thread only.
class CBannerLayoutUI : public CTabLayoutUI, public CUIAnimation {
public:
    // Animation ids: a selection's slide, and the slide that finishes a drag.
    static constexpr int kSelectAnimation = 2;
    static constexpr int kReleaseAnimation = 3;
    static constexpr int kFrameMs = 5;
    static constexpr int kSelectFrames = 5;
    static constexpr int kReleaseFrames = 20;
    static constexpr int kDragThreshold = 100;

    // Registers the class as "CBannerLayoutUI" in the kit's factory (once per process).
    static void Register();

    CBannerLayoutUI();
    ~CBannerLayoutUI() override;

    LPCTSTR GetClass() const override;
    LPVOID GetInterface(LPCTSTR pstrName) override;
    void DoEvent(TEventUI& event) override;
    void SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) override;
    // Starts a slide to page iIndex (from the right, or from the left when bBackward); the
    // current page changes when the slide ends. True only when iIndex already is the
    // current page; false when refused (a drag or slide runs, no such page) or started.
    bool SelectItemWithDirection(int iIndex, bool bBackward) override;
    void RemoveAll() override;
    // While pages slide or are dragged they keep the places given to them.
    void SetPos(RECT rc, bool bNeedInvalidate = true) override;

    void OnAnimationStep(int nTotalFrame, int nCurFrame, int nAnimationID) override;
    void OnAnimationStart(int nAnimationID, BOOL bFirstLoop) override;
    void OnAnimationStop(int nAnimationID) override;

    // Whether the left button went down on the control and the drag is live.
    bool IsDragging() const;

private:
    static constexpr int kDragLive = 0x10;

    // Makes the target page the incoming one (empty place, shown), the current page the
    // outgoing one (the control's place, shown) and hides every other page.
    void SetUpPages(int current, int target);
    bool SlideRunning();
    void StartRelease();

    int m_direction = 1;
    CControlUI* m_incoming = nullptr;
    CControlUI* m_outgoing = nullptr;
    int m_target = 0;
    bool m_animating = false;
    std::mutex m_lock;
    int m_dragFlags = 0;
    int m_dragLastX = 0;
    int m_dragPressY = 0;
    int m_dragOffset = 0;
    bool m_releasing = false;
    int m_dragThreshold = kDragThreshold;
};

} // namespace DuiLib
