#pragma once
#include "UIDefine.h"

#include <map>

namespace DuiLib {

// Frame animations run by control timers on the kit's clock.
class IUIAnimation {
public:
    virtual ~IUIAnimation() = default;
    // Runs nTotalFrame steps, one every nElapse ms; a running animation of that id restarts.
    virtual BOOL StartAnimation(int nElapse, int nTotalFrame, int nAnimationID = 0, BOOL bLoop = FALSE) = 0;
    // Ends a running animation; its stop callback runs.
    virtual void StopAnimation(int nAnimationID = 0) = 0;
    virtual BOOL IsAnimationRunning(int nAnimationID) = 0;
    virtual int GetCurrentFrame(int nAnimationID = 0) = 0;
    virtual BOOL SetCurrentFrame(int nFrame, int nAnimationID = 0) = 0;
    // Step nCurFrame of nTotalFrame (1 to nTotalFrame).
    virtual void OnAnimationStep(int nTotalFrame, int nCurFrame, int nAnimationID) = 0;
    // Before the first step of each round.
    virtual void OnAnimationStart(int nAnimationID, BOOL bFirstLoop) = 0;
    // After the last step (of a round that does not loop) or when stopped.
    virtual void OnAnimationStop(int nAnimationID) = 0;
    // The control's timer nAnimationID fired.
    virtual void OnAnimationElapse(int nAnimationID) = 0;
};

// The animation object of a control: the control hands its timer events to
// OnAnimationElapse.
class CUIAnimation : public IUIAnimation {
public:
    explicit CUIAnimation(CControlUI* pOwner);
    ~CUIAnimation() override;

    BOOL StartAnimation(int nElapse, int nTotalFrame, int nAnimationID = 0, BOOL bLoop = FALSE) override;
    void StopAnimation(int nAnimationID = 0) override;
    BOOL IsAnimationRunning(int nAnimationID) override;
    int GetCurrentFrame(int nAnimationID = 0) override;
    BOOL SetCurrentFrame(int nFrame, int nAnimationID = 0) override;
    void OnAnimationStep(int nTotalFrame, int nCurFrame, int nAnimationID) override;
    void OnAnimationStart(int nAnimationID, BOOL bFirstLoop) override;
    void OnAnimationStop(int nAnimationID) override;
    void OnAnimationElapse(int nAnimationID) override;

private:
    struct Animation {
        int elapse = 0;
        int total = 0;
        int current = 0;
        bool loop = false;
        bool firstLoop = true;
    };
    CControlUI* m_pControl;
    std::map<int, Animation> m_animations;
};

} // namespace DuiLib
