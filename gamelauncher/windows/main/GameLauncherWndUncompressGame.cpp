#include "CGameLauncherWnd.h"

#include "Logger.h"
#include "StringUtil.h"

// The unpacking of the queued packages. Not built yet: it only logs what it was asked.
void CGameLauncherWnd::UncompressGame()
{
    LOG_INFO(FormatString("the unpack of %d queued package(s) is requested", static_cast<int>(m_unpackQueue.size())));
}
