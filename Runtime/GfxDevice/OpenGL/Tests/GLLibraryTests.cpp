#include "Runtime/GfxDevice/OpenGL/GLLibrary.h"

#include "Runtime/Foundation/Tests/CapturedLogLines.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
// Whether every entry of the table was looked up.
bool EveryEntryFound(const GLLibraryEntries& entries)
{
    bool found = entries.Init != nullptr && entries.experimental != nullptr;
#define ZELVA_GL11_FOUND(member, name) found &= entries.member != nullptr;
    ZELVA_GL11_ENTRY_POINTS(ZELVA_GL11_FOUND)
#undef ZELVA_GL11_FOUND
#define ZELVA_GLEW_FOUND(name) found &= entries.name != nullptr;
    ZELVA_GLEW_ENTRY_POINTS(ZELVA_GLEW_FOUND)
#undef ZELVA_GLEW_FOUND
    return found;
}
} // namespace

TEST(GLLibraryTests, ResolvesEveryEntryOrSaysWhatFailed)
{
    struct Case
    {
        const char* name;
        const char* fileName;
        bool resolves;
        const char* error;
    };
    const Case cases[] = {
        // Every name of the table exists in the system's libraries: a misspelt one fails here.
        {"the GLEW library", kGLLibraryFileName, true, ""},
        {"a missing library", "libzelva-no-such-gl.so.1", false,
         "the library libzelva-no-such-gl.so.1 was not found"},
        // A library that loads but is not GL: the first entry of the table is named.
        {"a library without GL", "libc.so.6", false,
         "the library libc.so.6 has no entry point glBindTexture"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        GLLibraryEntries entries{};
        std::string error;
        EXPECT_EQ(ResolveGLLibrary(c.fileName, entries, error), c.resolves);
        EXPECT_EQ(error, c.error);
        // A failure leaves the table as it was.
        EXPECT_EQ(EveryEntryFound(entries), c.resolves);
        EXPECT_EQ(entries.Init == nullptr, !c.resolves);
    }
}

TEST(GLLibraryTests, LoadFailureLogsOneLineAndLeavesTheTableEmpty)
{
    ResetGLLibraryForTests();
    {
        logcapture::ScopedCapture log;
        EXPECT_FALSE(LoadGLLibrary("libzelva-no-such-gl.so.1"));
        EXPECT_EQ(
            log.Lines(LogType_Error),
            std::vector<std::string>{"OpenGL: cannot load the OpenGL library: the library "
                                     "libzelva-no-such-gl.so.1 was not found; the OpenGL devices are off"});
    }
    EXPECT_FALSE(IsGLLibraryLoaded());
    EXPECT_EQ(gGLLibrary.Clear, nullptr);
    // A later request tries again, and a loaded table answers at once.
    ASSERT_TRUE(LoadGLLibrary());
    EXPECT_TRUE(IsGLLibraryLoaded());
    EXPECT_TRUE(EveryEntryFound(gGLLibrary));
    EXPECT_TRUE(LoadGLLibrary("libzelva-no-such-gl.so.1"));
}
