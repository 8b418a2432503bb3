#pragma once
#include <cstdint>
#include <string>

// One event record as the event-log service reads it; every text is UTF-8. Each
// sender works on its own copy.
struct LogDataItem {
    std::string event_id;
    std::string base_board_serial;
    std::string cpu_serial;
    std::string game_id;
    std::string bd_id;
    std::string mac_id;
    std::string system_uuid;
    std::string launcher_version;
    std::string page_name;
    std::string log_time;
    std::string udid;
    std::string udid2;
    std::string pf_ver;
    int32_t level = 1;
    std::string log_id;
    std::string trace_id;
    int64_t ts = 0;
    std::string extensions; // the caller's JSON text, carried as a string
    std::string log_type;
    std::string ad_info;
    std::string media_click_id;

    LogDataItem() = default;
};
