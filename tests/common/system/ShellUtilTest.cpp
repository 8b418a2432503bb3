/*
 * Checks that OpenUrl hands only well-formed http and https addresses to the browser, through a
 * hook that records each address instead of opening it. IsWebAddress must reject the same texts
 * that OpenUrl refuses.
 */
#include "system/ShellUtil.h"
#include <WinShellExecute.h>
#include <gtest/gtest.h>
#include <vector>

namespace {

class ShellUtilTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Records each address the shell would open, and reports success.
        Win32SetBrowserHook([this](const std::wstring& url) {
            m_opened.push_back(url);
            return true;
        });
    }
    // Clears the hook so the capture into this fixture cannot outlive it.
    void TearDown() override { Win32SetBrowserHook(nullptr); }
    std::vector<std::wstring> m_opened;
};

} // namespace

TEST_F(ShellUtilTest, OpensWebAddressesInTheBrowser)
{
    // The scheme is matched ignoring letter case, and the address is passed on unchanged,
    // including query and fragment.
    OpenUrl(L"https://sdk.example.test/agreement?lang=de#top");
    OpenUrl(L"HTTP://Example.test");
    EXPECT_EQ((std::vector<std::wstring>{L"https://sdk.example.test/agreement?lang=de#top", L"HTTP://Example.test"}),
              m_opened);
}

TEST_F(ShellUtilTest, HandsNothingElseToTheShell)
{
    // Refused texts: other schemes, a missing or empty host, a blank or line break inside the
    // address, a bare word, a local path, and a leading blank.
    for (const wchar_t* text : {L"", L"file:///etc/passwd", L"javascript:alert(1)", L"C:\\Windows\\calc.exe",
                                L"iexplore", L"ftp://example.test/x", L"mailto:a@b.test", L"http://", L"https:///path",
                                L"https://a b.test", L"https://a.test/\nx", L" https://a.test"}) {
        OpenUrl(text);
        EXPECT_FALSE(IsWebAddress(text)) << text;
    }
    // Not one of these texts reached the browser hook.
    EXPECT_TRUE(m_opened.empty());
}
