#pragma once
#include <string>

// One probe's outcome; costs are milliseconds, -1 when not measured.
struct FNetTryResult {
    int result = 0;           // 1 when the probe succeeded
    int protocol = -1;        // the worker's type id
    std::string protocol_str; // the worker's type name
    int status_code = -1;     // the answer's status (0 without one); the result code after a failure
    std::string ip;           // the address connected to, after a success
    std::string url;          // the host part of the target's address
    double dns_cost = -1;
    double connect_cost = -1; // connect time minus name-lookup time
    double total_cost = -1;
    double ping_cost = -1; // connect time from the start of the transfer
    std::string error_msg = "Not Try";
};
