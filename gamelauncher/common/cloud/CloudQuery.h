#pragma once
#include <map>
#include <string>
#include <vector>

// Appends to pieces the non-empty pieces of text between any of the delimiter
// characters (the list is not cleared) and returns how many it appended; nothing
// for an empty delimiter set.
int SplitWString(const std::wstring& text, const std::wstring& delimiters, std::vector<std::wstring>& pieces);

// The osVersion value of the query: the system version's first piece at '.', "0" without one.
std::string CloudOsVersion(const std::wstring& osVersion);

// The query values of one request, keyed by name: the request's own id, the device
// id (udid2) and the system's major version, with the fixed values of this game.
std::map<std::string, std::string> CloudQueryValues(const std::string& requestId, const std::string& deviceId,
                                                    const std::string& osVersion);

// "key=value&..." in ascending byte order of the keys, each value percent-encoded,
// keys as they are; a key whose value is empty is left out.
std::string BuildCloudQuery(const std::map<std::string, std::string>& values);

// The request address, a setting: "https://<service host>/sdk-hot-deploy/featureFlag/client/config" by default.
std::wstring CloudConfigAddress();
