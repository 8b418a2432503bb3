// The configuration half of the diagnosis: the request, its cipher and the probe list.
#include <openssl/evp.h>
#include <openssl/sha.h>

#include <cctype>
#include <memory>
#include <sstream>

#include "CNetTryHelp.h"
#include "DigestUtil.h"
#include "Logger.h"
#include "NetTryEvents.h"
#include "StringUtil.h"
#include "config/CConfigFile.h"
#include "events/EventRecord.h"
#include "http/HttpPost.h"
#include "runtime/CGameCilentRuntime.h"
#include "statics/StartupStatics.h"

namespace {

const char kFormType[] = "application/x-www-form-urlencoded";
// The limit, in seconds, that HttpPost gets for the configuration request.
constexpr int kRequestTimeoutSeconds = 10;

// Lets the logs and events carry only the sizes of cipher and plain text, never the text itself.
// For example, 32 gives "32 bytes".
std::string LengthText(size_t length)
{
    return std::to_string(length) + " bytes";
}

// A member as text: strings as they are, numbers as their decimal text; false for
// anything else, so that an entry of the wrong shape is skipped rather than guessed.
bool ReadText(const Json::Value& object, const char* key, const std::string& fallback, std::string& out)
{
    const Json::Value& value = object[key];
    if (value.isNull()) {
        out = fallback;
        return true;
    }
    if (value.isString()) {
        out = value.asString();
        return true;
    }
    // Integers in either range are written in decimal, so port 8080 gives "8080". A number with a
    // fraction, a boolean, an array or an object falls through to false.
    if (value.isInt64() || value.isUInt64()) {
        out = value.isInt64() ? std::to_string(value.asInt64()) : std::to_string(value.asUInt64());
        return true;
    }
    return false;
}

bool ReadInt(const Json::Value& object, const char* key, int fallback, int& out)
{
    // A missing or null member takes the fallback. Any value that isInt rejects, such as text, a
    // fraction or a number out of int range, returns false. For example, "protocol": "2" given as
    // a string is rejected.
    const Json::Value& value = object[key];
    if (value.isNull()) {
        out = fallback;
        return true;
    }
    if (!value.isInt()) return false;
    out = value.asInt();
    return true;
}

// The leading decimal number of text (leading blanks skipped) is above 0.
bool LeadingNumberPositive(const std::string& text)
{
    // Only the digits right after the leading blanks are looked at, and any non-zero digit among
    // them makes the result true. For example, " 0080x" is true, while "0", "" and "-5" are false.
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    bool positive = false;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i)
        if (text[i] != '0') positive = true;
    return positive;
}

// Parses text with the library's default reader settings; errors gets the parser's text.
bool ParseJson(const std::string& text, Json::Value& root, std::string& errors)
{
    Json::CharReaderBuilder builder;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    try {
        // An exception from the reader is caught and its text put in errors, so callers only ever
        // see false.
        return reader->parse(text.data(), text.data() + text.size(), &root, &errors);
    } catch (const std::exception& error) {
        errors = error.what();
        return false;
    }
}

} // namespace

void CNetTryHelp::ExecuteNetTryCfgThread(std::string url, std::string gameId)
{
    // The cloud configuration's answer may come after the close, which then has ended
    // its request: the request it asks for is not made any more.
    if (m_stop) {
        LOG_INFO("the network diagnosis configuration is not requested: the launcher is closing");
        return;
    }
    std::string data;
    // With status 200, data holds the fresh cipher text. With any other status, data may hold the
    // stored cipher text instead. A status of 0 leaves data empty.
    const int status = RequestNetTryData(data, url, gameId);
    if (m_stop) return;
    std::string plain;
    if (status == 200) {
        plain = AesEcbDecrypt(data);
        // A fresh reply that cannot be deciphered ends the step here with an event and leaves the
        // probe list as it was.
        if (plain.empty()) {
            LOG_INFO_W(L"解密密文失败：" + Utf8ToWString(LengthText(data.size())));
            PostNetTryEvent(L"probe_network.decode_base64.error", kNetTryEventPage,
                            MapToJsonString({{"ciphertext_length", std::to_string(data.size())}}));
            return;
        }
    } else if (!data.empty()) {
        // The stored fallback is deciphered without an event of its own. If that fails, or nothing
        // was stored, the empty text goes on to ParserNettryData.
        plain = AesEcbDecrypt(data);
    }
    Json::Value configs;
    bool switchOn = false;
    // A parse failure returns before the probe list is touched.
    if (!ParserNettryData(plain, configs, switchOn)) return;
    if (status == 200) {
        // Only a reply that deciphered and parsed replaces the stored list, so a bad one
        // leaves the fallback of a run without an answer as it was. Kept as the service
        // sent it, enciphered: it is read back through the same key.
        CGameCilentRuntime::GetInstance()->SetNetTryData(data);
        CConfigFile store;
        store.SetNetTryData(data);
    }
    // Entries are matched against LAUNCHER_GAME_ID_TEXT. The gameId argument only went into the
    // request body.
    SetupNetTryConfig(LAUNCHER_GAME_ID_TEXT, configs);
    PostNetTryEvent(L"probe_network.setup_cfg.end", kNetTryEventPage,
                    MapToJsonString({{"work_count", std::to_string(GetTargets().size())}}));
    // When the runtime's switch is 1, the diagnosis runs on this same configuration thread and
    // takes the callbacks registered so far. ExecuteNetTryCfg's whenDone therefore also waits for
    // that run.
    if (CGameCilentRuntime::GetInstance()->m_slentSwitch == 1) {
        LOG_INFO_W(L"进行静默拨测");
        PostNetTryEvent(L"probe_network.silent_nettry.begin", kNetTryEventPage, "");
        Run(true);
    }
}

int CNetTryHelp::RequestNetTryData(std::string& data, const std::string& url, const std::string& gameId)
{
    // gameId is appended without encoding, and the header helper is given the body's length.
    const std::string body = "gameId=" + gameId;
    HttpResponse reply =
        HttpPost(url, kFormType, body, MakeFormPostHeadersWithUdid(static_cast<int>(body.size()), "", ""),
                 kRequestTimeoutSeconds, &m_stop);
    // A request that the close ended has no answer to fall back from.
    if (m_stop) return reply.code;
    if (reply.code == 200) {
        PostNetTryEvent(L"probe_network.success.api", kNetTryEventPage,
                        MapToJsonString({{"res_body_length", std::to_string(reply.body.size())}}));
        Json::Value root;
        std::string errors;
        if (!ParseJson(reply.body, root, errors)) {
            LOG_INFO_W(L"获取网络拨测开关后解析body失败：" + Utf8ToWString(errors));
            return 0;
        }
        // find takes begin and end pointers, so "code" + 4 marks the end of the four letters. A
        // root that is not an object gives null pointers and goes to the error path.
        const Json::Value* code = root.isObject() ? root.find("code", "code" + 4) : nullptr;
        const Json::Value* cipher = root.isObject() ? root.find("data", "data" + 4) : nullptr;
        // Success needs an int code of 0 and a data member that is absent, null or a string. For
        // example, {"code":0} gives 200 with empty data, while {"code":"0"}, or data given as an
        // object, gives 0.
        if (code && code->isInt() && code->asInt() == 0 && (!cipher || cipher->isString() || cipher->isNull())) {
            data = cipher && cipher->isString() ? cipher->asString() : std::string();
            LOG_INFO_W(L"获取网络拨测开关后解析body为：" + Utf8ToWString(LengthText(data.size())));
            PostNetTryEvent(L"probe_network.success.parser", kNetTryEventPage,
                            MapToJsonString({{"code", "0"}, {"aes_data_length", std::to_string(data.size())}}));
            return 200;
        }
        PostNetTryEvent(L"probe_network.error_rescode.notzero", kNetTryEventPage, "");
        LOG_INFO_W(L"获取网络拨测开关后解析body中CODE不存在或不为0");
        return 0;
    }
    // Any status other than 200, including a transfer error, falls back to the stored cipher text.
    // That status is returned, so the caller does not store the fallback again.
    data = CGameCilentRuntime::GetInstance()->GetNetTryData();
    LOG_INFO_W(L"采用读取配置的情况获取的配置明文为：" + Utf8ToWString(LengthText(data.size())));
    PostNetTryEvent(L"probe_network.readcfg.api", kNetTryEventPage, "");
    return reply.code;
}

std::string CNetTryHelp::AesEcbDecrypt(const std::string& cipherBase64)
{
    const std::string cipher = Base64Decode(cipherBase64);
    // An empty decode result, whether from bad Base64 or from empty input, counts as failure.
    if (cipher.empty()) {
        LOG_INFO_W(L"对AES密文BASE64解码失败：" + Utf8ToWString(LengthText(cipherBase64.size())));
        return "";
    }
    // The key is derived on every call and lives only on this stack.
    const std::string passPhrase = GetNetTryPassPhrase();
    if (passPhrase.empty()) {
        // Without the shared setting there is no key the service could have used.
        LOG_INFO_W(L"AES初始化失败");
        return "";
    }
    unsigned char digest[SHA_DIGEST_LENGTH] = {};
    // AES-128 reads only the first 16 of the 20 SHA-1 bytes, so the key is the leading 16 bytes of
    // the pass phrase's digest.
    SHA1(reinterpret_cast<const unsigned char*>(passPhrase.data()), passPhrase.size(), digest);
    std::unique_ptr<EVP_CIPHER_CTX, void (*)(EVP_CIPHER_CTX*)> context(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    // OpenSSL's own padding is turned off, and the padding is checked by hand below. The digest is
    // wiped whether keying worked or not.
    const bool keyed = context && EVP_DecryptInit_ex(context.get(), EVP_aes_128_ecb(), nullptr, digest, nullptr) == 1 &&
                       EVP_CIPHER_CTX_set_padding(context.get(), 0) == 1;
    OPENSSL_cleanse(digest, sizeof(digest));
    if (!keyed) {
        LOG_INFO_W(L"AES初始化失败");
        return "";
    }
    // ECB works on whole 16-byte blocks, so, for example, 40 bytes of cipher text are refused.
    if (cipher.size() % 16 != 0) {
        LOG_INFO_W(L"解码密文长度并非分组的整数倍");
        return "";
    }
    std::string plain(cipher.size(), '\0');
    int written = 0;
    int last = 0;
    if (EVP_DecryptUpdate(context.get(), reinterpret_cast<unsigned char*>(&plain[0]), &written,
                          reinterpret_cast<const unsigned char*>(cipher.data()),
                          static_cast<int>(cipher.size())) != 1 ||
        EVP_DecryptFinal_ex(context.get(), reinterpret_cast<unsigned char*>(&plain[0]) + written, &last) != 1) {
        LOG_INFO_W(L"AES初始化失败");
        return "";
    }
    // A last byte from 1 to 16 is taken as padding, and every padding byte must equal it: a text
    // ending 03 03 03 loses three bytes. plain holds at least 16 bytes here, so the loop start
    // cannot underflow. Any other last byte leaves the text whole.
    const unsigned pad = static_cast<unsigned char>(plain.back());
    if (pad >= 1 && pad <= 16) {
        for (size_t i = plain.size() - pad; i < plain.size(); ++i) {
            if (static_cast<unsigned char>(plain[i]) != pad) {
                LOG_INFO_W(L"填充格式不正确，可能意味着密钥错误或数据损坏");
                return "";
            }
        }
        plain.resize(plain.size() - pad);
    }
    return plain;
}

bool CNetTryHelp::ParserNettryData(const std::string& text, Json::Value& configs, bool& switchOn)
{
    Json::Value root;
    std::string errors;
    if (!ParseJson(text, root, errors)) {
        PostNetTryEvent(L"probe_network.parser_decoded_json.error", kNetTryEventPage,
                        MapToJsonString({{"error", errors}}));
        LOG_INFO_W(L"解密密文之后，解析json失败：" + Utf8ToWString(errors));
        return false;
    }
    // A root that is not an object, or one without configs, gives null configs, which
    // SetupNetTryConfig turns into an empty list.
    configs = root.isObject() ? root["configs"] : Json::Value();
    const Json::Value* checkInfo = root.isObject() ? root.find("checkInfo", "checkInfo" + 9) : nullptr;
    const Json::Value* status =
        checkInfo && checkInfo->isObject() ? checkInfo->find("switchStatus", "switchStatus" + 12) : nullptr;
    std::string statusText;
    if (status && ReadText(*checkInfo, "switchStatus", "", statusText)) {
        switchOn = statusText == "1";
    } else {
        LOG_INFO_W(L"网络拨测配置中不存在字段 checkInfo.switchStatus");
        switchOn = false;
    }
    return true;
}

void CNetTryHelp::SetupNetTryConfig(const std::string& gameId, const Json::Value& configs)
{
    std::vector<FNetTryTarget> targets;
    if (configs.isArray()) {
        for (const Json::Value& entry : configs) {
            if (!entry.isObject()) continue;
            std::string entryGame, host, port;
            int gameSwitch = 1;
            FNetTryTarget target;
            // An entry is kept only when its gameId, as text or as a number, equals gameId and its
            // gameSwitch, which defaults to 1, is exactly 1. Entries of the wrong shape are
            // skipped without a log.
            if (!ReadText(entry, "gameId", "", entryGame) || !ReadInt(entry, "gameSwitch", 1, gameSwitch)) continue;
            if (entryGame != gameId || gameSwitch != 1) continue;
            if (!ReadText(entry, "host", "", host) || host.empty()) {
                LOG_INFO_W(L"网络拨测配置解析Host失败");
                continue;
            }
            // A missing protocol becomes 0, which is outside the header's list of probe kinds.
            if (!ReadText(entry, "port", "0", port) || !ReadInt(entry, "protocol", 0, target.protocol)) continue;
            // The port is appended only when its leading number is above 0. For example, host h
            // with port "443" gives "h:443", while a port of 0, or none, gives "h".
            target.address = LeadingNumberPositive(port) ? host + ":" + port : host;
            targets.push_back(std::move(target));
        }
    }
    // The list is replaced whole even when nothing matched, so configs with no matching entries
    // clear the targets.
    SetTargets(std::move(targets));
}
