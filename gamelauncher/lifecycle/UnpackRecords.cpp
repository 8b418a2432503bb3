/*
 * Works on copies of the window's queue and records and returns them, together with the version
 * text and steps, for the window to apply. The records file is rewritten after every package,
 * while the completion steps are produced only once the queue is empty.
 */
#include "UnpackRecords.h"

#include <algorithm>
#include <exception>

#include "LifecycleMessages.h"
#include "Logger.h"
#include "StatusReport.h"
#include "StringUtil.h"
#include "resource/CResourceRegistry.h"

UnpackFinishResult FinishUnpackedPackage(const UnpackFinishRequest& request)
{
    UnpackFinishResult result;
    result.unpackQueue = request.unpackQueue;
    result.unpackRecords = request.unpackRecords;
    // Only the first matching entry is removed. A file not in the queue leaves it unchanged, but
    // its record is still appended below.
    const auto done = std::find(result.unpackQueue.begin(), result.unpackQueue.end(), request.currentUnpackFile);
    if (done != result.unpackQueue.end()) result.unpackQueue.erase(done);

    LOG_INFO("记录当前解压完成的文件和md5到对应版本的配置中");
    result.unpackRecords.push_back(request.record);
    const std::wstring version = Utf8ToWString(request.gameVersion);
    try {
        result.recordsPath = GetFileMd5ListPath(version);
        // An empty records path skips the write, so recordsWritten stays false with no exception.
        if (result.recordsPath.empty()) {
            LOG_ERROR("the answer's game version is no version text or too long for a file name; the unpack records "
                      "are not written: " +
                      request.gameVersion);
        } else {
            result.recordsWritten = WriteFileMd5Records(result.recordsPath, result.unpackRecords);
        }
    } catch (const std::exception& e) {
        // A records file that cannot be written is not reported; the install goes on.
        LOG_ERROR(std::string("writing the unpack records failed: ") + e.what());
    }

    // Returning here leaves gameVersion, versionLine and steps empty, so the window only advances
    // to the next package.
    if (!result.unpackQueue.empty()) {
        result.more = true;
        LOG_INFO("继续解压下一个文件");
        return result;
    }
    LOG_INFO("全部解压完成");
    result.gameVersion = version;
    CResourceRegistry* texts = CResourceRegistry::GetInstance();
    // With an empty version, the first slot gets the NO_VERSION text and the second gets "".
    const std::wstring installed = version.empty() ? texts->GetText(L"NO_VERSION") : version;
    result.versionLine = FillLanguageText(texts->GetText(L"LUANCHER_UPDATE_VERSION"), {installed, version});
    LOG_INFO_W(result.versionLine);
    LOG_INFO("显示开始游戏按钮");
    // The status event is built here with the current time, so its cost runs from startTimeMs to
    // the end of the last unpack.
    result.steps.push_back(LifecycleStep::Event(BuildLauncherStatusEvent(
        kStatusShowStartGame, LauncherStatusText(kStatusShowStartGame), request.startTimeMs, CurrentTimeMs())));
    result.steps.push_back(LifecycleStep::Post(WM_AUTO_EXECUTE));
    return result;
}
