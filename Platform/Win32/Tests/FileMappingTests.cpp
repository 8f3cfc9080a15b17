/*
 * Opens one shared memory block and one named lock twice each within a single process, and checks
 * that both handles reach the same object. Windows-style names are turned into the POSIX form,
 * with one leading slash. The block is used through views, which are unmapped before their
 * mappings are closed.
 */
#include "Platform/Win32/FileMapping.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <unistd.h>

namespace
{
TEST(FileMappingTest, TwoOpeningsShareTheBlockAndNamesLoseTheirSessionPrefix)
{
    EXPECT_EQ(win32::PosixObjectName("Local\\ZelvaRemoteGameNScreen5"), "/ZelvaRemoteGameNScreen5");
    EXPECT_EQ(win32::PosixObjectName("Global\\X"), "/X");
    EXPECT_EQ(win32::PosixObjectName("Plain"), "/Plain");
    // A name with a slash inside it, or with nothing after its prefix, is refused, and the empty
    // result marks that.
    EXPECT_EQ(win32::PosixObjectName("Local\\a/b"), "");
    EXPECT_EQ(win32::PosixObjectName("Local\\"), "");

    // The process id keeps two runs at the same time from sharing a block.
    const std::string name = "Local\\ZelvaMappingTest" + std::to_string(getpid());
    win32::FileMapping first = win32::CreateFileMapping(name, 4096);
    ASSERT_NE(first, nullptr);
    win32::FileMapping second = win32::CreateFileMapping(name, 4096);
    ASSERT_NE(second, nullptr);
    auto* a = static_cast<uint8_t*>(win32::MapViewOfFile(first, 4096));
    auto* b = static_cast<uint8_t*>(win32::MapViewOfFile(second, 4096));
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b[100], 0);
    a[100] = 42;
    EXPECT_EQ(b[100], 42);
    EXPECT_TRUE(win32::UnmapViewOfFile(a, 4096));
    EXPECT_TRUE(win32::UnmapViewOfFile(b, 4096));
    EXPECT_TRUE(win32::CloseFileMapping(second));
    EXPECT_TRUE(win32::CloseFileMapping(first));
    EXPECT_EQ(win32::CreateFileMapping("Local\\a/b", 16), nullptr);

    // The lock: only an existing one opens; the creator removes the name when it closes.
    const std::string lockName = name + ".mutex";
    EXPECT_EQ(win32::OpenNamedMutex(lockName), nullptr);
    win32::NamedMutex owner = win32::CreateNamedMutex(lockName);
    ASSERT_NE(owner, nullptr);
    win32::NamedMutex other = win32::OpenNamedMutex(lockName);
    ASSERT_NE(other, nullptr);
    // Each handle gives the lock back before the other one waits, as both waits run on this one
    // thread.
    EXPECT_TRUE(win32::WaitForNamedMutex(other));
    EXPECT_TRUE(win32::ReleaseNamedMutex(other));
    EXPECT_TRUE(win32::WaitForNamedMutex(owner));
    EXPECT_TRUE(win32::ReleaseNamedMutex(owner));
    EXPECT_TRUE(win32::CloseNamedMutex(other));
    EXPECT_TRUE(win32::CloseNamedMutex(owner));
    EXPECT_EQ(win32::OpenNamedMutex(lockName), nullptr);
}
} // namespace
