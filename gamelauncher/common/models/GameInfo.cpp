/*
 * Resets a GameInfo in place; ParseGameInfo only appends to the two lists, so a record must be
 * cleared before each parse.
 */
#include "models/GameInfo.h"

void GameInfo::Clear()
{
    for (std::string* text :
         {&game_id, &game_version, &game_name, &package_md5, &package_size, &package_uncompress_size, &package_url,
          &package_url_backup, &game_exe, &config_url, &config_url_backup, &game_file_url, &game_file_url_backup,
          &launcher_version, &launcher_md5, &launcher_size})
        text->clear();
    launcher_url.clear();
    diff_packages.clear();
}
