/*
 * Keeps running animations by id in m_animations, each driven by the owner control's timer of the
 * same id. StartAnimation arms the timer, and each firing reaches OnAnimationElapse. That method
 * calls the start hook at frame 0, advances the frame and calls the step hook. At the last frame
 * it either rewinds a looping animation or erases it and kills its timer.
 */
#include "CUIAnimation.h"

#include "CControlUI.h"
#include "CPaintManagerUI.h"

namespace DuiLib {

CUIAnimation::CUIAnimation(CControlUI* pOwner) : m_pControl(pOwner) {}

CUIAnimation::~CUIAnimation()
{
    CPaintManagerUI* manager = m_pControl != nullptr ? m_pControl->GetManager() : nullptr;
    if (manager == nullptr) return;
    // Only the timers are killed; no stop hook runs.
    for (auto& animation : m_animations) manager->KillTimer(m_pControl, static_cast<UINT>(animation.first));
}

BOOL CUIAnimation::StartAnimation(int nElapse, int nTotalFrame, int nAnimationID, BOOL bLoop)
{
    if (m_pControl == nullptr || nElapse <= 0 || nTotalFrame <= 0) return FALSE;
    CPaintManagerUI* manager = m_pControl->GetManager();
    if (manager == nullptr) return FALSE;
    Animation animation;
    animation.elapse = nElapse;
    animation.total = nTotalFrame;
    animation.loop = bLoop != FALSE;
    // A fresh entry rewinds an animation of this id to frame 0 with its first round ahead; a
    // failed timer then leaves no animation of this id at all.
    m_animations[nAnimationID] = animation;
    if (!manager->SetTimer(m_pControl, static_cast<UINT>(nAnimationID), static_cast<UINT>(nElapse))) {
        m_animations.erase(nAnimationID);
        return FALSE;
    }
    return TRUE;
}

void CUIAnimation::StopAnimation(int nAnimationID)
{
    auto it = m_animations.find(nAnimationID);
    if (it == m_animations.end()) return;
    m_animations.erase(it);
    // An entry exists only after a start with a control, so m_pControl is set here.
    if (CPaintManagerUI* manager = m_pControl->GetManager()) {
        manager->KillTimer(m_pControl, static_cast<UINT>(nAnimationID));
    }
    OnAnimationStop(nAnimationID);
}

BOOL CUIAnimation::IsAnimationRunning(int nAnimationID)
{
    return m_animations.count(nAnimationID) != 0 ? TRUE : FALSE;
}

int CUIAnimation::GetCurrentFrame(int nAnimationID)
{
    auto it = m_animations.find(nAnimationID);
    return it == m_animations.end() ? -1 : it->second.current;
}

BOOL CUIAnimation::SetCurrentFrame(int nFrame, int nAnimationID)
{
    auto it = m_animations.find(nAnimationID);
    // Frames 0 to total are accepted; 0 makes the next tick run the start hook again.
    if (it == m_animations.end() || nFrame < 0 || nFrame > it->second.total) return FALSE;
    it->second.current = nFrame;
    return TRUE;
}

void CUIAnimation::OnAnimationStep(int nTotalFrame, int nCurFrame, int nAnimationID) {}

void CUIAnimation::OnAnimationStart(int nAnimationID, BOOL bFirstLoop) {}

void CUIAnimation::OnAnimationStop(int nAnimationID) {}

// The callbacks may start or stop animations, so each step looks the animation up again.
void CUIAnimation::OnAnimationElapse(int nAnimationID)
{
    auto it = m_animations.find(nAnimationID);
    if (it == m_animations.end()) return;
    if (it->second.current == 0) {
        bool first = it->second.firstLoop;
        it->second.firstLoop = false;
        OnAnimationStart(nAnimationID, first ? TRUE : FALSE);
        it = m_animations.find(nAnimationID);
        if (it == m_animations.end()) return;
    }
    int frame = ++it->second.current;
    int total = it->second.total;
    OnAnimationStep(total, frame, nAnimationID);
    it = m_animations.find(nAnimationID);
    if (it == m_animations.end() || it->second.current < it->second.total) return;
    // With 3 frames, the ticks give steps 1, 2 and 3. After step 3 a looping animation calls the
    // stop hook and returns to 0, and the next tick starts a round with bFirstLoop FALSE.
    // Otherwise the animation is erased and its timer killed.
    if (it->second.loop) {
        it->second.current = 0;
        OnAnimationStop(nAnimationID);
        return;
    }
    m_animations.erase(it);
    if (CPaintManagerUI* manager = m_pControl->GetManager()) {
        manager->KillTimer(m_pControl, static_cast<UINT>(nAnimationID));
    }
    OnAnimationStop(nAnimationID);
}

} // namespace DuiLib
