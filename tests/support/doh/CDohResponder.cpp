/*
 * Serves DNS wire-format questions over HTTP for tests. Start registers one route on an owned
 * CTestHttpServer. Its handler takes the message from a POST body or from the base64url "dns"
 * query value of a GET. Answer parses the message, logs it in m_queries and builds a reply from
 * m_records. AddAddress fills m_records before or during serving, and Queries and QueryCount read
 * the log. m_lock guards both containers because the handler runs on the HTTP server's connection
 * threads while tests call the other methods.
 */
#include "doh/CDohResponder.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cctype>

namespace testsupport {

namespace {

// DNS record type codes; Answer returns stored data only when its length fits the asked type, 4
// bytes for A and 16 for AAAA.
const int kTypeA = 1;
const int kTypeAAAA = 28;

// RFC 4648's URL-safe alphabet, with or without padding; empty on a bad character.
std::string DecodeBase64Url(const std::string& text)
{
    // Bits collect in value, and a byte is emitted each time at least 8 are pending. For "AAE" the
    // digits 0, 0, 4 give byte 0x00 after the second digit and 0x01 after the third, and the 2
    // leftover bits are dropped.
    std::string out;
    unsigned value = 0;
    int bits = 0;
    for (char c : text) {
        int digit;
        if (c >= 'A' && c <= 'Z')
            digit = c - 'A';
        else if (c >= 'a' && c <= 'z')
            digit = c - 'a' + 26;
        else if (c >= '0' && c <= '9')
            digit = c - '0' + 52;
        else if (c == '-' || c == '+')
            digit = 62;
        else if (c == '_' || c == '/')
            digit = 63;
        else if (c == '=')
            break;
        else
            return std::string();
        value = (value << 6) | static_cast<unsigned>(digit);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out.push_back(static_cast<char>((value >> bits) & 0xff));
        }
    }
    return out;
}

// Returns the text after "key=" in the first matching '&'-separated pair of the query string,
// undecoded, or empty when there is no '?' or no such pair. For "/dns-query?ct=1&dns=AAE" and key
// "dns", the pair "ct=1" is skipped and "AAE" is returned.
std::string QueryValue(const std::string& target, const std::string& key)
{
    size_t question = target.find('?');
    if (question == std::string::npos) return std::string();
    std::string query = target.substr(question + 1);
    size_t at = 0;
    while (at <= query.size()) {
        size_t amp = query.find('&', at);
        std::string pair = query.substr(at, amp == std::string::npos ? std::string::npos : amp - at);
        if (pair.compare(0, key.size() + 1, key + "=") == 0) return pair.substr(key.size() + 1);
        if (amp == std::string::npos) break;
        at = amp + 1;
    }
    return std::string();
}

// Appends value big-endian as two bytes, the byte order of DNS header and record fields; bits
// above 16 are dropped.
void Put16(std::string& out, unsigned value)
{
    out.push_back(static_cast<char>((value >> 8) & 0xff));
    out.push_back(static_cast<char>(value & 0xff));
}

// Reads two bytes at at as a big-endian number, e.g. 0x01 0x00 gives 256; Answer checks the length
// before each call so that at + 1 lies inside in.
unsigned Get16(const std::string& in, size_t at)
{
    return (static_cast<unsigned char>(in[at]) << 8) | static_cast<unsigned char>(in[at + 1]);
}

} // namespace

CDohResponder::CDohResponder() : m_server(new CTestHttpServer()) {}

CDohResponder::~CDohResponder()
{
    Stop();
}

void CDohResponder::Start()
{
    // The handler captures this, so the responder must outlive serving; the destructor's Stop ends
    // the server first. A GET whose value is missing or not base64url decodes to an empty string,
    // which Answer rejects like any message under 12 bytes, giving 400.
    m_server->Route("/dns-query", [this](const TestHttpRequest& request) {
        std::string message =
            request.method == "POST" ? request.body : DecodeBase64Url(QueryValue(request.target, "dns"));
        std::string answer = Answer(message, request.method);
        if (answer.empty()) return TextReply(400, "bad DNS message\n");
        TestHttpReply reply;
        reply.body = answer;
        reply.Header("Content-Type", "application/dns-message");
        return reply;
    });
    m_server->Start();
}

void CDohResponder::Stop()
{
    m_server->Stop();
}

std::string CDohResponder::Url() const
{
    return m_server->Url("/dns-query");
}

// Names are stored lower case because Answer lowercases the asked name before lookup. An address
// that parses as neither IPv4 nor IPv6 is dropped without error, and adding the same pair twice
// gives two identical records.
void CDohResponder::AddAddress(const std::string& name, const std::string& address)
{
    std::string lower = name;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    unsigned char raw[16];
    std::string data;
    if (inet_pton(AF_INET, address.c_str(), raw) == 1)
        data.assign(reinterpret_cast<char*>(raw), 4);
    else if (inet_pton(AF_INET6, address.c_str(), raw) == 1)
        data.assign(reinterpret_cast<char*>(raw), 16);
    else
        return;
    std::lock_guard<std::mutex> guard(m_lock);
    m_records[lower].push_back(data);
}

std::vector<CDohResponder::Query> CDohResponder::Queries() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_queries;
}

// Counts exact matches against the stored names, which Answer keeps lower case, so a mixed-case
// argument counts nothing.
size_t CDohResponder::QueryCount(const std::string& name) const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return static_cast<size_t>(
        std::count_if(m_queries.begin(), m_queries.end(), [&](const Query& q) { return q.name == name; }));
}

std::string CDohResponder::Answer(const std::string& message, const std::string& method)
{
    // Header of 12 bytes, then exactly one question: labels, type, class.
    if (message.size() < 12 || Get16(message, 4) != 1) return std::string();
    // Labels are lowercased and joined with dots. Lengths above 63 are rejected, which also turns
    // away compression pointers, and the root name yields an empty name. The question class is
    // never read.
    size_t at = 12;
    std::string name;
    for (;;) {
        if (at >= message.size()) return std::string();
        size_t length = static_cast<unsigned char>(message[at++]);
        if (length == 0) break;
        if (length > 63 || at + length > message.size()) return std::string();
        if (!name.empty()) name.push_back('.');
        for (size_t i = 0; i < length; ++i)
            name.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(message[at + i]))));
        at += length;
    }
    if (at + 4 > message.size()) return std::string();
    int type = static_cast<int>(Get16(message, at));
    // questionEnd covers the name, type and class, the part echoed back unchanged, with its
    // original letter case, in the reply.
    size_t questionEnd = at + 4;

    std::vector<std::string> answers;
    bool known = false;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        // Every readable question is logged, whether answered or not. A name with records but none
        // of the asked type still counts as known, giving NOERROR with zero answers rather than
        // NXDOMAIN.
        m_queries.push_back({name, type, method});
        auto found = m_records.find(name);
        if (found != m_records.end()) {
            known = true;
            for (const std::string& data : found->second) {
                if ((type == kTypeA && data.size() == 4) || (type == kTypeAAAA && data.size() == 16))
                    answers.push_back(data);
            }
        }
    }
    std::string out = message.substr(0, 2); // the same id
    Put16(out, 0x8180 | (known ? 0 : 3));   // answer, recursion; NXDOMAIN for strangers
    // Question count 1, then the answer count, then zero authority and zero additional records.
    Put16(out, 1);
    Put16(out, static_cast<unsigned>(answers.size()));
    Put16(out, 0);
    Put16(out, 0);
    out += message.substr(12, questionEnd - 12);
    for (const std::string& data : answers) {
        // Each record holds a compression pointer to offset 12, the asked type, class IN, a 32-bit
        // TTL of 60 written as two halves, the data length and the raw address.
        Put16(out, 0xc00c); // the name of the question
        Put16(out, static_cast<unsigned>(type));
        Put16(out, 1);
        Put16(out, 0);
        Put16(out, 60);
        Put16(out, static_cast<unsigned>(data.size()));
        out += data;
    }
    return out;
}

} // namespace testsupport
