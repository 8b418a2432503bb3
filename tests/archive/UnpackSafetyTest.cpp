/*
 * Checks that Uncompress refuses archive entries whose names climb out of the output folder or
 * point somewhere else, still unpacks names that only contain dots, and writes symbolic links as
 * plain files. Each archive is built with the 7-Zip command line, often by renaming the single
 * stored file to the name under test, so that names no Linux file could carry, such as backslash
 * paths or drive prefixes, end up in the archive. Unpack captures the library's console output
 * into m_output so that tests can check the error line. m_elsewhere is a second folder that must
 * stay empty.
 */
#include <unistd.h>
#include <gtest/gtest.h>
#include <filesystem>
#include "ArchiveApi.h"
#include "ArchiveTestSupport.h"
#include "Win32.h"

namespace fs = std::filesystem;

namespace {

class UnpackSafetyTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(Initialize()); }

    // An archive of one file, renamed inside the archive to entryName.
    std::string ArchiveWithEntry(const std::string& entryName, const std::string& archiveName)
    {
        // The source folder is named after the archive, so each case starts from its own one-file
        // tree.
        const std::string source = m_folder.Linux("source-" + archiveName);
        WriteBytes(source + "/plain.txt", "escaped");
        const std::string archive = m_folder.Linux(archiveName);
        std::string output;
        EXPECT_EQ(RunSevenZip({"a", archive, "plain.txt"}, &output, source), 0) << output;
        // Renaming inside the archive stores entryName verbatim, whatever the file system would
        // allow.
        EXPECT_EQ(RunSevenZip({"rn", archive, "plain.txt", entryName}, &output), 0) << output;
        return archive;
    }

    int Unpack(const std::string& archive, const std::string& out)
    {
        // Both paths go through WinPath, because Uncompress takes wide Windows-form paths.
        const std::wstring archivePath = WinPath(archive);
        const std::wstring outPath = WinPath(out);
        testing::internal::CaptureStdout();
        const int result = Uncompress(archivePath.c_str(), outPath.c_str(), nullptr, nullptr);
        m_output = testing::internal::GetCapturedStdout();
        return result;
    }

    CTestFolder m_folder;
    CTestFolder m_elsewhere;
    std::string m_output;
};

TEST_F(UnpackSafetyTest, RefusesEntriesThatLeaveTheOutputFolder)
{
    // The output folder is m_folder/out/x; each name would land beside it or elsewhere.
    const std::string elsewhere = m_elsewhere.Linux("escaped.txt");
    // wouldLandAt is where the file would appear if the name were followed. For example,
    // "sub\..\..\..\escaped.txt" from out/x goes to out/x/sub and then up three levels, which
    // lands at the folder root. It is empty for the network share, which has no local place to
    // check.
    const struct {
        std::string entry;
        std::string wouldLandAt;
    } cases[] = {
        {"../escaped.txt", m_folder.Linux("out/escaped.txt")},
        {"..\\escaped.txt", m_folder.Linux("out/escaped.txt")},
        {"sub/../../escaped.txt", m_folder.Linux("out/escaped.txt")},
        {"sub\\..\\..\\..\\escaped.txt", m_folder.Linux("escaped.txt")},
        {elsewhere, elsewhere},
        {"Z:" + elsewhere, elsewhere},
        {"\\\\server\\share\\escaped.txt", ""},
    };
    int n = 0;
    for (const auto& c : cases) {
        const std::string archive = ArchiveWithEntry(c.entry, "case" + std::to_string(n++) + ".7z");
        // 13 is the result of a refused unpack. A file written before the refusal would still fail
        // the checks below.
        EXPECT_EQ(Unpack(archive, m_folder.Linux("out/x")), 13) << c.entry;
        EXPECT_NE(m_output.find("Error: Entry path leaves the output folder"), std::string::npos) << m_output;
        if (!c.wouldLandAt.empty()) {
            EXPECT_FALSE(PathExists(c.wouldLandAt)) << c.entry;
        }
    }
    // This covers the absolute and drive-prefixed names, whose file would land in m_elsewhere.
    EXPECT_TRUE(fs::is_empty(m_elsewhere.Linux()));
}

TEST_F(UnpackSafetyTest, NamesThatOnlyLookLikeParentsAreUnpacked)
{
    // "..data" and "...x.." merely start or end with dots and are not "..", so the check must
    // compare whole path parts.
    const std::string archive = ArchiveWithEntry("..data/...x..", "names.7z");
    EXPECT_EQ(Unpack(archive, m_folder.Linux("out")), 14) << m_output;
    EXPECT_EQ(ReadBytes(m_folder.Linux("out/..data/...x..")), "escaped");
}

TEST_F(UnpackSafetyTest, LinksComeOutAsPlainFiles)
{
    const std::string source = m_folder.Linux("source");
    WriteBytes(source + "/target.txt", "target");
    WriteBytes(source + "/other/inside.txt", "would go through the link");
    // A relative link to a file and an absolute link to the folder that must stay empty.
    fs::create_symlink("target.txt", source + "/link");
    fs::create_symlink(m_elsewhere.Linux(), source + "/dirlink");
    const std::string archive = m_folder.Linux("links.7z");
    std::string output;
    // -snl stores the links themselves instead of the files they point to.
    ASSERT_EQ(RunSevenZip({"a", "-snl", archive, "."}, &output, source), 0) << output;

    EXPECT_EQ(Unpack(archive, m_folder.Linux("out")), 14) << m_output;
    EXPECT_FALSE(fs::is_symlink(m_folder.Linux("out/link")));
    // The plain file holds the link's target text.
    EXPECT_EQ(ReadBytes(m_folder.Linux("out/link")), "target.txt");
    EXPECT_FALSE(fs::is_symlink(m_folder.Linux("out/dirlink")));
    EXPECT_EQ(ReadBytes(m_folder.Linux("out/dirlink")), m_elsewhere.Linux());

    // An entry below a link's name can then not pass through it.
    ASSERT_EQ(RunSevenZip({"rn", archive, "other/inside.txt", "dirlink/inside.txt"}, &output), 0) << output;
    // out2/dirlink is created as a plain file, so making a file beneath it fails with the "Can
    // not" error instead of following a link into m_elsewhere.
    EXPECT_EQ(Unpack(archive, m_folder.Linux("out2")), 13);
    EXPECT_NE(m_output.find("Error: Can not "), std::string::npos) << m_output;
    EXPECT_TRUE(fs::is_empty(m_elsewhere.Linux()));
}

} // namespace
