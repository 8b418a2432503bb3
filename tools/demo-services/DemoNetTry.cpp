/*
 * Provides the demo's network-diagnosis configuration service and the targets it points to.
 * BuildDemoNetTryCipher turns baseUrl into three probe targets, writes them as compact JSON,
 * enciphers that with AES-128-ECB under a key derived from the pass phrase with SHA-1, and
 * Base64-encodes the result. AddDemoNetTryRoutes serves that cipher at the configuration address
 * and answers the HTTP probe and the download the targets name. The pass phrase given to the
 * routes must match the one the client deciphers with.
 */
#include "DemoNetTry.h"

#include <httplib.h>
#include <json/json.h>
#include <openssl/evp.h>
#include <openssl/sha.h>

#include <memory>

const char kDemoNetTryPassPhrase[] = "demo-nettry-pass-phrase-0123456789abc";

namespace {

// The body size of NetTryDown.bin: 65536 bytes.
const size_t kDownloadBytes = 64 * 1024;

std::string Base64(const std::string& bytes)
{
    // Base64 turns every 3 bytes, rounded up, into 4 characters, plus 1 for the terminator
    // EVP_EncodeBlock writes; 17 bytes need 4 * 6 + 1 = 25 characters.
    std::string text(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    const int length =
        EVP_EncodeBlock(reinterpret_cast<unsigned char*>(&text[0]),
                        reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
    // Drops the terminator; a negative length yields "".
    text.resize(length > 0 ? static_cast<size_t>(length) : 0);
    return text;
}

std::string Encipher(const std::string& plain, const std::string& passPhrase)
{
    // SHA-1 gives 20 bytes; EVP_aes_128_ecb reads only the first 16 of them as the key.
    unsigned char key[SHA_DIGEST_LENGTH];
    SHA1(reinterpret_cast<const unsigned char*>(passPhrase.data()), passPhrase.size(), key);
    std::unique_ptr<EVP_CIPHER_CTX, void (*)(EVP_CIPHER_CTX*)> context(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    // Leaves room for one block of PKCS#7 padding, which adds 1 to 16 bytes: 32 plain bytes become
    // 48.
    std::string out(plain.size() + 16, '\0');
    int written = 0, last = 0;
    // Any failure returns "", so the route then sends the Base64 of nothing rather than partial
    // cipher text.
    if (!context || EVP_EncryptInit_ex(context.get(), EVP_aes_128_ecb(), nullptr, key, nullptr) != 1 ||
        EVP_EncryptUpdate(context.get(), reinterpret_cast<unsigned char*>(&out[0]), &written,
                          reinterpret_cast<const unsigned char*>(plain.data()), static_cast<int>(plain.size())) != 1 ||
        EVP_EncryptFinal_ex(context.get(), reinterpret_cast<unsigned char*>(&out[0]) + written, &last) != 1)
        return "";
    // For 20 plain bytes, Update writes 16 and Final writes 16, so out keeps 32.
    out.resize(static_cast<size_t>(written + last));
    return out;
}

// port is a string in every entry, even the one whose host is a bare host name.
Json::Value Target(const std::string& gameId, const std::string& host, const std::string& port, int protocol)
{
    Json::Value entry;
    entry["gameId"] = gameId;
    entry["gameSwitch"] = 1;
    entry["host"] = host;
    entry["port"] = port;
    entry["protocol"] = protocol;
    return entry;
}

} // namespace

std::string BuildDemoNetTryCipher(const std::string& gameId, const std::string& baseUrl, const std::string& passPhrase)
{
    // baseUrl is "https://HOST:PORT".
    const std::string hostPort = baseUrl.substr(baseUrl.find("://") + 3);
    const std::string host = hostPort.substr(0, hostPort.rfind(':'));
    const std::string port = hostPort.substr(hostPort.rfind(':') + 1);
    Json::Value config;
    config["checkInfo"]["switchStatus"] = "1";
    // The probe and download entries carry the whole URL in host with port "0"; only the second
    // entry splits host and port.
    config["configs"].append(Target(gameId, baseUrl + "/nettry/probe", "0", 1));
    config["configs"].append(Target(gameId, host, port, 2));
    config["configs"].append(Target(gameId, baseUrl + "/nettry/NetTryDown.bin", "0", 6));
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    return Base64(Encipher(Json::writeString(builder, config), passPhrase));
}

void AddDemoNetTryRoutes(httplib::Server& server, const std::string& baseUrl, const std::string& passPhrase)
{
    server.Post("/support/netcheck/config/safe",
                [baseUrl, passPhrase](const httplib::Request& req, httplib::Response& res) {
                    Json::Value answer;
                    answer["code"] = 0;
                    // A request without gameId gives an empty string, which still yields a cipher.
                    answer["data"] = BuildDemoNetTryCipher(req.get_param_value("gameId"), baseUrl, passPhrase);
                    Json::StreamWriterBuilder builder;
                    builder["indentation"] = "";
                    res.set_content(Json::writeString(builder, answer), "application/json");
                });
    server.Get("/nettry/probe", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("network diagnosis probe target\n", "text/plain");
    });
    server.Get("/nettry/NetTryDown.bin", [](const httplib::Request&, httplib::Response& res) {
        // Every byte of the body is the same; only its length matters.
        res.set_content(std::string(kDownloadBytes, '\x5a'), "application/octet-stream");
    });
}
