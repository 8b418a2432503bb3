/*
 * Sends one file as an S3 PutObject through libcurl. ParseEndpoint and S3ObjectUrl build the
 * object URL from the bucket configuration, using path style for IP hosts and virtual-host style
 * otherwise. S3PutObject then runs one upload with three callbacks that share a Transfer. ReadBody
 * pulls the body from the caller's reader, while KeepHeader and KeepAnswer keep the ETag and the
 * response body. The result records success with the ETag, or else a one-line message.
 */
#include "S3PutObject.h"

#include <curl/curl.h>

namespace {

struct Endpoint {
    std::string scheme;
    std::string host;     // as written, IPv6 with brackets
    std::string port;     // with its ':' or empty
    std::string basePath; // without trailing '/'
};

Endpoint ParseEndpoint(const BucketConfig& config)
{
    std::string text = config.endpoint;
    // With no endpoint, the host is built from the region, defaulting to us-east-1.
    if (text.empty())
        text = "s3." + (config.region.empty() ? std::string("us-east-1") : config.region) + ".amazonaws.com";
    Endpoint ep;
    const size_t sep = text.find("://");
    // A text without "://" is taken as a bare host and given https.
    if (sep == std::string::npos) {
        ep.scheme = "https";
    } else {
        ep.scheme = text.substr(0, sep);
        text = text.substr(sep + 3);
    }
    const size_t slash = text.find('/');
    std::string authority = text.substr(0, slash);
    if (slash != std::string::npos) {
        ep.basePath = text.substr(slash);
        while (!ep.basePath.empty() && ep.basePath.back() == '/') ep.basePath.pop_back();
    }
    size_t portAt = std::string::npos;
    // In a bracketed IPv6 host, only a ':' right after ']' starts the port. "[::1]:9000" gives the
    // host "[::1]" and the port ":9000".
    if (!authority.empty() && authority[0] == '[') {
        const size_t close = authority.find(']');
        if (close != std::string::npos && close + 1 < authority.size() && authority[close + 1] == ':')
            portAt = close + 1;
    } else {
        // For other hosts, the last ':' starts the port, so "h:9000" gives the host "h" and the
        // port ":9000".
        portAt = authority.rfind(':');
    }
    if (portAt != std::string::npos) {
        ep.port = authority.substr(portAt);
        authority.resize(portAt);
    }
    ep.host = authority;
    return ep;
}

bool IsIpv4Address(const std::string& host)
{
    int parts = 0;
    size_t i = 0;
    while (i <= host.size()) {
        size_t digits = 0;
        int value = 0;
        // Reads at most four digits per part, so "1234" fails on its count. Any part over 255, or
        // a part with no digits, also fails.
        while (i < host.size() && host[i] >= '0' && host[i] <= '9' && digits < 4) {
            value = value * 10 + (host[i] - '0');
            ++i;
            ++digits;
        }
        if (digits == 0 || digits > 3 || value > 255) return false;
        ++parts;
        // Exactly four parts, and no trailing dot, make an IPv4 address.
        if (i == host.size()) return parts == 4;
        if (host[i] != '.') return false;
        ++i;
    }
    return false;
}

// An IPv6 literal is written in brackets in a URL; inside them only hex
// digits, ':' and the dots of an embedded IPv4 part may appear.
bool IsIpv6Literal(const std::string& host)
{
    if (host.size() < 4 || host.front() != '[' || host.back() != ']') return false;
    bool colon = false;
    for (size_t i = 1; i + 1 < host.size(); ++i) {
        const char ch = host[i];
        if (ch == ':')
            colon = true;
        else if (!((ch >= '0' && ch <= '9') || (ch >= 'a' && ch <= 'f') || (ch >= 'A' && ch <= 'F') || ch == '.'))
            return false;
    }
    // At least one ':' is required, so "[1.2]" is refused.
    return colon;
}

bool IsIpAddress(const std::string& host)
{
    return IsIpv4Address(host) || IsIpv6Literal(host);
}

std::string OneLine(std::string text)
{
    for (auto& ch : text)
        if (ch == '\r' || ch == '\n') ch = ' ';
    return text;
}

std::string XmlElement(const std::string& xml, const std::string& name)
{
    const std::string open = "<" + name + ">";
    const size_t start = xml.find(open);
    if (start == std::string::npos) return std::string();
    // Only the first element of that name is used, and its text is returned raw, without
    // unescaping entities.
    const size_t end = xml.find("</" + name + ">", start);
    if (end == std::string::npos) return std::string();
    return xml.substr(start + open.size(), end - start - open.size());
}

// Per-request state that libcurl hands to each callback through the user pointer.
struct Transfer {
    const S3BodyReader* body;
    bool readFailed = false;
    std::string etag;
    std::string answer;
};

size_t ReadBody(char* buffer, size_t size, size_t count, void* user)
{
    auto* transfer = static_cast<Transfer*>(user);
    const size_t got = (*transfer->body)(buffer, size * count);
    // The flag lets S3PutObject tell a local read failure from a network error after libcurl
    // aborts.
    if (got == S3BodyReadError) {
        transfer->readFailed = true;
        return CURL_READFUNC_ABORT;
    }
    return got;
}

size_t KeepHeader(char* buffer, size_t size, size_t count, void* user)
{
    auto* transfer = static_cast<Transfer*>(user);
    const std::string line(buffer, size * count);
    const size_t colon = line.find(':');
    // Matches a header named "etag" in any letter case. Its value is trimmed of spaces, tabs and
    // the line ending, but any quotes stay.
    if (colon == 4 && curl_strnequal(line.c_str(), "etag", 4)) {
        std::string value = line.substr(colon + 1);
        const size_t first = value.find_first_not_of(" \t");
        const size_t last = value.find_last_not_of(" \t\r\n");
        transfer->etag = first == std::string::npos ? std::string() : value.substr(first, last - first + 1);
    }
    return size * count;
}

size_t KeepAnswer(char* buffer, size_t size, size_t count, void* user)
{
    auto* transfer = static_cast<Transfer*>(user);
    // The body is kept only for error messages, and appending stops once it reaches 64 KiB.
    if (transfer->answer.size() < 64 * 1024) transfer->answer.append(buffer, size * count);
    return size * count;
}

} // namespace

std::string S3EncodeKey(const std::string& key)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    for (const unsigned char ch : key) {
        // Unreserved characters and '/' pass through, and every other byte becomes %XX. For
        // example, "a b/c" gives "a%20b/c".
        if ((ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9') || ch == '-' ||
            ch == '_' || ch == '.' || ch == '~' || ch == '/') {
            out += static_cast<char>(ch);
        } else {
            out += '%';
            out += hex[ch >> 4];
            out += hex[ch & 15];
        }
    }
    return out;
}

std::string S3ObjectUrl(const BucketConfig& config, const std::string& key)
{
    const Endpoint ep = ParseEndpoint(config);
    const std::string object = "/" + S3EncodeKey(key);
    if (IsIpAddress(ep.host)) return ep.scheme + "://" + ep.host + ep.port + ep.basePath + "/" + config.bucket + object;
    return ep.scheme + "://" + config.bucket + "." + ep.host + ep.port + ep.basePath + object;
}

S3PutResult S3PutObject(const BucketConfig& config, const std::string& key, uint64_t size, const S3BodyReader& body,
                        const S3TransferBounds& bounds)
{
    S3PutResult result;
    // These checks run before curl_easy_init, so the early returns have nothing to free.
    if (config.bucket.empty()) {
        result.message = "Missing required field [Bucket]";
        return result;
    }
    if (key.empty()) {
        result.message = "Missing required field [Key]";
        return result;
    }

    CURL* curl = curl_easy_init();
    if (!curl) {
        result.message = "curl_easy_init failed";
        return result;
    }
    Transfer transfer;
    transfer.body = &body;
    char error[CURL_ERROR_SIZE] = {0};
    const std::string url = S3ObjectUrl(config, key);
    const std::string region = config.region.empty() ? std::string("us-east-1") : config.region;
    // The provider, region and service text that libcurl uses to scope its AWS signature.
    const std::string sigv4 = "aws:amz:" + region + ":s3";

    curl_slist* headers = nullptr;
    headers = curl_slist_append(headers, "Content-Type: binary/octet-stream");
    // Declares the body unhashed, so the signature does not need the file's SHA-256.
    headers = curl_slist_append(headers, "x-amz-content-sha256: UNSIGNED-PAYLOAD");

    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
    // The declared size becomes the Content-Length, and the reader is called until it returns 0.
    curl_easy_setopt(curl, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(size));
    curl_easy_setopt(curl, CURLOPT_READFUNCTION, ReadBody);
    curl_easy_setopt(curl, CURLOPT_READDATA, &transfer);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, KeepHeader);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &transfer);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, KeepAnswer);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error);
    // Stops libcurl from using signals for timeouts, which would otherwise interfere with other
    // threads.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, bounds.connectTimeoutSeconds);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, bounds.lowSpeedBytesPerSecond);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, bounds.lowSpeedSeconds);
    // Static credentials sign the request; without an access key id the
    // request goes out anonymous, as the storage SDK sends it.
    if (!config.accessKeyId.empty()) {
        curl_easy_setopt(curl, CURLOPT_AWS_SIGV4, sigv4.c_str());
        curl_easy_setopt(curl, CURLOPT_USERNAME, config.accessKeyId.c_str());
        curl_easy_setopt(curl, CURLOPT_PASSWORD, config.secretAccessKey.c_str());
    }

    const CURLcode code = curl_easy_perform(curl);
    if (code == CURLE_OK) {
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &result.httpCode);
        // Any 2xx status counts as success. The ETag is whatever KeepHeader last saw.
        if (result.httpCode >= 200 && result.httpCode < 300) {
            result.ok = true;
            result.etag = transfer.etag;
        } else {
            std::string message = XmlElement(transfer.answer, "Message");
            const std::string errorCode = XmlElement(transfer.answer, "Code");
            // The message falls back first to the store's error code, then to "HTTP <status>".
            if (message.empty()) message = errorCode.empty() ? "HTTP " + std::to_string(result.httpCode) : errorCode;
            result.message = OneLine(message);
        }
    } else if (transfer.readFailed) {
        result.message = "Error reading the file";
    } else {
        // The error prefers libcurl's detailed buffer over the generic text for the code, and
        // includes the URL for context.
        result.message =
            OneLine("curlCode: " + std::to_string(static_cast<int>(code)) + ", " +
                    (error[0] ? std::string(error) : std::string(curl_easy_strerror(code))) + " (PUT " + url + ")");
    }
    // Both the header list and the handle are freed on every path after curl_easy_init.
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
    return result;
}
