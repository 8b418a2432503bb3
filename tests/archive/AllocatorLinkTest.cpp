#include <dlfcn.h>
#include <gtest/gtest.h>

namespace {

void MarkerInTheProgram() {}

// The launcher's operator new must be the one every allocation in the process
// uses, the library's and the C++ runtime's included: the test program, which
// never names the allocator's file, carries it and exports it.
TEST(AllocationRuleLinked, ProcessWideOperatorNewIsTheProgramsOwn)
{
    void* found = ::dlsym(RTLD_DEFAULT, "_Znwm");
    ASSERT_NE(found, nullptr);
    Dl_info allocator{}, program{};
    ASSERT_NE(::dladdr(found, &allocator), 0);
    ASSERT_NE(::dladdr(reinterpret_cast<void*>(&MarkerInTheProgram), &program), 0);
    EXPECT_EQ(allocator.dli_fbase, program.dli_fbase) << allocator.dli_fname;
}

} // namespace
