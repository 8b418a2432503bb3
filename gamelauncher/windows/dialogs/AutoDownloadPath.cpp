/*
 * Opens the folder picker at the edit's current path, with a subfolder name built from the game
 * code, and writes the chosen path back into the edit; an empty result counts as a cancel.
 */
#include "AutoDownloadPath.h"

#include "FolderPicker.h"
#include "LauncherConstants.h"
#include "Logger.h"
#include "PathText.h"
#include "StringUtil.h"
#include "resource/CResourceRegistry.h"

void ChooseAutoDownloadPath(HWND owner, DuiLib::CEditUI* edit)
{
    if (edit == nullptr) return;
    const std::wstring current = GetPathText(edit);
    const std::wstring chosen =
        BrowseForFolder(owner, CResourceRegistry::GetInstance()->GetText(L"SELECT_INSTALL_PATH"), current,
                        FormatWString(L"%s Game", kGameCode));
    if (chosen.empty()) return;
    SetPathText(edit, chosen);
    LOG_INFO_W(L"选择自动下载游戏安装路径：" + chosen);
}
