#pragma once
#include <string>

// Name of the setting that holds the network diagnosis's pass phrase (37 ASCII
// characters shared with the configuration service), from which the diagnosis
// derives its configuration key. No value is built in: without the setting the
// diagnosis cannot read its configuration.
extern const char* const kNetTryPassPhraseSetting;

// The pass phrase of the program settings, "" when none is set. Any thread.
std::string GetNetTryPassPhrase();
