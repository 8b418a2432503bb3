#pragma once

#include <string>
#include <vector>

// One update patch of the package-version answer (an element of data.diff_packages).
struct DiffPackageInfo {
    std::string diff_version; // the installed version this patch starts from
    std::string diff_package_md5;
    std::string diff_package_size;
    std::string diff_package_uncompress_size;
    std::string diff_package_url;
    std::string diff_package_url_backup;
};

// The package-version answer of the game service, filled by ParseGameInfo. Every text
// is the answer's value as text; absent members stay empty.
struct GameInfo {
    std::string game_id;
    std::string game_version;
    std::string game_name;
    std::string package_md5;
    std::string package_size;
    std::string package_uncompress_size;
    std::string package_url;
    std::string package_url_backup;
    std::string game_exe;
    std::string config_url;
    std::string config_url_backup;
    std::string game_file_url;
    std::string game_file_url_backup;
    std::string launcher_version;
    std::string launcher_md5;
    std::vector<std::string> launcher_url; // launcher_url, then launcher_url_backup
    std::string launcher_size;
    std::vector<DiffPackageInfo> diff_packages; // in answer order

    // Empties every text and both lists, so that a parse starts from an empty record.
    void Clear();
};
