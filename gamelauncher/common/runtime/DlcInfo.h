#pragma once
#include <string>

// One DLC entry of the game version file.
struct DlcInfo {
    std::string version;    // UTF-8
    std::string product_id; // UTF-8
};
