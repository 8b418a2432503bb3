/*
 * Checks the file stream classes that present disk files through the 7-Zip stream interfaces:
 * CInFileStream for reading and COutFileStream for writing. Each stream is created with new and
 * held by CComPtr for the length of the case. The cases cover reading and writing a 10 MiB buffer
 * of random bytes, seeking from each origin, resizing, the file properties reported, and which
 * interfaces QueryInterface hands out.
 */
#include <gtest/gtest.h>
#include "ArchiveTestSupport.h"
#include "CComPtr.h"
#include "CInFileStream.h"
#include "COutFileStream.h"
#include "FileStreamUtil.h"

using namespace SevenZip;

namespace {

// 10 MiB is not a whole number of 4 MiB reads, so the last read comes out shorter.
const UInt32 kTenMiB = 10u * 1024u * 1024u;

TEST(CInFileStream, ReadsAtMostFourMiBPerCallAndSeeksFromEachOrigin)
{
    CTestFolder folder;
    const std::string data = RandomBytes(kTenMiB, 3);
    WriteBytes(folder.Linux("big.bin"), data);
    CComPtr<CInFileStream> stream(new CInFileStream);
    ASSERT_TRUE(stream->Open(folder.Win("big.bin"), FILE_SHARE_READ, OPEN_EXISTING));

    std::string back(kTenMiB, '\0');
    std::vector<UInt32> reads;
    UInt32 done = 0;
    // Each Read asks for everything that is left. Capped at 4 MiB per call, the 10 MiB arrive as 4
    // + 4 + 2 MiB.
    while (done < kTenMiB) {
        UInt32 got = 0;
        ASSERT_EQ(stream->Read(&back[done], kTenMiB - done, &got), S_OK);
        ASSERT_GT(got, 0u);
        reads.push_back(got);
        done += got;
    }
    EXPECT_EQ(reads, (std::vector<UInt32>{4194304u, 4194304u, 2097152u}));
    EXPECT_TRUE(back == data);

    UInt64 position = 0;
    // Seeking -10 from the end lands at 10485750, and then +4 from there lands at 10485754.
    EXPECT_EQ(stream->Seek(-10, kSeekEnd, &position), S_OK);
    EXPECT_EQ(position, kTenMiB - 10u);
    EXPECT_EQ(stream->Seek(4, kSeekCur, &position), S_OK);
    EXPECT_EQ(position, kTenMiB - 6u);
    EXPECT_EQ(stream->Seek(100, kSeekSet, &position), S_OK);
    EXPECT_EQ(position, 100u);
    // Origin 3 is not one of the three known origins and is refused.
    EXPECT_EQ(stream->Seek(0, 3, &position), STG_E_INVALIDFUNCTION);
    UInt64 size = 0;
    EXPECT_EQ(stream->GetSize(&size), S_OK);
    EXPECT_EQ(size, kTenMiB);
}

TEST(CInFileStream, ReportsTheFilesProperties)
{
    CTestFolder folder;
    WriteBytes(folder.Linux("f.txt"), "12345");
    CComPtr<CInFileStream> stream(new CInFileStream);
    ASSERT_TRUE(stream->Open(folder.Win("f.txt"), FILE_SHARE_READ, OPEN_EXISTING));
    UInt64 size = 0;
    UInt32 attributes = 0;
    FILETIME modified = {};
    // Null pointers skip the times that are not wanted.
    EXPECT_EQ(stream->GetProps(&size, nullptr, nullptr, &modified, &attributes), S_OK);
    EXPECT_EQ(size, 5u);
    EXPECT_TRUE(attributes & FILE_ATTRIBUTE_ARCHIVE);
    EXPECT_NE(modified.dwHighDateTime, 0u);
    CStreamFileProps props = {};
    EXPECT_EQ(stream->GetProps2(&props), S_OK);
    EXPECT_EQ(props.Size, 5u);
    // A plain file has exactly one link.
    EXPECT_EQ(props.NumLinks, 1u);
    EXPECT_EQ(props.Attrib, attributes);
    EXPECT_EQ(props.MTime.dwLowDateTime, modified.dwLowDateTime);

    CComPtr<CInFileStream> missing(new CInFileStream);
    EXPECT_FALSE(missing->Open(folder.Win("none.txt"), FILE_SHARE_READ, OPEN_EXISTING));
}

TEST(CInFileStream, HandsOutItsInterfacesOnly)
{
    CComPtr<CInFileStream> stream(new CInFileStream);
    const GUID offered[] = {IID_IUnknown,       IID_ISequentialInStream, IID_IInStream,
                            IID_IStreamGetSize, IID_IStreamGetProps,     IID_IStreamGetProps2};
    for (const GUID& iid : offered) {
        IUnknown* out = nullptr;
        // Each interface handed out carries a reference. Releasing it leaves only the one held by
        // stream, so Release returns 1.
        ASSERT_EQ(stream->QueryInterface(iid, reinterpret_cast<void**>(&out)), S_OK);
        ASSERT_NE(out, nullptr);
        EXPECT_EQ(out->Release(), 1u);
    }
    // out starts non-null so the test can see that a refused query clears it.
    void* out = &out;
    EXPECT_EQ(stream->QueryInterface(IID_IOutStream, &out), E_NOINTERFACE);
    EXPECT_EQ(out, nullptr);
}

TEST(COutFileStream, WritesLargeBlocksWholeAndResizesInPlace)
{
    CTestFolder folder;
    const std::string data = RandomBytes(kTenMiB, 5);
    CComPtr<COutFileStream> stream(new COutFileStream);
    ASSERT_TRUE(stream->Create(folder.Win("out.bin"), FILE_SHARE_READ, CREATE_ALWAYS));
    UInt32 written = 0;
    // A 10 MiB block is written in a single call, unlike reads, which stop at 4 MiB.
    ASSERT_EQ(stream->Write(data.data(), kTenMiB, &written), S_OK);
    EXPECT_EQ(written, kTenMiB);
    EXPECT_EQ(stream->ProcessedSize(), kTenMiB);

    UInt64 position = 0;
    ASSERT_EQ(stream->Seek(1000, kSeekSet, &position), S_OK);
    // SetSize cuts the file to 3000 bytes and leaves the position at 1000.
    EXPECT_EQ(stream->SetSize(3000), S_OK);
    EXPECT_EQ(stream->Seek(0, kSeekCur, &position), S_OK);
    EXPECT_EQ(position, 1000u);
    EXPECT_EQ(stream->Seek(0, 7, &position), STG_E_INVALIDFUNCTION);
    ASSERT_TRUE(stream->Close());
    // After Close, the file holds only the first 3000 bytes that were written.
    EXPECT_TRUE(ReadBytes(folder.Linux("out.bin")) == data.substr(0, 3000));

    void* out = nullptr;
    EXPECT_EQ(stream->QueryInterface(IID_IOutStream, &out), S_OK);
    static_cast<IOutStream*>(out)->Release();
    // The write stream offers IOutStream but not the read interface.
    EXPECT_EQ(stream->QueryInterface(IID_IInStream, &out), E_NOINTERFACE);
}

TEST(COutFileStream, CreateNewRefusesAnExistingFile)
{
    CTestFolder folder;
    WriteBytes(folder.Linux("there.bin"), "keep");
    CComPtr<COutFileStream> stream(new COutFileStream);
    // CREATE_NEW fails on a file that exists, sets ERROR_FILE_EXISTS and leaves the file's
    // contents alone.
    EXPECT_FALSE(stream->Create(folder.Win("there.bin"), FILE_SHARE_READ, CREATE_NEW));
    EXPECT_EQ(GetLastError(), ERROR_FILE_EXISTS);
    EXPECT_EQ(ReadBytes(folder.Linux("there.bin")), "keep");
}

} // namespace
