/*
 * Builds the query string of the cloud configuration request. CloudQueryValues fixes every
 * parameter except the three that vary, and BuildCloudQuery joins them as name=value pairs with
 * URL-encoded values. Because the values sit in a std::map, the pairs come out sorted by name.
 */
#include "CloudQuery.h"
#include "CProgramSettings.h"
#include "CURLEncode.h"
#include "StringUtil.h"

// Appends to pieces without clearing it and skips empty pieces. For example, "a..b." adds "a" and
// "b" and returns 2. Empty delimiters add nothing.
int SplitWString(const std::wstring& text, const std::wstring& delimiters, std::vector<std::wstring>& pieces)
{
    if (delimiters.empty()) return 0;
    int added = 0;
    size_t start = 0;
    for (;;) {
        const size_t at = text.find_first_of(delimiters, start);
        const size_t end = at == std::wstring::npos ? text.size() : at;
        if (end > start) {
            pieces.push_back(text.substr(start, end - start));
            ++added;
        }
        if (at == std::wstring::npos) break;
        start = at + 1;
    }
    return added;
}

std::string CloudOsVersion(const std::wstring& osVersion)
{
    std::vector<std::wstring> pieces;
    SplitWString(osVersion, L".", pieces);
    // Empty text, or text of dots only, yields no piece and so "0".
    return pieces.empty() ? "0" : WStringToUtf8(pieces[0]);
}

std::map<std::string, std::string> CloudQueryValues(const std::string& requestId, const std::string& deviceId,
                                                    const std::string& osVersion)
{
    return {
        {"requestId", requestId},
        {"deviceId", deviceId},
        {"gameId", LAUNCHER_GAME_ID_TEXT},
        {"channelId", "2007"},
        {"sdkVersion", "1.7.3"},
        {"deviceBrand", "pc"},
        {"deviceModel", "pc"},
        {"os", "pc"},
        {"productId", "12"},
        {"osVersion", osVersion},
    };
}

std::string BuildCloudQuery(const std::map<std::string, std::string>& values)
{
    CURLEncode encoder;
    std::string query;
    for (const auto& entry : values) {
        // An empty value leaves its parameter out, so an empty deviceId is simply not sent.
        if (entry.second.empty()) continue;
        // Only the value is encoded; the names are fixed ASCII. Each pair ends with '&', and the
        // last one is removed below.
        query += entry.first + "=" + encoder.EncodeComponent(entry.second) + "&";
    }
    if (!query.empty()) query.pop_back();
    return query;
}

std::wstring CloudConfigAddress()
{
    const std::string fallback =
        std::string("https://") + LAUNCHER_SERVICE_HOST_TEXT + "/sdk-hot-deploy/featureFlag/client/config";
    // The cloud_config_address setting overrides the default address.
    return Utf8ToWString(CProgramSettings::Instance().Get("cloud_config_address", fallback));
}
