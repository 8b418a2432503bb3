/*
 * Tests the program's global allocation rule. A failing throwing allocation raises CNewException,
 * which the tests expect handlers for std::bad_alloc and std::exception to catch, with the message
 * "CNewException: out of memory". The same must hold inside container growth and inside a thread
 * body. The nothrow forms must return null. Every successful form, including over-aligned, array
 * and zero-size requests, must give usable memory that the matching delete frees. g_hugeSize makes
 * each request fail.
 */
#include <gtest/gtest.h>
#include <cstdint>
#include <exception>
#include <limits>
#include <new>
#include <string>
#include <thread>
#include <vector>
#include "NewException.h"

// This program makes allocations fail on purpose: the sanitizers' allocator
// must answer those with null, as the C runtime heap does, instead of stopping.
extern "C" __attribute__((visibility("default"), used)) const char* __asan_default_options()
{
    return "allocator_may_return_null=1";
}

namespace {

// Far more than any heap can give; volatile so that no call is folded away.
volatile std::size_t g_hugeSize = std::numeric_limits<std::size_t>::max() / 4;

// Each allocation's result goes straight to the matching delete, so a request that unexpectedly
// succeeds does not leak.
TEST(AllocationRule, FailedNewThrowsCNewExceptionThatStandardHandlersCatch)
{
    bool caughtAsNewException = false;
    try {
        ::operator delete(::operator new(g_hugeSize));
    } catch (const CNewException&) {
        caughtAsNewException = true;
    }
    EXPECT_TRUE(caughtAsNewException);

    // The array form is caught only as std::bad_alloc, so it fails unless the thrown type is, or
    // derives from, bad_alloc.
    bool caughtAsBadAlloc = false;
    try {
        ::operator delete[](::operator new[](g_hugeSize));
    } catch (const std::bad_alloc&) {
        caughtAsBadAlloc = true;
    }
    EXPECT_TRUE(caughtAsBadAlloc);

    // The aligned form is read through std::exception, so what() must give exactly this text.
    std::string what;
    try {
        ::operator delete(::operator new(g_hugeSize, std::align_val_t(64)), std::align_val_t(64));
    } catch (const std::exception& e) {
        what = e.what();
    }
    EXPECT_EQ(what, "CNewException: out of memory");
}

TEST(AllocationRule, ContainersReportTheFailureAsCNewException)
{
    // max_size() is the largest count each container accepts, so the request gets past its length
    // check and the throw has to come from the failed allocation.
    std::vector<char> v;
    EXPECT_THROW(v.resize(v.max_size()), CNewException);
    std::string s;
    EXPECT_THROW(s.reserve(s.max_size()), CNewException);
}

TEST(AllocationRule, HandlerForStdExceptionAroundAThreadBodyCatchesIt)
{
    std::string caught;
    // The handler sits inside the thread body, because an exception escaping a std::thread
    // function calls std::terminate. caught is read only after join.
    std::thread worker([&caught] {
        try {
            std::vector<uint64_t> huge;
            huge.reserve(huge.max_size());
        } catch (std::exception& e) {
            caught = e.what();
        }
    });
    worker.join();
    EXPECT_EQ(caught, "CNewException: out of memory");
}

TEST(AllocationRule, NothrowFormsAnswerNull)
{
    // Plain and array forms, each with default and 128-byte alignment.
    EXPECT_EQ(::operator new(g_hugeSize, std::nothrow), nullptr);
    EXPECT_EQ(::operator new[](g_hugeSize, std::nothrow), nullptr);
    EXPECT_EQ(::operator new(g_hugeSize, std::align_val_t(128), std::nothrow), nullptr);
    EXPECT_EQ(::operator new[](g_hugeSize, std::align_val_t(128), std::nothrow), nullptr);
}

// alignas(256) is larger than the default new alignment, so new and delete of this type use the
// std::align_val_t overloads.
struct alignas(256) CWideAligned {
    unsigned char bytes[256];
};

TEST(AllocationRule, EveryFormGivesUsableMemoryBackToTheSameHeap)
{
    auto* one = new CWideAligned;
    EXPECT_EQ(reinterpret_cast<uintptr_t>(one) % 256, 0u);
    delete one;
    auto* many = new CWideAligned[3];
    EXPECT_EQ(reinterpret_cast<uintptr_t>(many) % 256, 0u);
    delete[] many;
    auto* quiet = new (std::nothrow) CWideAligned;
    ASSERT_NE(quiet, nullptr);
    delete quiet;
    int* plain = new int[100]();
    plain[99] = 1;
    delete[] plain;
    // A zero-byte request still returns a distinct non-null pointer, which is released by the
    // sized delete with size 0.
    void* zero = ::operator new(0);
    EXPECT_NE(zero, nullptr);
    ::operator delete(zero, std::size_t(0));
}

} // namespace
