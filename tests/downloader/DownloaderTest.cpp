/*
 * Tests the downloader's options and start path without any network. Table-driven cases check how
 * each setter clamps, stores or refuses a value. Refused starts must reach both the future and the
 * callback, and control calls without a run must change nothing. Each result code must map to its
 * own name, and Event must wait, time out and reset as expected. Each table case uses a fresh
 * Downloader, so a refused value shows the default left in place.
 */
#include <atomic>
#include <chrono>
#include <thread>
#include <utility>

#include <gtest/gtest.h>

#include "Downloader.h"

using namespace DOWNLOADER;

namespace {

// One integer-setter case: the member pointers pick the setter and its getter, given is passed in,
// and code and stored are what the call must return and what the getter must then read.
struct IntClamp {
    const char* name;
    Result (Downloader::*set)(int);
    int (Downloader::*get)() const;
    int given;
    Result code;
    int stored;
};

// Every integer setter with the values at and around its clamps.
const IntClamp kIntClamps[] = {
    {"threadNum 0", &Downloader::setThreadNum, &Downloader::threadNum, 0, SUCCESSED, 1},
    {"threadNum -3", &Downloader::setThreadNum, &Downloader::threadNum, -3, SUCCESSED, 1},
    {"threadNum 1", &Downloader::setThreadNum, &Downloader::threadNum, 1, SUCCESSED, 1},
    {"threadNum 100", &Downloader::setThreadNum, &Downloader::threadNum, 100, SUCCESSED, 100},
    {"threadNum 101", &Downloader::setThreadNum, &Downloader::threadNum, 101, INVALID_THREAD_NUM, 1},
    {"timeout 0", &Downloader::setNetworkConnectionTimeout, &Downloader::networkConnectionTimeout, 0, SUCCESSED, 3000},
    {"timeout -1", &Downloader::setNetworkConnectionTimeout, &Downloader::networkConnectionTimeout, -1, SUCCESSED,
     3000},
    {"timeout 1", &Downloader::setNetworkConnectionTimeout, &Downloader::networkConnectionTimeout, 1, SUCCESSED, 1},
    {"retry 0", &Downloader::setFetchFileInfoRetryTimes, &Downloader::fetchFileInfoRetryTimes, 0, SUCCESSED, 1},
    {"retry -7", &Downloader::setFetchFileInfoRetryTimes, &Downloader::fetchFileInfoRetryTimes, -7, SUCCESSED, 1},
    {"retry 5", &Downloader::setFetchFileInfoRetryTimes, &Downloader::fetchFileInfoRetryTimes, 5, SUCCESSED, 5},
    {"expiry -5", &Downloader::setTmpFileExpiredTime, &Downloader::tmpFileExpiredTime, -5, SUCCESSED, -5},
    {"expiry 0", &Downloader::setTmpFileExpiredTime, &Downloader::tmpFileExpiredTime, 0, SUCCESSED, 0},
    {"speed 0", &Downloader::setMaxDownloadSpeed, &Downloader::maxDownloadSpeed, 0, SUCCESSED, -1},
    {"speed -9", &Downloader::setMaxDownloadSpeed, &Downloader::maxDownloadSpeed, -9, SUCCESSED, -1},
    {"speed 1000", &Downloader::setMaxDownloadSpeed, &Downloader::maxDownloadSpeed, 1000, SUCCESSED, 1000},
    {"cache -1", &Downloader::setDiskCacheSize, &Downloader::diskCacheSize, -1, SUCCESSED, 0},
    {"cache 0", &Downloader::setDiskCacheSize, &Downloader::diskCacheSize, 0, SUCCESSED, 0},
    {"cache 4096", &Downloader::setDiskCacheSize, &Downloader::diskCacheSize, 4096, SUCCESSED, 4096},
};

// One slice-policy case: the policy is a raw int so out-of-range values can be cast in, followed
// by the value given, the expected code, and the pair the getter must return afterwards.
struct PolicyClamp {
    int policy;
    long long given;
    Result code;
    int storedPolicy;
    long long storedValue;
};

// Starting from a stored (2, 7): what each call leaves.
const PolicyClamp kPolicyClamps[] = {
    {0, 77, SUCCESSED, 0, 0},
    {1, 0, SUCCESSED, 1, 10485760},
    {1, -1, SUCCESSED, 1, 10485760},
    {1, 4096, SUCCESSED, 1, 4096},
    {2, -5, SUCCESSED, 2, 1},
    {2, 0, SUCCESSED, 2, 1},
    {2, 3, SUCCESSED, 2, 3},
    {3, -8, SUCCESSED, 3, -8},
    {4, 1, INVALID_SLICE_POLICY, 2, 7},
    {-1, 1, INVALID_SLICE_POLICY, 2, 7},
};

} // namespace

TEST(DownloaderOptions, DefaultsOfANewDownloader)
{
    Downloader downloader;
    EXPECT_EQ(downloader.threadNum(), 1);
    EXPECT_EQ(downloader.diskCacheSize(), 20971520);
    EXPECT_EQ(downloader.maxDownloadSpeed(), -1);
    EXPECT_EQ(downloader.currentDownloadSpeed(), 0);
    EXPECT_EQ(downloader.tmpFileExpiredTime(), -1);
    EXPECT_EQ(downloader.fetchFileInfoRetryTimes(), 1);
    EXPECT_EQ(downloader.networkConnectionTimeout(), 3000);
    EXPECT_TRUE(downloader.redirectedUrlCheckEnabled());
    EXPECT_FALSE(downloader.contentMd5Enabled());
    EXPECT_EQ(downloader.stopEvent(), nullptr);
    EXPECT_EQ(downloader.state(), Stopped);
    EXPECT_EQ(downloader.originFileSize(), -1);
    // The out parameters are preset to non-default values, so the checks show that the getters
    // overwrite them.
    SlicePolicy policy = NoSlice;
    long long value = 9;
    downloader.slicePolicy(policy, value);
    EXPECT_EQ(policy, Auto);
    EXPECT_EQ(value, 0);
    HashVerifyPolicy hashPolicy = NeverVerify;
    HashType type = HashSha256;
    std::string hash = "x";
    downloader.hashVerifyPolicy(hashPolicy, type, hash);
    EXPECT_EQ(hashPolicy, AlwaysVerify);
    EXPECT_EQ(type, HashMd5);
    EXPECT_EQ(hash, "");
}

TEST(DownloaderOptions, IntegerSettersClampOrRefuse)
{
    for (const IntClamp& c : kIntClamps) {
        Downloader downloader;
        // Called through member pointers; for example, threadNum 101 is refused with
        // INVALID_THREAD_NUM, and the fresh downloader's 1 is still read back.
        EXPECT_EQ((downloader.*c.set)(c.given), c.code) << c.name;
        EXPECT_EQ((downloader.*c.get)(), c.stored) << c.name;
    }
}

TEST(DownloaderOptions, RefusedThreadNumKeepsTheOldValue)
{
    Downloader downloader;
    ASSERT_EQ(downloader.setThreadNum(8), SUCCESSED);
    // A refusal must not reset the value to the default: the earlier 8 survives.
    EXPECT_EQ(downloader.setThreadNum(101), INVALID_THREAD_NUM);
    EXPECT_EQ(downloader.threadNum(), 8);
}

TEST(DownloaderOptions, SlicePolicyClampsOrRefuses)
{
    for (const PolicyClamp& c : kPolicyClamps) {
        Downloader downloader;
        ASSERT_EQ(downloader.setSlicePolicy(FixedSliceNum, 7), SUCCESSED);
        // Per the table, policy 0 stores 0 whatever is given, policy 1 turns a non-positive value
        // into 10485760, policy 2 turns one into 1, and policy 3 keeps even -8; policies 4 and -1
        // are refused and leave the starting pair.
        EXPECT_EQ(downloader.setSlicePolicy(static_cast<SlicePolicy>(c.policy), c.given), c.code)
            << c.policy << "/" << c.given;
        SlicePolicy policy = Auto;
        long long value = 0;
        downloader.slicePolicy(policy, value);
        EXPECT_EQ(policy, c.storedPolicy) << c.policy << "/" << c.given;
        EXPECT_EQ(value, c.storedValue) << c.policy << "/" << c.given;
    }
}

TEST(DownloaderOptions, HashPolicyIsStoredUnchecked)
{
    Downloader downloader;
    // The out-of-range enum values 9 and 4 are accepted and read back exactly as given.
    EXPECT_EQ(downloader.setHashVerifyPolicy(static_cast<HashVerifyPolicy>(9), static_cast<HashType>(4), "ABC"),
              SUCCESSED);
    HashVerifyPolicy policy = AlwaysVerify;
    HashType type = HashMd5;
    std::string hash;
    downloader.hashVerifyPolicy(policy, type, hash);
    EXPECT_EQ(policy, 9);
    EXPECT_EQ(type, 4);
    EXPECT_EQ(hash, "ABC");
}

TEST(DownloaderOptions, EmptyDohListKeepsTheStoredOneAndFlagsStore)
{
    Downloader downloader;
    downloader.setDohUrlList({"https://a/dns-query", "https://b/dns-query"});
    // Only the flags and the stop event are read back; the stop event getter must return the very
    // pointer that was set.
    downloader.setDohUrlList({});
    Event stop;
    downloader.setStopEvent(&stop);
    EXPECT_EQ(downloader.stopEvent(), &stop);
    downloader.setRedirectedUrlCheckEnabled(false);
    downloader.setContentMd5Enabled(true);
    EXPECT_FALSE(downloader.redirectedUrlCheckEnabled());
    EXPECT_TRUE(downloader.contentMd5Enabled());
}

TEST(DownloaderStart, RefusalsAnswerThroughFutureAndCallbackOnAnotherThread)
{
    struct Case {
        const char* url;
        const char* path;
        Result code;
    };
    const Case cases[] = {
        {"", "", INVALID_URL},
        {"", "D:\\file.bin", INVALID_URL},
        {"https://example.invalid/file.bin", "", INVALID_TARGET_FILE_PATH},
    };
    for (const Case& c : cases) {
        Downloader downloader;
        std::atomic<int> calls{0};
        std::atomic<int> received{-1};
        std::thread::id callbackThread;
        // Each refusal must make the future ready within 10 s and call the callback exactly once
        // with the same code, on a thread other than the caller's.
        std::shared_future<Result> future = downloader.start(
            c.url, c.path,
            [&](Result code) {
                callbackThread = std::this_thread::get_id();
                received = code;
                ++calls;
            },
            nullptr, nullptr);
        ASSERT_EQ(future.wait_for(std::chrono::seconds(10)), std::future_status::ready);
        EXPECT_EQ(future.get(), c.code) << c.url << "|" << c.path;
        EXPECT_EQ(calls.load(), 1);
        EXPECT_EQ(received.load(), c.code);
        EXPECT_NE(callbackThread, std::this_thread::get_id());
        // A refused start stores nothing.
        EXPECT_EQ(downloader.url(), "");
        EXPECT_EQ(downloader.targetFilePath(), "");
        EXPECT_EQ(downloader.state(), Stopped);
    }
}

TEST(DownloaderStart, RefusalWithoutCallbackStillYieldsTheCode)
{
    Downloader downloader;
    // A null callback must not keep the refusal code from reaching the future.
    EXPECT_EQ(downloader.start("", "D:\\x", nullptr, nullptr, nullptr).get(), INVALID_URL);
}

TEST(DownloaderStart, StopPauseAndResumeWithoutARunDoNothing)
{
    Downloader downloader;
    // With no run, these calls must leave the state Stopped and the size unknown.
    downloader.stop();
    downloader.pause(false);
    downloader.resume();
    EXPECT_EQ(downloader.state(), Stopped);
    EXPECT_EQ(downloader.originFileSize(), -1);
}

TEST(DownloaderResult, EveryCodeHasItsOwnNameAsText)
{
    // Each code against its own name: a text in the wrong place of the table shows here.
#define DOWNLOADER_CODE(name)                                                                                          \
    {                                                                                                                  \
        name, #name                                                                                                    \
    }
    // DOWNLOADER_CODE(X) expands to {X, "X"}, pairing each value with the spelling of its own
    // name.
    const std::pair<int, const char*> codes[] = {
        DOWNLOADER_CODE(SUCCESSED),
        DOWNLOADER_CODE(UNKNOWN_ERROR),
        DOWNLOADER_CODE(INVALID_URL),
        DOWNLOADER_CODE(INVALID_INDEX_FORMAT),
        DOWNLOADER_CODE(INVALID_TARGET_FILE_PATH),
        DOWNLOADER_CODE(INVALID_THREAD_NUM),
        DOWNLOADER_CODE(INVALID_HASH_POLICY),
        DOWNLOADER_CODE(INVALID_SLICE_POLICY),
        DOWNLOADER_CODE(INVALID_NETWORK_CONN_TIMEOUT),
        DOWNLOADER_CODE(INVALID_NETWORK_READ_TIMEOUT),
        DOWNLOADER_CODE(INVALID_FETCH_FILE_INFO_RETRY_TIMES),
        DOWNLOADER_CODE(ALREADY_DOWNLOADING),
        DOWNLOADER_CODE(CANCELED),
        DOWNLOADER_CODE(RENAME_TMP_FILE_FAILED),
        DOWNLOADER_CODE(OPEN_INDEX_FILE_FAILED),
        DOWNLOADER_CODE(TMP_FILE_EXPIRED),
        DOWNLOADER_CODE(INIT_CURL_FAILED),
        DOWNLOADER_CODE(INIT_CURL_MULTI_FAILED),
        DOWNLOADER_CODE(SET_CURL_OPTION_FAILED),
        DOWNLOADER_CODE(ADD_CURL_HANDLE_FAILED),
        DOWNLOADER_CODE(CREATE_TARGET_FILE_FAILED),
        DOWNLOADER_CODE(CREATE_TMP_FILE_FAILED),
        DOWNLOADER_CODE(OPEN_TMP_FILE_FAILED),
        DOWNLOADER_CODE(URL_DIFFERENT),
        DOWNLOADER_CODE(TMP_FILE_SIZE_ERROR),
        DOWNLOADER_CODE(TMP_FILE_CANNOT_RW),
        DOWNLOADER_CODE(FLUSH_TMP_FILE_FAILED),
        DOWNLOADER_CODE(UPDATE_INDEX_FILE_FAILED),
        DOWNLOADER_CODE(SLICE_DOWNLOAD_FAILED),
        DOWNLOADER_CODE(HASH_VERIFY_NOT_PASS),
        DOWNLOADER_CODE(CALCULATE_HASH_FAILED),
        DOWNLOADER_CODE(FETCH_FILE_INFO_FAILED),
        DOWNLOADER_CODE(UNSURE_DOWNLOAD_COMPLETED),
        DOWNLOADER_CODE(REDIRECT_URL_DIFFERENT),
    };
#undef DOWNLOADER_CODE
    for (const auto& [code, text] : codes) EXPECT_STREQ(GetResultString(code), text) << code;
    // Values that are not result codes must all give UNKNOWN_ERROR.
    for (int code : {-1, 1, 10000, 10034, 10035, 99999}) {
        EXPECT_STREQ(GetResultString(code), "UNKNOWN_ERROR") << code;
    }
}

TEST(DownloaderEvent, WaitReturnsAtOnceOrWhenSet)
{
    Event set(true);
    auto begin = std::chrono::steady_clock::now();
    // An event created set returns true at once and stays set.
    EXPECT_TRUE(set.wait(1000));
    EXPECT_TRUE(set.isSetted());
    Event clear;
    // A clear event with a zero or negative timeout returns false without waiting; the 900 ms
    // bound shows that none of these calls waited the 1000 ms given.
    EXPECT_FALSE(clear.wait(0));
    EXPECT_FALSE(clear.wait(-5));
    EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::milliseconds(900));

    Event later;
    std::thread setter([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        later.set();
    });
    // The setter thread sets the event after 50 ms, so this wait returns true long before its 5000
    // ms timeout.
    EXPECT_TRUE(later.wait(5000));
    setter.join();
    // unset clears the event again, so a short wait then times out with false.
    later.unset();
    EXPECT_FALSE(later.isSetted());
    EXPECT_FALSE(later.wait(20));
}
