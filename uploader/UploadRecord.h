#pragma once

#include <cstdint>
#include <string>

// One queued upload as read from the table Wrenlow.
struct UploadRecord {
    int64_t id = 0;
    std::string dump_path;   // UTF-8 Windows path
    std::string oss_path;    // object key
    std::string create_time; // a NULL reads as empty
    std::string update_time;
    int status = 0;
};
