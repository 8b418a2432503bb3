/*
 * Tests the crash-report pieces that run before a crash and inside the exception filter.
 * CCrashReportPlan derives the dump folder, file name prefix, storage key prefix and uploader path
 * from a CCrashIdentity. CCrashCipher must give the same hex text as CAes under the same key.
 * PrepareCrashReport must run before CrashExceptionFilter and GetCrashUploaderCommandLine, because
 * both read what it stored; the filter then writes the dump, its .event file and the uploader's
 * enciphered command line, with names fixed by CFixedClock. Identity builds the common input, and
 * Encipher produces the cipher text every expectation is compared against.
 */
#include "CAes.h"
#include "StringUtil.h"
#include "crash/CCrashCipher.h"
#include "crash/CCrashReportPlan.h"
#include "crash/CrashHandler.h"
#include "../../platform/MinidumpReader.h"
#include <FixedClock.h>
#include <Sandbox.h>
#include <gtest/gtest.h>
#include <cstring>
#include <filesystem>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Sixteen characters; the small-buffer test shows that a key of 15 or 17 characters, or one with a
// control byte, leaves CCrashCipher with no key.
const char kCipherKey[] = "0123456789abcdef";
// Thirty-two hex digits, embedded unchanged in the name prefix between the MAC address and the
// timestamp.
const char kGuid[] = "FEDCBA9876543210FEDCBA9876543210";

// mac defaults to a 12-digit address; passing an empty one makes two hyphens meet in the name
// prefix.
CCrashIdentity Identity(const std::wstring& moduleDir, const std::wstring& mac = L"0A1B2C3D4E5F")
{
    CCrashIdentity identity;
    identity.moduleDir = moduleDir;
    identity.version = L"1.0.3.12";
    identity.macAddress = mac;
    identity.guid = kGuid;
    identity.aesKey = kCipherKey;
    return identity;
}

// Expected cipher text comes from CAes under the same key, so any difference in CCrashCipher's
// padding or hex output shows up as a mismatch.
std::string Encipher(const std::string& plain)
{
    CAes aes{std::string(kCipherKey)};
    std::string out;
    aes.Encrypt(out, plain);
    return out;
}

} // namespace

TEST(CCrashReportPlanTest, PrefixHoldsFolderCodeVersionMacAndGuid)
{
    // The module folder is given with its trailing backslash, and the expected paths below append
    // directly to it.
    CCrashReportPlan plan(Identity(L"C:\\Games\\Launcher\\"));
    EXPECT_EQ(L"C:\\Games\\Launcher\\LauncherLog\\dump", plan.dumpFolder);
    EXPECT_EQ(L"C:\\Games\\Launcher\\LauncherLog\\dump\\QARTEX-v1.0.3.12-0A1B2C3D4E5F-"
              L"FEDCBA9876543210FEDCBA9876543210-",
              plan.namePrefix);
    // The key prefix does not depend on the identity; the date and version are added after it when
    // the dump is named.
    EXPECT_EQ("tool/orvane/pclauncher_dmp/Sandmere/32/", plan.keyPrefix);
    EXPECT_EQ(L"C:\\Games\\Launcher\\Wrenlow32.exe", plan.uploaderPath);
    // The storage type is held already enciphered, not as the plain text.
    EXPECT_EQ(Encipher("2"), plan.storageType);
    // Without an Ethernet adapter two hyphens meet.
    CCrashReportPlan noMac(Identity(L"C:\\L\\", L""));
    EXPECT_EQ(L"C:\\L\\LauncherLog\\dump\\QARTEX-v1.0.3.12--FEDCBA9876543210FEDCBA9876543210-", noMac.namePrefix);
}

TEST(CCrashCipherTest, MatchesTheAesHexCipherForEveryPadLength)
{
    CCrashCipher cipher{std::string(kCipherKey)};
    ASSERT_TRUE(cipher.HasKey());
    std::string plain;
    // Lengths 0 to 40 cross the 16-byte block boundaries at 16 and 32, so every remainder modulo
    // 16 is compared at least twice.
    for (int length = 0; length <= 40; ++length) {
        char hex[256];
        ASSERT_TRUE(cipher.EncryptHex(plain.data(), plain.size(), hex, sizeof(hex)));
        EXPECT_EQ(Encipher(plain), hex) << "length " << length;
        // The letter cycles a to z, so at length 26 it wraps back to 'a'.
        plain += static_cast<char>('a' + length % 26);
    }
    // A two-byte UTF-8 sequence must be enciphered as raw bytes, with no conversion of the text.
    const std::string utf8 = "C:\\Spiele\\\xC3\xA4\\x.dmp";
    char hex[256];
    ASSERT_TRUE(cipher.EncryptHex(utf8.data(), utf8.size(), hex, sizeof(hex)));
    EXPECT_EQ(Encipher(utf8), hex);
}

TEST(CCrashCipherTest, RefusesSmallBuffersAndGivesNothingWithoutKey)
{
    CCrashCipher cipher{std::string(kCipherKey)};
    char hex[33];
    // One byte pads to a single 16-byte block, which is 32 hex digits; with the terminator that
    // fills all 33 bytes exactly.
    EXPECT_TRUE(cipher.EncryptHex("2", 1, hex, sizeof(hex)));
    EXPECT_EQ(32u, std::strlen(hex));
    // A full 16-byte input gets a further block of padding, so its hex needs more than 33 bytes
    // and the call refuses.
    EXPECT_FALSE(cipher.EncryptHex("0123456789abcdef", 16, hex, sizeof(hex)));
    const std::vector<std::string> badKeys = {"short", "0123456789abcde\x01", "0123456789abcdef0"};
    for (const std::string& key : badKeys) {
        CCrashCipher none(key);
        EXPECT_FALSE(none.HasKey());
        // Without a key EncryptHex still succeeds but writes an empty string, so callers get blank
        // text rather than a failure.
        EXPECT_TRUE(none.EncryptHex("2", 1, hex, sizeof(hex)));
        EXPECT_STREQ("", hex);
    }
}

class CrashHandlerPathTest : public ::testing::TestWithParam<int> {};

TEST_P(CrashHandlerPathTest, DumpPathOfUpTo259CharactersIsWrittenLongerIsRefused)
{
    CSandbox box;
    CClockGuard guard;
    CFixedClock::Install(2024, 3, 7, 9, 15, 2, 0);
    // The dump name is the plan's prefix followed by the fixed clock's date and time and then the
    // process and thread ids, so its length is known before the filter runs.
    const std::wstring tail = L"LauncherLog\\dump\\QARTEX-v1.0.3.12-0A1B2C3D4E5F-" + Utf8ToWString(kGuid) +
                              L"-20240307-091502-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                              std::to_wstring(GetCurrentThreadId()) + L".dmp";
    const int length = GetParam();
    // C:\ + a folder + \ + tail
    const std::wstring folder(static_cast<size_t>(length) - tail.size() - 4, L'a');
    const std::wstring moduleDir = L"C:\\" + folder + L"\\";
    ASSERT_EQ(static_cast<size_t>(length), moduleDir.size() + tail.size());
    fs::create_directories(box.LinuxPath(moduleDir));
    ASSERT_TRUE(PrepareCrashReport(Identity(moduleDir)));

    // A real captured context together with an access-violation record gives the filter what a
    // crash would pass it.
    CONTEXT context;
    RtlCaptureContext(&context);
    EXCEPTION_RECORD record = {};
    record.ExceptionCode = EXCEPTION_ACCESS_VIOLATION;
    EXCEPTION_POINTERS pointers = {&record, &context};
    // The filter returns EXCEPTION_EXECUTE_HANDLER for every length, whether or not the dump was
    // written.
    EXPECT_EQ(EXCEPTION_EXECUTE_HANDLER, CrashExceptionFilter(&pointers));
    const std::wstring dump = moduleDir + tail;
    // 259 is the longest path that is written; from 260 on, not even LauncherLog is created, so
    // the length is checked before any folder is made.
    if (length <= 259) {
        EXPECT_TRUE(box.Exists(dump));
        EXPECT_TRUE(box.Exists(dump + L".event"));
        const CMinidump parsed = CMinidumpReader::ReadFile(box.LinuxPath(dump));
        // The minidump names the current thread as the faulting one.
        EXPECT_EQ(GetCurrentThreadId(), parsed.exceptionThread);
    } else {
        EXPECT_FALSE(box.Exists(moduleDir + L"LauncherLog"));
    }
}

TEST(CrashHandlerTest, UploaderCommandLineHasItsExactForm)
{
    CSandbox box;
    CClockGuard guard;
    CFixedClock::Install(2024, 3, 7, 9, 15, 2, 0);
    fs::create_directories(box.LinuxPath(L"C:\\L\\"));
    ASSERT_TRUE(PrepareCrashReport(Identity(L"C:\\L\\")));
    // Before any crash, the command line is empty.
    EXPECT_STREQ(L"", GetCrashUploaderCommandLine());
    // A null pointer argument still makes the filter write the dump and fill the command line.
    EXPECT_EQ(EXCEPTION_EXECUTE_HANDLER, CrashExceptionFilter(nullptr));
    const std::string name = std::string("QARTEX-v1.0.3.12-0A1B2C3D4E5F-") + kGuid + "-20240307-091502-" +
                             std::to_string(GetCurrentProcessId()) + "-" + std::to_string(GetCurrentThreadId()) +
                             ".dmp";
    const std::string path = "C:\\L\\LauncherLog\\dump\\" + name;
    EXPECT_TRUE(box.Exists(Utf8ToWString(path)));
    // The storage key puts the fixed clock's date and the version between the key prefix and the
    // file name.
    const std::string key = "tool/orvane/pclauncher_dmp/Sandmere/32/20240307/1.0.3.12/" + name;
    // Two blanks before --oss_key, one before --oss_type, as the uploader reads it.
    EXPECT_EQ(Utf8ToWString("--dump_path " + Encipher(path) + "  --oss_key " + Encipher(key) + " --oss_type " +
                            Encipher("2")),
              GetCrashUploaderCommandLine());
}

// Cases at and past the boundary; each is named after its value, for example 259Characters.
INSTANTIATE_TEST_SUITE_P(Lengths, CrashHandlerPathTest, ::testing::Values(259, 260, 300),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return std::to_string(info.param) + "Characters";
                         });
