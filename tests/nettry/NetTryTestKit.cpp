/*
 * Test helpers for the network-diagnosis tests: they give the Win32 layer a sandboxed machine
 * identity, record the events sent through the event sink, and build ciphertext the way the
 * configuration service does, using OpenSSL. UseTestMachine has to run before code that reads the
 * firmware files, the kernel release or UDID2, and ForgetTestMachine clears the firmware and
 * kernel settings afterwards. The recorder's sink lambda and its readers share one event list
 * guarded by a mutex, so a test thread can wait for an event that another thread records. A global
 * gtest environment also points the module path at a temporary program folder for the whole test
 * process.
 */
#include "NetTryTestKit.h"

#include <openssl/evp.h>
#include <openssl/sha.h>

#include <WinMachine.h>
#include <WinModule.h>
#include <WinPath.h>
#include <gtest/gtest.h>

#include <cstdlib>

#include <filesystem>
#include <fstream>
#include <regex>

#include "NetTryEvents.h"
#include "StringUtil.h"
#include "registry/CRegistry.h"

const char kUuid[] = "4C4C4544-0042-3510-8052-B3C04F4E3132";
const char kUdid2[] = "0123456789ABCDEF0123456789ABCDEF";

void UseTestMachine(const std::string& sandboxRoot, const char* kernelRelease)
{
    const std::string dmi = sandboxRoot + "/dmi";
    std::filesystem::create_directories(dmi);
    // The product_uuid file holds kUuid plus a newline. The machine-id path is only handed to
    // Win32SetFirmwareFiles and is not written here.
    std::ofstream(dmi + "/product_uuid") << kUuid << "\n";
    Win32SetFirmwareFiles(dmi, sandboxRoot + "/machine-id");
    Win32SetKernelRelease(kernelRelease);
    // UDID2 goes into the registry rather than a file, stored as wide text converted from the
    // UTF-8 constant.
    CRegistry().WriteString(L"SOFTWARE\\VEXAORVANE", L"UDID2", Utf8ToWString(kUdid2));
}

void ForgetTestMachine()
{
    // The UDID2 value that UseTestMachine wrote to the registry is not removed here.
    Win32SetKernelRelease("");
    Win32SetFirmwareFiles("", "");
}

const char kTestPassPhrase[] = "test-pass-phrase-0123456789-abcdefghi";

CNetTryEventRecorder::CNetTryEventRecorder()
{
    // Each event is appended under m_lock and then every waiter is woken so that WaitFor checks
    // the list again. The lambda captures this, so the recorder must outlive any call into the
    // sink.
    SetNetTryEventSink([this](std::wstring id, std::wstring page, std::string params) {
        std::lock_guard<std::mutex> hold(m_lock);
        m_events.push_back({id, page, params});
        m_changed.notify_all();
    });
}

CNetTryEventRecorder::~CNetTryEventRecorder()
{
    // Clears the sink before the members are destroyed, so a later event cannot be pushed into a
    // dead recorder.
    SetNetTryEventSink(nullptr);
}

std::vector<FRecordedEvent> CNetTryEventRecorder::Events() const
{
    std::lock_guard<std::mutex> hold(m_lock);
    // Returns a copy taken under the lock, so callers can iterate over it while new events keep
    // arriving.
    return m_events;
}

std::vector<std::wstring> CNetTryEventRecorder::Ids() const
{
    std::vector<std::wstring> ids;
    // Works on one snapshot from Events, so the ids keep their arrival order.
    for (const FRecordedEvent& event : Events()) ids.push_back(event.id);
    return ids;
}

bool CNetTryEventRecorder::Find(const std::wstring& id, FRecordedEvent* event) const
{
    // Scans a snapshot in arrival order and stops at the first match. event may be null when the
    // caller only needs to know whether the event came.
    for (const FRecordedEvent& e : Events()) {
        if (e.id == id) {
            if (event) *event = e;
            return true;
        }
    }
    return false;
}

bool CNetTryEventRecorder::WaitFor(const std::wstring& id, int timeoutMs) const
{
    std::unique_lock<std::mutex> hold(m_lock);
    // Because the predicate is checked before the first sleep, an event recorded before the call
    // returns true at once. A spurious wake-up only checks the list again. With timeoutMs 0, the
    // call just tests the current list.
    return m_changed.wait_for(hold, std::chrono::milliseconds(timeoutMs), [&] {
        for (const FRecordedEvent& e : m_events)
            if (e.id == id) return true;
        return false;
    });
}

std::string NetTryKey(const std::string& passPhrase)
{
    unsigned char digest[SHA_DIGEST_LENGTH];
    // The key is the raw digest bytes, not hex text, so it can contain zero bytes; the explicit
    // length of 16 keeps them.
    SHA1(reinterpret_cast<const unsigned char*>(passPhrase.data()), passPhrase.size(), digest);
    return std::string(reinterpret_cast<char*>(digest), 16);
}

namespace {

// ECB takes no IV, so nullptr is passed. The buffer is the input size plus 32, which covers the
// single 16-byte block that padding can add: 20 plain bytes give 32 cipher bytes. Without padding
// and with input a multiple of 16, Final writes nothing. out is cut to what Update and Final
// wrote.
std::string Encrypt(const std::string& key, const std::string& bytes, bool pad)
{
    EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
    EVP_EncryptInit_ex(context, EVP_aes_128_ecb(), nullptr, reinterpret_cast<const unsigned char*>(key.data()),
                       nullptr);
    EVP_CIPHER_CTX_set_padding(context, pad ? 1 : 0);
    std::string out(bytes.size() + 32, '\0');
    int written = 0, last = 0;
    EVP_EncryptUpdate(context, reinterpret_cast<unsigned char*>(&out[0]), &written,
                      reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
    EVP_EncryptFinal_ex(context, reinterpret_cast<unsigned char*>(&out[0]) + written, &last);
    EVP_CIPHER_CTX_free(context);
    out.resize(static_cast<size_t>(written + last));
    return out;
}

} // namespace

std::string EcbEncryptRaw(const std::string& key, const std::string& bytes)
{
    return Encrypt(key, bytes, false);
}

std::string ToBase64(const std::string& bytes)
{
    // EVP_EncodeBlock writes 4 characters for every 3 input bytes, rounded up, then a NUL. For 5
    // bytes that is 4*((5+2)/3) = 8 characters plus 1. The returned length does not count the NUL,
    // so the resize drops it.
    std::string text(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    const int length =
        EVP_EncodeBlock(reinterpret_cast<unsigned char*>(&text[0]),
                        reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
    text.resize(static_cast<size_t>(length));
    return text;
}

std::string ServiceCipher(const std::string& plain, const std::string& passPhrase)
{
    // Unlike EcbEncryptRaw, this pads, so plain text of any length is accepted.
    return ToBase64(Encrypt(NetTryKey(passPhrase), plain, true));
}

std::string MaskCosts(const std::string& text)
{
    // Probe costs change from run to run. Replacing the digits lets tests compare the report text
    // exactly. Only the form with a tab after "Cost:" and " ms" after the digits is matched.
    return std::regex_replace(text, std::regex("Cost: \t[0-9]+ ms"), "Cost: \t# ms");
}

namespace {

// The download probes keep their files in "NetTry" of the program folder: for the tests
// that is a folder of the test process's own, never the build tree.
class CProgramFolderEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        // mkdtemp replaces the XXXXXX in place, so it needs the writable string buffer. If it
        // fails, the module path is left alone and TearDown does nothing, because m_folder stays
        // empty.
        std::string pattern = (std::filesystem::temp_directory_path() / "nettry-program-XXXXXX").string();
        if (mkdtemp(&pattern[0]) == nullptr) return;
        m_folder = pattern;
        // The module is a "Launcher" file inside the temporary folder, which makes that folder the
        // program folder.
        Win32SetModulePath(Win32PathFromLinux(m_folder + "/Launcher"));
    }
    void TearDown() override
    {
        if (m_folder.empty()) return;
        std::error_code ec;
        // The error_code overload keeps a failed removal from throwing during teardown.
        std::filesystem::remove_all(m_folder, ec);
    }

private:
    std::string m_folder;
};

::testing::Environment* const kProgramFolder = ::testing::AddGlobalTestEnvironment(new CProgramFolderEnvironment);

} // namespace
