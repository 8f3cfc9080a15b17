/*
 * Checks that a mounted archive can be opened, read, seeked and listed through the ordinary file
 * calls, and that the archive handler leaves the file system once nothing uses it. The fixture
 * builds a two-block archive in memory and opens a reader on it, but each test mounts that reader
 * itself. The archive file system is shared between tests, so a test has to leave no mount or
 * redirection behind.
 */
#include "Runtime/Serialization/Files/ArchiveFileSystem.h"
#include "Runtime/Serialization/Files/ArchiveStorageReader.h"
#include "Runtime/Serialization/Tests/ArchiveTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <unistd.h>

namespace
{
using archivetest::ArchiveBlockSpec;
using archivetest::ArchiveBytes;
using archivetest::ArchivePatternBytes;

// One archive held in memory, mounted under "archive:/CAB-test/" for each test.
class ArchiveFileSystemTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The 3000 + 2000 bytes are divided into nodes at 2500 and not at the block edge, so
        // dir/sub/b.resS takes 500 bytes from the first block and 2000 from the second. The folder
        // dir/sub gets no node of its own.
        std::vector<ArchiveBlockSpec> blocks(2);
        blocks[0].data = ArchivePatternBytes(3000, 70);
        blocks[0].kind = 2;
        blocks[1].data = ArchivePatternBytes(2000, 71);
        m_Content = blocks[0].data;
        m_Content.insert(m_Content.end(), blocks[1].data.begin(), blocks[1].data.end());
        m_File = archivetest::BuildCurrentArchive(blocks, {{0, 0, 1, "dir"},
                                                           {0, 2500, 0, "dir/a.assets"},
                                                           {2500, 2500, 0, "dir/sub/b.resS"},
                                                           {0, 10, 0, "top"}});
        FileSystemEntry entry;
        MakeMemoryBufferEntry(entry, kMemFile, kFileRead, m_File.data(), m_File.size(), false);
        ASSERT_EQ(m_Reader.Open(entry), 0);
        m_Reader.SetMountPath("CAB-test/");
    }
    void TearDown() override
    {
        // Has to happen before m_Reader is destroyed, since the shared file system was given its
        // address. It also runs after a test that has already unmounted the reader.
        ArchiveRedirectFileSystem& redirect = GetArchiveFileSystem();
        redirect.UnmountArchive(&m_Reader);
    }

    // Declared before m_Reader and so destroyed after it: the reader is opened on this buffer.
    ArchiveBytes m_File;
    ArchiveBytes m_Content;
    ArchiveStorageReader m_Reader;
};

TEST_F(ArchiveFileSystemTest, MountedNodesReadAsFiles)
{
    ArchiveRedirectFileSystem& redirect = GetArchiveFileSystem();
    {
        FileSystemEntry before("archive:/CAB-test/dir/a.assets");
        EXPECT_STREQ(before.Handler()->GetName(), "Local") << "nothing mounted: the disk serves it";
        EXPECT_FALSE(before.Exists());
    }
    ASSERT_TRUE(redirect.MountArchive(&m_Reader));
    EXPECT_TRUE(GetFileSystem().IsMounted(&redirect));

    FileSystemEntry entry("archive:/CAB-test/dir/sub/b.resS");
    ASSERT_NE(entry.Handler(), nullptr);
    EXPECT_STREQ(entry.Handler()->GetName(), "Archive");
    EXPECT_TRUE(entry.Exists());
    EXPECT_EQ(entry.Size(), 2500u);
    FileSystemEntry directory("archive:/CAB-test/dir");
    EXPECT_TRUE(directory.IsDir());

    File file;
    ASSERT_TRUE(file.Open("archive:/CAB-test/dir/sub/b.resS", kFileRead));
    ArchiveBytes bytes(2600);
    EXPECT_EQ(file.Read(bytes.data(), bytes.size()), 2500u)
        << "a read across both blocks, capped at the node";
    bytes.resize(2500);
    EXPECT_EQ(bytes, ArchiveBytes(m_Content.begin() + 2500, m_Content.end()));
    file.Close();

    File writer;
    EXPECT_FALSE(writer.Open("archive:/CAB-test/dir/a.assets", kFileWrite));

    FileAccessor accessor;
    ASSERT_TRUE(accessor.Open(entry, kFileRead));
    EXPECT_FALSE(accessor.Seek(2500, kSeekBegin)) << "the exact size is refused in an archive";
    EXPECT_TRUE(accessor.Seek(2499, kSeekBegin));
    // Offsets from the end count backwards: 2500 - 1 = 2499.
    EXPECT_TRUE(accessor.Seek(1, kSeekEnd));
    EXPECT_EQ(accessor.Position(), 2499u);
    accessor.Close();

    dynamic_array<FileEntryInfo> listing;
    ASSERT_TRUE(EnumerateDirectory("archive:/CAB-test/dir", listing, false, 0));
    // Only a.assets lies directly in dir; b.resS is one level down and joins it in the recursive
    // listing below.
    ASSERT_EQ(listing.size(), 1u) << "direct children only";
    EXPECT_STREQ(listing[0].path, "archive:/CAB-test/dir/a.assets");
    listing.clear();
    ASSERT_TRUE(EnumerateDirectory("archive:/CAB-test/dir", listing, true, 0));
    EXPECT_EQ(listing.size(), 2u);
    EXPECT_FALSE(EnumerateDirectory("archive:/CAB-test/nothing", listing, true, 0));
}

TEST_F(ArchiveFileSystemTest, RedirectHandlerUnmountsWhenUnused)
{
    ArchiveRedirectFileSystem& redirect = GetArchiveFileSystem();
    ASSERT_TRUE(redirect.MountArchive(&m_Reader));
    // The redirection is followed when an entry is built, so Path already gives the target and the
    // size is that of the 10-byte node.
    redirect.AddRedirect("archive:/alias.bin", "archive:/CAB-test/top");
    {
        FileSystemEntry alias("archive:/alias.bin");
        EXPECT_STREQ(alias.Path(), "archive:/CAB-test/top");
        EXPECT_EQ(alias.Size(), 10u);
    }
    redirect.UnmountArchive(&m_Reader);
    EXPECT_TRUE(redirect.IsMountedInFileSystem()) << "a redirection remains";
    {
        FileSystemEntry gone("archive:/CAB-test/top");
        EXPECT_FALSE(gone.Exists());
    }
    redirect.RemoveRedirect("archive:/alias.bin");
    // The mount went first and the redirection second; the handler leaves only with the last of
    // the two.
    EXPECT_FALSE(redirect.IsMountedInFileSystem());
    EXPECT_FALSE(GetFileSystem().IsMounted(&redirect));

    // A redirection that loops ends without recursing for ever.
    redirect.AddRedirect("archive:/loop", "archive:/loop");
    FileSystemEntry loop("archive:/loop");
    EXPECT_FALSE(loop.Exists());
    redirect.RemoveRedirect("archive:/loop");
    EXPECT_FALSE(redirect.IsMountedInFileSystem());
}
} // namespace
