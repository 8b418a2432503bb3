/*
 * Starts the installed game for a play click and collects, in order, the events the caller must
 * post. StartGame records the click event first, then resolves game_exe inside the install folder.
 * A name outside that folder, or a missing file, ends in NotFound with an error pop-up text.
 * Otherwise it records the create_process event, starts the file with no command line, and records
 * the result event whether or not creation worked. On success the thread handle is closed and the
 * process handle is returned for the caller to own.
 */
#include "GameStart.h"
#include "events/EventParams.h"

#include <WinCreateProcess.h>
#include <json/json.h>

#include "GameData.h"
#include "LauncherEvents.h"
#include "Logger.h"
#include "PathUtil.h"
#include "StringUtil.h"
#include "resource/CResourceRegistry.h"

namespace {

using resourcetext::Text;

// Fills the pop-up's title and text and logs the text; the caller sets the outcome.
void Fail(GameStartResult& result, const std::wstring& text)
{
    result.errorTitle = Text(L"TIPTITLE_START_ERROR");
    result.errorText = text;
    LOG_INFO_W(text);
}

// cost is measured from the click to the moment of this call, so each call gives a later cost.
CEventParams ClickParams(const GameStartRequest& request)
{
    CEventParams params;
    params["cost"] = Json::Int64(CurrentTimeMs() - request.clickMs);
    params["click_id"] = request.clickId;
    return params;
}

} // namespace

GameStartResult StartGame(const GameStartRequest& request)
{
    GameStartResult result;
    CEventParams click;
    click["game_version"] = request.gameVersion;
    // Here cost is the click time minus the launcher's start, not the time since the click.
    // Example: start 1000 ms and click 4500 ms give 3500.
    click["cost"] = Json::Int64(request.clickMs - request.startTimeMs);
    click["click_id"] = request.clickId;
    click["auto_start"] = request.autoStart;
    result.steps.push_back(LifecycleStep::Event(MainEvent(L"launcher_mainInterface.game_start.click", click)));

    // The service's game_exe chooses what runs: only a program inside the install folder.
    std::wstring exePath;
    const bool inside = BuildGameExePath(request.installPath, WStringToUtf8(request.exeName), exePath);
    // For a name outside the folder, the plain concatenation is kept only for the log and the
    // message; it is never started.
    result.exePath = inside ? exePath : request.installPath + request.exeName;
    LOG_INFO_W(L"游戏程序：" + result.exePath);
    // The check short-circuits, so exePath is looked up on disk only when BuildGameExePath
    // accepted it.
    if (!inside || !IsFileExist(exePath.c_str())) {
        if (!inside) LOG_ERROR_W(L"the service's game_exe is not a path inside the install folder: " + request.exeName);
        result.outcome = GameStartOutcome::NotFound;
        Fail(result, FillLanguageText(Text(L"TIP_STARTEXE_NOTFOUND"), {result.exePath}));
        return result;
    }

    result.steps.push_back(
        LifecycleStep::Event(MainEvent(L"launcher_mainInterface.create_process.api", ClickParams(request))));
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process = {};
    // With no inherited handles and a null environment and folder, the game gets the launcher's
    // environment and current folder.
    const BOOL created =
        CreateProcessW(exePath.c_str(), nullptr, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process);
    // The error is taken before anything else can change it.
    const DWORD error = created ? 0 : GetLastError();
    // These params are built fresh, so their cost is taken after CreateProcessW returned.
    CEventParams outcome = ClickParams(request);
    outcome["result"] = created != FALSE;
    result.steps.push_back(LifecycleStep::Event(MainEvent(L"launcher_mainInterface.game_process_result.api", outcome)));
    if (!created) {
        result.outcome = GameStartOutcome::CreateFailed;
        result.error = error;
        Fail(result, FillLanguageText(Text(L"START_ERROR_CODE"), {std::to_wstring(static_cast<int>(error)), exePath}));
        return result;
    }
    LOG_INFO_W(L"游戏程序启动成功：" + exePath);
    // Only the process handle is handed on; the unused thread handle is closed here.
    CloseHandle(process.hThread);
    result.outcome = GameStartOutcome::Started;
    result.process = process.hProcess;
    return result;
}
