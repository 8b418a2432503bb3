// The diagnosis configuration as the configuration thread takes it: the service's Base64
// text, the AES-128-ECB cipher under the key derived from the pass phrase, the JSON it
// holds and the filter that makes probe targets of it. Any text reads without an
// exception escaping; a plain text enciphered as the service does comes back as itself;
// and the filter keeps only entries of this game that name a host.
#include "FuzzTarget.h"

#include "CNetTryHelp.h"
#include "CProgramSettings.h"
#include "NetTryEvents.h"
#include "statics/StartupStatics.h"

#include <json/json.h>
#include <openssl/evp.h>
#include <openssl/sha.h>

#include <memory>
#include <string>

namespace {

const char kPassPhrase[] = "fuzz-pass-phrase";
const char kGameId[] = "19503";

void Prepare()
{
    static const bool done = [] {
        CProgramSettings::Instance().Set(kNetTryPassPhraseSetting, kPassPhrase);
        // Events go nowhere: the target reaches no event service.
        SetNetTryEventSink([](std::wstring, std::wstring, std::string) {});
        return true;
    }();
    (void)done;
}

// plain enciphered as the service does (AES-128-ECB, PKCS#7, key = the first 16 bytes of
// the pass phrase's SHA-1), as one line of Base64.
std::string Encipher(const std::string& plain)
{
    unsigned char digest[SHA_DIGEST_LENGTH] = {};
    SHA1(reinterpret_cast<const unsigned char*>(kPassPhrase), sizeof(kPassPhrase) - 1, digest);
    std::unique_ptr<EVP_CIPHER_CTX, void (*)(EVP_CIPHER_CTX*)> context(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    std::string cipher(plain.size() + 16, '\0');
    int written = 0, last = 0;
    FUZZ_CHECK(EVP_EncryptInit_ex(context.get(), EVP_aes_128_ecb(), nullptr, digest, nullptr) == 1);
    FUZZ_CHECK(EVP_EncryptUpdate(context.get(), reinterpret_cast<unsigned char*>(&cipher[0]), &written,
                                 reinterpret_cast<const unsigned char*>(plain.data()),
                                 static_cast<int>(plain.size())) == 1);
    FUZZ_CHECK(EVP_EncryptFinal_ex(context.get(), reinterpret_cast<unsigned char*>(&cipher[0]) + written, &last) == 1);
    cipher.resize(static_cast<size_t>(written + last));
    std::string base64(4 * ((cipher.size() + 2) / 3) + 1, '\0');
    const int length =
        EVP_EncodeBlock(reinterpret_cast<unsigned char*>(&base64[0]),
                        reinterpret_cast<const unsigned char*>(cipher.data()), static_cast<int>(cipher.size()));
    base64.resize(static_cast<size_t>(length));
    return base64;
}

} // namespace

LAUNCHER_FUZZ_TARGET(NetTryConfig)
{
    Prepare();
    if (size == 0) return;
    CNetTryHelp* help = CNetTryHelp::GetInstance();
    const std::string rest = FuzzText(data + 1, size - 1);
    try {
        std::string plain;
        if (data[0] & 1) {
            // The input is the plain configuration: enciphered as the service does, it comes back as itself.
            plain = help->AesEcbDecrypt(Encipher(rest));
            FUZZ_CHECK(plain == rest);
        } else {
            // The input is the service's Base64 text itself.
            plain = help->AesEcbDecrypt(rest);
        }
        Json::Value configs;
        bool switchOn = false;
        if (!help->ParserNettryData(plain, configs, switchOn)) return;
        help->SetupNetTryConfig(kGameId, configs);
        const std::vector<FNetTryTarget> targets = help->GetTargets();
        FUZZ_CHECK(targets.size() <= (configs.isArray() ? configs.size() : 0u));
        for (const FNetTryTarget& target : targets) FUZZ_CHECK(!target.address.empty());
    } catch (...) {
        FUZZ_CHECK(!"the diagnosis configuration let an exception escape");
    }
}
