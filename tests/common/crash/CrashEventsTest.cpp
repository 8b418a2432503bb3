/*
 * Tests the pending crash event files. WritePendingCrashEvent leaves a one-line JSON record with
 * cost and filename beside a dump. ForwardPendingCrashEvents reads the *.event files of one
 * folder, hands each valid one to a post callback and counts the accepted ones. CPostRecorder
 * stands in for the post, keeping every text and returning a chosen answer. Every test works
 * inside a CSandbox that maps the Windows paths.
 */
#include "StringUtil.h"
#include "crash/CrashEvents.h"
#include <Sandbox.h>
#include <Win32.h>
#include <WinCrashSafe.h>
#include <gtest/gtest.h>
#include <json/reader.h>
#include <vector>

namespace {

// A post that keeps the parameters and answers as told.
struct CPostRecorder {
    // The value every post returns. Setting it to false makes ForwardPendingCrashEvents keep the
    // event file.
    bool answer = true;
    std::vector<std::string> texts;
    std::function<bool(const std::string&)> Post()
    {
        // The lambda captures this, so the recorder must outlive every use of the returned
        // function.
        return [this](const std::string& text) {
            texts.push_back(text);
            return answer;
        };
    }
    Json::Value Parsed(size_t i) const
    {
        Json::Value value;
        // The parse result is not checked. A failed parse leaves value null, and field reads then
        // give empty values.
        Json::Reader().parse(texts.at(i), value);
        return value;
    }
};

} // namespace

TEST(CrashEventsTest, PendingEventComesBackOnceWithItsParameters)
{
    CSandbox box;
    box.MakeDir(L"C:\\L\\LauncherLog\\dump");
    ASSERT_TRUE(Win32PrepareCrashFolder(L"C:\\L"));
    const std::wstring dump = L"C:\\L\\LauncherLog\\dump\\Spiel \"\x00E4\"\\x.dmp";
    box.MakeDir(L"C:\\L\\LauncherLog\\dump\\Spiel \"\x00E4\"");
    // The dump path is passed in wide and UTF-8 form. The file holds the UTF-8 bytes, with
    // backslashes and quotes JSON-escaped, so ä is written as the bytes C3 A4.
    WritePendingCrashEvent(dump.c_str(), WStringToUtf8(dump).c_str(), 1234);
    EXPECT_EQ("{\"cost\":1234,\"filename\":\"C:\\\\L\\\\LauncherLog\\\\dump\\\\Spiel \\\"\xC3\xA4\\\"\\\\x.dmp\"}\n",
              box.ReadFile(dump + L".event"));

    // The event lies in a subfolder here; the next run looks in the dump folder itself.
    const std::wstring folder = L"C:\\L\\LauncherLog\\dump\\Spiel \"\x00E4\"";
    box.WriteFile(folder + L"\\other.dmp", "MDMP");
    CPostRecorder posted;
    // other.dmp has no .event suffix, so only the one event is posted and counted.
    EXPECT_EQ(1, ForwardPendingCrashEvents(folder, posted.Post()));
    ASSERT_EQ(1u, posted.texts.size());
    // Posted in the library's compact form, the non-ASCII letter escaped.
    EXPECT_EQ("{\"cost\":1234,\"filename\":\"C:\\\\L\\\\LauncherLog\\\\dump\\\\Spiel \\\"\\u00e4\\\"\\\\x.dmp\"}\n",
              posted.texts[0]);
    EXPECT_EQ(WStringToUtf8(dump), posted.Parsed(0)["filename"].asString());
    EXPECT_EQ(1234, posted.Parsed(0)["cost"].asInt());
    EXPECT_FALSE(box.Exists(dump + L".event"));
    EXPECT_TRUE(box.Exists(folder + L"\\other.dmp"));
    // A second pass finds nothing, because a posted event is deleted.
    EXPECT_EQ(0, ForwardPendingCrashEvents(folder, posted.Post()));
    EXPECT_EQ(1u, posted.texts.size());
}

TEST(CrashEventsTest, DamagedEventsAreDroppedWithoutPosting)
{
    CSandbox box;
    const std::wstring folder = L"C:\\dump";
    // Each file is damaged differently: a cut-off object, an array, a string cost, and nesting
    // beyond the reader's limit. Only d is complete.
    box.WriteFile(folder + L"\\a.dmp.event", "{\"cost\":5,\"filename\":\"C:\\\\x");
    box.WriteFile(folder + L"\\b.dmp.event", "[1,2]");
    box.WriteFile(folder + L"\\c.dmp.event", "{\"cost\":\"5\",\"filename\":\"x\"}");
    box.WriteFile(folder + L"\\d.dmp.event", "{\"cost\":7,\"filename\":\"C:\\\\d.dmp\"}\n");
    box.WriteFile(folder + L"\\e.dmp.event", std::string(1001, '[')); // deeper than the reader goes
    CPostRecorder posted;
    EXPECT_EQ(1, ForwardPendingCrashEvents(folder, posted.Post()));
    ASSERT_EQ(1u, posted.texts.size());
    EXPECT_EQ("{\"cost\":7,\"filename\":\"C:\\\\d.dmp\"}\n", posted.texts[0]);
    // Damaged events are deleted as well as posted ones, so none of them is tried again.
    for (const wchar_t* name : {L"a", L"b", L"c", L"d", L"e"})
        EXPECT_FALSE(box.Exists(folder + L"\\" + name + L".dmp.event")) << name;
    // A missing folder counts as zero events rather than an error.
    EXPECT_EQ(0, ForwardPendingCrashEvents(L"C:\\missing", posted.Post()));
}

TEST(CrashEventsTest, AnEventThePostRefusesStaysForTheNextRun)
{
    CSandbox box;
    const std::wstring event = L"C:\\dump\\a.dmp.event";
    box.WriteFile(event, "{\"cost\":7,\"filename\":\"C:\\\\a.dmp\"}\n");
    CPostRecorder posted;
    posted.answer = false;
    // A refused post still receives the text, but the count is 0 and the event file stays.
    EXPECT_EQ(0, ForwardPendingCrashEvents(L"C:\\dump", posted.Post()));
    EXPECT_EQ(1u, posted.texts.size());
    EXPECT_TRUE(box.Exists(event));
    posted.answer = true;
    EXPECT_EQ(1, ForwardPendingCrashEvents(L"C:\\dump", posted.Post()));
    EXPECT_FALSE(box.Exists(event));
}
