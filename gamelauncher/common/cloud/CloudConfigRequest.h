#pragma once
#include "ICloudConfigTarget.h"
#include <functional>
#include <json/value.h>
#include <string>

// Applies the game-log values of a data map: a text game_log_switch sets the
// runtime's switch (its leading number, 0 without one); a text game_log_path that is
// neither empty nor "0" becomes the game-log folder and, when the runtime takes it,
// the values are saved.
void ApplyGameLogCloudValues(const Json::Value& dataMap, ICloudConfigTarget& target);

// One request for the feature switches at address (the service address without the
// query), on the calling thread: clears the game-log folder, asks the service, stores
// what the answer holds, posts the failure event when the service cannot be reached,
// and in every outcome runs callback once at the end.
void RunCloudConfigRequest(ICloudConfigTarget& target, const std::wstring& address,
                           const std::function<void()>& callback);
