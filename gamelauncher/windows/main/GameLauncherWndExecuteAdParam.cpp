/*
 * Passes the device UDID, as a wide string, to RemoveAdParams.
 */
#include "CGameLauncherWnd.h"

#include "AdParamStep.h"
#include "StringUtil.h"
#include "events/CCountData.h"

void CGameLauncherWnd::ExecuteAdParam()
{
    RemoveAdParams(Utf8ToWString(CCountData::GetInstance()->GetUdid()));
}
