/*
 * Sends one POST through a CHttpConnection and builds the header lists that callers pass to it.
 * The form-post list with device identifiers is the plain form-post list with two more pairs
 * appended.
 */
#include "http/HttpPost.h"

#include <memory>

#include "StringUtil.h"
#include "http/CHttpConnection.h"

HttpResponse HttpPost(const std::string& url, const std::string& contentType, const std::string& body,
                      HttpHeaderList headers, int timeoutSeconds, const std::atomic<bool>* stop)
{
    HttpResponse response;
    // The unique_ptr frees the connection on return and also if Post throws.
    std::unique_ptr<CHttpConnection> connection(new CHttpConnection(std::string()));
    connection->SetTimeout(timeoutSeconds);
    connection->SetStopFlag(stop);
    for (const auto& header : headers) connection->SetHeader(header.first, header.second);
    // Set after the caller's list, so contentType wins over any Content-Type the list carries.
    connection->SetHeader("Content-Type", contentType);
    response = connection->Post(url, body);
    return response;
}

HttpHeaderList MakeEventLogHeaders(std::wstring signature)
{
    return {
        {"V-App-Id", "V-VEXA-ORVANE"},
        {"V-Topic-Id", "vexa-orvane-event-log"},
        {"V-Sign", WStringToUtf8(signature)},
    };
}

HttpHeaderList MakeFormPostHeaders(int contentLength)
{
    // The length is formatted as wide text and then converted to UTF-8, so 512 becomes "512".
    return {
        {"Content-Length", WStringToUtf8(FormatWString(L"%d", contentLength))},
        {"Content-Type", "application/x-www-form-urlencoded"},
        {"X-Requested-With", "keep-alive"},
        {"User-Agent", "Mozilla/5.0 Orvane"},
    };
}

HttpHeaderList MakeFormPostHeadersWithUdid(int contentLength, std::string udid, std::string udid2)
{
    HttpHeaderList headers = MakeFormPostHeaders(contentLength);
    headers.emplace_back("X-UDID", udid);
    headers.emplace_back("X-UDID2", udid2);
    return headers;
}
