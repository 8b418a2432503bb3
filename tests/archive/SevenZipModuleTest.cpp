/*
 * Checks how the 7-Zip library is found and loaded. The interface ids compiled here are compared
 * byte for byte with those the library at kSystemLibraryPath exports. LoadArchiveLibrary is tried
 * on a folder with no library, on a fake library that it must prefer, and on fakes that it must
 * refuse. The string helpers AllocString and FreeString give strings only while a library is
 * loaded.
 */
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <cstring>
#include "ArchiveTestSupport.h"
#include "SevenZipModule.h"

using namespace SevenZip;

namespace {

// Our interface ids against the ones the library itself exports.
TEST(SevenZipModule, InterfaceIdsMatchTheLibrary)
{
    // RTLD_LOCAL keeps the library's symbols out of the global scope, so dlsym here reaches only
    // the library's own exports.
    void* library = ::dlopen(kSystemLibraryPath, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << ::dlerror();
    const struct {
        const char* symbol;
        GUID ours;
    } cases[] = {
        {"IID_IUnknown", IID_IUnknown},
        {"IID_IProgress", IID_IProgress},
        {"IID_ISequentialInStream", IID_ISequentialInStream},
        {"IID_ISequentialOutStream", IID_ISequentialOutStream},
        {"IID_IInStream", IID_IInStream},
        {"IID_IOutStream", IID_IOutStream},
        {"IID_IStreamGetSize", IID_IStreamGetSize},
        {"IID_IStreamGetProps", IID_IStreamGetProps},
        {"IID_IStreamGetProps2", IID_IStreamGetProps2},
        {"IID_ICryptoGetTextPassword", IID_ICryptoGetTextPassword},
        {"IID_ICryptoGetTextPassword2", IID_ICryptoGetTextPassword2},
        {"IID_IArchiveOpenCallback", IID_IArchiveOpenCallback},
        {"IID_IArchiveExtractCallback", IID_IArchiveExtractCallback},
        {"IID_IInArchive", IID_IInArchive},
        {"IID_IArchiveUpdateCallback", IID_IArchiveUpdateCallback},
        {"IID_IArchiveUpdateCallback2", IID_IArchiveUpdateCallback2},
        {"IID_IOutArchive", IID_IOutArchive},
    };
    for (const auto& c : cases) {
        const void* theirs = ::dlsym(library, c.symbol);
        ASSERT_NE(theirs, nullptr) << c.symbol;
        // Each id is compared as sizeof(GUID) raw bytes, so a difference in any field fails the
        // check.
        EXPECT_EQ(std::memcmp(theirs, &c.ours, sizeof(GUID)), 0) << c.symbol;
    }
    ::dlclose(library);
}

TEST(SevenZipModule, LoadsTheSystemLibraryWhenTheFolderHasNone)
{
    CTestFolder folder;
    // The folder is empty, so the load falls back to the system copy, which exports CreateObject.
    HMODULE module = LoadArchiveLibrary(folder.Win("7z.dll"));
    ASSERT_NE(module, nullptr);
    EXPECT_NE(GetArchiveLibraryProc(module, "CreateObject"), nullptr);

    // Strings come from the library in its BSTR form: a byte length before the text.
    BSTR text = AllocString(L"abc");
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(std::wstring(text), L"abc");
    // The 32-bit word before the text holds its length in bytes: three wide characters give 3 *
    // sizeof(wchar_t).
    EXPECT_EQ(reinterpret_cast<const uint32_t*>(text)[-1], 3 * sizeof(wchar_t));
    FreeString(text);

    EXPECT_TRUE(FreeArchiveLibrary(module));
    // Once the library is freed, AllocString returns null.
    EXPECT_EQ(AllocString(L"abc"), nullptr);
}

TEST(SevenZipModule, PrefersTheCopyInTheProgramFolder)
{
    // The fake in the given folder wins over the system copy. It lacks CreateObject but does
    // export GetModuleProp.
    HMODULE module = LoadArchiveLibrary(WinPath(std::string(FAKE7Z_DIR) + "/no_create_object/7z.dll"));
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(GetArchiveLibraryProc(module, "CreateObject"), nullptr);
    EXPECT_NE(GetArchiveLibraryProc(module, "GetModuleProp"), nullptr);
    EXPECT_TRUE(FreeArchiveLibrary(module));
}

TEST(SevenZipModule, RefusesLibrariesOfAnotherInterfaceLayout)
{
    const struct {
        const char* fake;
        const char* reason;
    } cases[] = {
        {"virtual_destructor", "virtual destructor"},
        {"no_module_prop", "no GetModuleProp"},
    };
    for (const auto& c : cases) {
        // Stderr is captured so the refusal message can be checked for each fake's reason.
        testing::internal::CaptureStderr();
        HMODULE module = LoadArchiveLibrary(WinPath(std::string(FAKE7Z_DIR) + "/" + c.fake + "/7z.dll"));
        const std::string message = testing::internal::GetCapturedStderr();
        EXPECT_EQ(module, nullptr) << c.fake;
        EXPECT_NE(message.find("is refused"), std::string::npos) << message;
        EXPECT_NE(message.find(c.reason), std::string::npos) << message;
    }
}

} // namespace
