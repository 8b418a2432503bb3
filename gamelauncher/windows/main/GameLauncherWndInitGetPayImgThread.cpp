#include "CGameLauncherWnd.h"

#include "PathUtil.h"
#include "PayPicture.h"

// The entry is written before the message is posted; the UI thread reads it only then.
DWORD WINAPI CGameLauncherWnd::InitGetPayImgThread(LPVOID window)
{
    auto* self = static_cast<CGameLauncherWnd*>(window);
    if (RunPayPicture(GetModuleDir(), self->m_webPay)) ::PostMessageW(self->m_hWnd, WM_PAY_IMAGE_READY, 0, 0);
    return 0;
}
