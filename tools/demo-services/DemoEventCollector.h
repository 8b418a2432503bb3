#pragma once

#include <string>
#include <vector>

// What the demo's event collector made of one posted record.
struct DemoEventReport {
    bool accepted = false;
    std::string refusal;            // why the record was refused; "" when accepted
    std::vector<std::string> lines; // one line per event of an accepted record, with its event id
};

// Reads a posted record as the event-log service does: signature (the V-Sign header)
// must be the Base64 SHA-256 of body, and body {"logs":[entry, ...]} with at least one
// entry, each an object whose kvs.event_id is a non-empty text.
DemoEventReport ReadEventRecord(const std::string& body, const std::string& signature);
