/*
 * Drives BrowseForFolder with answers queued in CUITestDriver and checks the shape of the returned
 * path and the request the picker received. A trailing backslash is dropped when no subfolder is
 * asked for; a subfolder is joined with a backslash before and after it; cancelling gives an empty
 * string.
 */
#include "FolderPicker.h"
#include <CUITestDriver.h>
#include <gtest/gtest.h>

namespace {

struct CPickCase {
    const wchar_t* picked; // the user's answer; "" cancels
    // Appended to the picked folder when not empty.
    const wchar_t* subFolder;
    const wchar_t* result;
};

} // namespace

TEST(FolderPickerTest, ReturnsThePickedFolderInTheCallersForm)
{
    // For example, "D:\" with subfolder "G" becomes "D:\G\", while "D:\" alone is trimmed to "D:".
    // A cancelled pick gives "" even when a subfolder is given.
    const CPickCase cases[] = {
        {L"D:\\Games", L"", L"D:\\Games"},
        {L"D:\\Games\\", L"", L"D:\\Games"},
        {L"D:\\Games", L"QARTEX", L"D:\\Games\\QARTEX\\"},
        {L"D:\\", L"", L"D:"},
        {L"D:\\", L"G", L"D:\\G\\"},
        {L"", L"G", L""},
    };
    for (const CPickCase& c : cases) {
        // A fresh driver for each case, so each queued answer is used by exactly one call.
        CUITestDriver driver;
        driver.AnswerNextFolderPicker(c.picked);
        EXPECT_EQ(std::wstring(c.result), BrowseForFolder(nullptr, L"Choose", L"", c.subFolder)) << c.picked;
    }
}

TEST(FolderPickerTest, OpensAtTheInitialFolderWithTheTitle)
{
    CUITestDriver driver;
    driver.AnswerNextFolderPicker(L"E:\\Play");
    // Two answers for the two calls below, taken in order.
    driver.AnswerNextFolderPicker(L"E:\\Play");
    EXPECT_EQ(L"E:\\Play", BrowseForFolder(nullptr, L"Install to", L"C:\\Program Files\\QARTEX", L""));
    EXPECT_EQ(L"E:\\Play", BrowseForFolder(nullptr, L"Again", L"", L""));
    const std::vector<UiFolderPickerRequest> requests = driver.FolderPickerRequests();
    ASSERT_EQ(2u, requests.size());
    EXPECT_EQ(L"Install to", requests[0].title);
    EXPECT_EQ(L"C:\\Program Files\\QARTEX", requests[0].initialSelection);
    // Only the BIF_RETURNONLYFSDIRS bit is checked; other flags may be set.
    EXPECT_EQ(static_cast<UINT>(BIF_RETURNONLYFSDIRS), requests[0].flags & BIF_RETURNONLYFSDIRS);
    EXPECT_EQ(L"", requests[1].initialSelection);
}
