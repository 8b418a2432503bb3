#pragma once
#include <string>

#include "probes/FNetTryResult.h"

// The five-line text block of one probe, each line ended by "\r\n": host, address
// connected to, type name, result (1 or 0) and the total cost in whole milliseconds.
std::string FormatNetTryResult(const FNetTryResult& result);

// The eight-line header of the diagnosis window, each line ended by "\r\n": local time,
// system version, launcher version, connectivity ("Yes" / "Not"), game id, product
// name, system UUID and UDID2 (UTF-8).
std::string BuildNetTryHeader(bool connected, const std::string& launcherVersion, const std::string& gameId,
                              const std::string& productName);
