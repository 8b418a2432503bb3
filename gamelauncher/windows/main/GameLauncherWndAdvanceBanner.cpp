#include "CGameLauncherWnd.h"

#include "announcement/CAnnWnd.h"

// One tick of the banner timer: the next banner, the first after the last.
void CGameLauncherWnd::AdvanceBanner()
{
    if (m_annWnd == nullptr) return;
    const int next = m_annWnd->m_curBanner >= m_annWnd->BannerPageCount() - 1 ? 0 : m_annWnd->m_curBanner + 1;
    m_annWnd->ShowBannerForward(next);
}
