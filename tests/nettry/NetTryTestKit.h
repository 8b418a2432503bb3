#pragma once
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

// The diagnosis's events as the tests see them (through the event seam), and the
// cipher of the configuration service made with OpenSSL alone.
struct FRecordedEvent {
    std::wstring id;
    std::wstring page;
    std::string params;
};

// Records every diagnosis event while it lives.
class CNetTryEventRecorder {
public:
    CNetTryEventRecorder();
    ~CNetTryEventRecorder();
    std::vector<FRecordedEvent> Events() const;
    std::vector<std::wstring> Ids() const;
    // The first event of that id; false when none came.
    bool Find(const std::wstring& id, FRecordedEvent* event) const;
    // Waits until an event of that id came; false on time-out.
    bool WaitFor(const std::wstring& id, int timeoutMs) const;

private:
    mutable std::mutex m_lock;
    mutable std::condition_variable m_changed;
    std::vector<FRecordedEvent> m_events;
};

// The machine the header tests make: its system UUID and UDID2, written into the firmware
// files and the registry of the sandbox by UseTestMachine (the kernel release too).
extern const char kUuid[];
extern const char kUdid2[];
void UseTestMachine(const std::string& sandboxRoot, const char* kernelRelease);
// Gives the system's firmware files and kernel release back.
void ForgetTestMachine();

// The pass phrase the tests set (37 ASCII characters).
extern const char kTestPassPhrase[];
// The AES-128 key of a pass phrase: the first 16 bytes of its SHA-1.
std::string NetTryKey(const std::string& passPhrase);
// AES-128-ECB of bytes (a multiple of 16) without padding.
std::string EcbEncryptRaw(const std::string& key, const std::string& bytes);
// AES-128-ECB with PKCS#7 padding, in Base64: what the service sends.
std::string ServiceCipher(const std::string& plain, const std::string& passPhrase = kTestPassPhrase);
std::string ToBase64(const std::string& bytes);
// text with every "Cost: \t<digits> ms" of a measured probe made "Cost: \t# ms".
std::string MaskCosts(const std::string& text);
