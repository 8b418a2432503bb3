/*
 * Tests CSkinSource, which reads skin files either from a folder or from a zip archive. The
 * archive can be given as bytes in memory or as a file in the folder with a password. MakeZip
 * writes an archive with libzip and returns its bytes, and Read checks how a read turned out. The
 * tests cover the size limit of one byte to 4 MiB, separators and letter case in names, damaged
 * archives, and passwords. When an archive is refused or cleared, reads go to the folder.
 */
#include <gtest/gtest.h>
#include <zip.h>

#include <memory>

#include <Win32.h>
#include "../config/SettingsSandbox.h"
#include "resource/CSkinSource.h"

namespace {

class CSkinSourceTest : public ::testing::Test {
protected:
    // A zip at path holding the entries (name, size of 'x' bytes); the bytes of the file.
    std::string MakeZip(const std::string& path, const std::vector<std::pair<std::string, size_t>>& entries,
                        const char* password = nullptr)
    {
        int error = 0;
        zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
        EXPECT_NE(nullptr, archive);
        // zip_source_buffer with freep 0 does not copy or free the data, and libzip reads it only
        // when zip_close writes the archive. The strings are therefore kept alive until then.
        std::vector<std::unique_ptr<std::string>> keep;
        for (const auto& entry : entries) {
            keep.emplace_back(new std::string(entry.second, 'x'));
            zip_source_t* source = zip_source_buffer(archive, keep.back()->data(), keep.back()->size(), 0);
            zip_int64_t index = zip_file_add(archive, entry.first.c_str(), source, 0);
            EXPECT_GE(index, 0);
            // Each entry is encrypted with AES-256 on its own.
            if (password) zip_file_set_encryption(archive, static_cast<zip_uint64_t>(index), ZIP_EM_AES_256, password);
        }
        EXPECT_EQ(0, zip_close(archive));
        return SettingsSandbox::ReadText(path);
    }

    // Reads path from source; on success the size read, else -1 (data then stays null).
    long long Read(const CSkinSource& source, const std::wstring& path)
    {
        DWORD size = 0;
        BYTE* data = nullptr;
        if (!source.ReadFile(path, size, data)) {
            EXPECT_EQ(nullptr, data);
            return -1;
        }
        // ReadFile hands over ownership of the buffer, and owner frees it with delete[].
        std::unique_ptr<BYTE[]> owner(data);
        // The buffer must hold a 0 byte just past the data. The first byte must be 'x', which is
        // why every test file starts with 'x'.
        EXPECT_EQ(0u, data[size]);
        EXPECT_EQ('x', data[0]);
        return size;
    }

    SettingsSandbox sandbox;
    CSkinSource source;
};

// The 4 MiB limit, 4 * 1024 * 1024 bytes.
const size_t kLimit = 4194304;

TEST_F(CSkinSourceTest, PlainFilesHoldOneByteToFourMebibytes)
{
    SettingsSandbox::WriteText(sandbox.Root() + "/skin/img/exact.bin", std::string(kLimit, 'x'));
    SettingsSandbox::WriteText(sandbox.Root() + "/skin/img/over.bin", std::string(kLimit + 1, 'x'));
    SettingsSandbox::WriteText(sandbox.Root() + "/skin/img/empty.bin", "");
    SettingsSandbox::WriteText(sandbox.Root() + "/skin/lang/en.js", "x{}");
    source.SetResourceFolder(sandbox.WinPath("skin") + L"\\");
    // Exactly the limit is accepted. One byte more, and an empty file, are both refused.
    EXPECT_EQ(static_cast<long long>(kLimit), Read(source, L"img/exact.bin"));
    EXPECT_EQ(-1, Read(source, L"img/over.bin"));
    EXPECT_EQ(-1, Read(source, L"img/empty.bin"));
    EXPECT_EQ(-1, Read(source, L"img/missing.bin"));
    EXPECT_EQ(3, Read(source, L"lang/en.js"));
    // Backslashes in the path work the same as slashes.
    EXPECT_EQ(3, Read(source, L"lang\\en.js"));
}

TEST_F(CSkinSourceTest, ArchiveEntriesHoldOneByteToFourMebibytesAndAreFoundAnyCase)
{
    std::string bytes =
        MakeZip(sandbox.Root() + "/skin.zip",
                {{"img/exact.bin", kLimit}, {"img/over.bin", kLimit + 1}, {"img/empty.bin", 0}, {"Lang/Ja.js", 5}});
    ASSERT_TRUE(source.SetResourceZip(bytes.data(), static_cast<DWORD>(bytes.size())));
    bytes.assign(bytes.size(), '\0'); // the source keeps its own copy
    EXPECT_EQ(static_cast<long long>(kLimit), Read(source, L"img/exact.bin"));
    EXPECT_EQ(-1, Read(source, L"img/over.bin"));
    EXPECT_EQ(-1, Read(source, L"img/empty.bin"));
    EXPECT_EQ(-1, Read(source, L"img/missing.bin"));
    EXPECT_EQ(5, Read(source, L"Lang/Ja.js"));
    // Names inside the archive match in any case and with either separator.
    EXPECT_EQ(5, Read(source, L"lang\\JA.JS"));
    EXPECT_EQ(5, Read(source, L"LANG/ja.js"));
}

TEST_F(CSkinSourceTest, DamagedArchiveIsRefusedAndFilesComeFromTheFolderAgain)
{
    std::string bytes = MakeZip(sandbox.Root() + "/skin.zip", {{"a.txt", 3}});
    std::string damaged = bytes.substr(0, bytes.size() / 2);
    EXPECT_FALSE(source.SetResourceZip(damaged.data(), static_cast<DWORD>(damaged.size())));
    // Half an archive, and a local-file header followed by garbage, are both refused.
    EXPECT_FALSE(source.SetResourceZip("PK\x03\x04garbage", 11));
    SettingsSandbox::WriteText(sandbox.Root() + "/skin/a.txt", "xy");
    source.SetResourceFolder(sandbox.WinPath("skin") + L"\\");
    // After the refused archives, files come from the folder.
    EXPECT_EQ(2, Read(source, L"a.txt"));
}

TEST_F(CSkinSourceTest, ArchiveFileInTheFolderIsOpenedWithItsPassword)
{
    if (!zip_encryption_method_supported(ZIP_EM_AES_256, 1)) GTEST_SKIP() << "libzip without AES";
    // The plain file makes sure the skin folder exists before the zip is written into it.
    SettingsSandbox::WriteText(sandbox.Root() + "/skin/other.txt", "");
    MakeZip(sandbox.Root() + "/skin/skin.zip", {{"res.xml", 4}}, "s3cret");
    source.SetResourceFolder(sandbox.WinPath("skin") + L"\\");
    source.SetResourceZipFile(L"skin.zip", L"s3cret");
    EXPECT_EQ(4, Read(source, L"res.xml"));
    source.SetResourceZipFile(L"skin.zip", L"wrong");
    // A wrong password, an absent archive file and a cleared archive all give -1, because res.xml
    // exists only inside the archive and not as a plain file in the folder.
    EXPECT_EQ(-1, Read(source, L"res.xml"));
    source.SetResourceZipFile(L"absent.zip", L"");
    EXPECT_EQ(-1, Read(source, L"res.xml"));
    source.ClearArchive();
    EXPECT_EQ(-1, Read(source, L"res.xml"));
}

} // namespace
