// The core/ES back end's entry table: the resolution order and its alternatives, the
// extension queries over a fake driver, and the table loaded from the real GL of the
// window layer (SDL's offscreen driver).

#include "Platform/Win32/Module.h"
#include "Runtime/Foundation/Threads/Thread.h"
#include "Runtime/GfxDevice/GLES/GLESEntryPoints.h"
#include "Runtime/GfxDevice/GLES/GLESIncludes.h"
#include "Runtime/GfxDevice/OpenGL/GraphicsContextGL.h"
#include "Runtime/GfxDevice/GfxDisplaySettings.h"
#include "Runtime/PlayerShell/CommandLine.h"
#include "Runtime/GfxDevice/OpenGL/GLContextSetup.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace
{
// The initializer runs before main, so the variable is in place before a test can create a window.
// The last argument of 0 keeps a value already present in the environment, so another video driver
// can still be chosen from outside.
const bool kOffscreenDriver = (setenv("SDL_VIDEODRIVER", "offscreen", 0), true);

// A driver made of names: GL_EXTENSIONS answers from `extensionString` (level 1) or
// `extensions` (indexed), and every exported name resolves to a distinct address that is
// never called. The three query functions are real.
struct FakeDriver
{
    // Names missing here resolve to null, except for the three query functions, which FakeResolve
    // answers without consulting this set.
    std::set<std::string> exported;
    std::string extensionString;
    std::vector<std::string> extensions;
    // Holds the names asked for in order, misses included, so a test can tell a name that was
    // never looked up from one that was looked up and not found.
    std::vector<std::string> resolved;
    // Only the address of each char matters. Map nodes do not move when others are inserted, so an
    // address already stored in a table stays valid and unique to its name.
    std::map<std::string, char> addresses;
};
// The GL query signatures carry no user pointer, so the fakes reach their driver through this
// global. It must be set before a loaded query function is called.
FakeDriver* gDriver = nullptr;

const GLubyte* APIENTRY FakeGetString(GLenum name)
{
    // Any other name yields null, which a later test uses to check how a null string is read.
    if (name == GL_EXTENSIONS)
        return reinterpret_cast<const GLubyte*>(gDriver->extensionString.c_str());
    return nullptr;
}
const GLubyte* APIENTRY FakeGetStringi(GLenum name, GLuint index)
{
    if (name != GL_EXTENSIONS || index >= gDriver->extensions.size())
        return nullptr;
    return reinterpret_cast<const GLubyte*>(gDriver->extensions[index].c_str());
}
void APIENTRY FakeGetIntegerv(GLenum name, GLint* value)
{
    // For other names the output is left untouched, so the caller's initial value survives.
    if (name == GL_NUM_EXTENSIONS)
        *value = GLint(gDriver->extensions.size());
}

void* FakeResolve(const char* name, void* user)
{
    FakeDriver& driver = *static_cast<FakeDriver*>(user);
    // Recorded before the lookup, so that failed requests are logged as well.
    driver.resolved.push_back(name);
    const std::string text(name);
    if (text == "glGetString")
        return reinterpret_cast<void*>(&FakeGetString);
    if (text == "glGetStringi")
        return reinterpret_cast<void*>(&FakeGetStringi);
    if (text == "glGetIntegerv")
        return reinterpret_cast<void*>(&FakeGetIntegerv);
    if (driver.exported.count(text) == 0)
        return nullptr;
    return &driver.addresses[text];
}

class GLESEntryPointsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        gDriver = &m_Driver;
        // Leaves just the program name on the command line, so switches set by one test do not
        // carry over into the next.
        SetupArgv(1, std::vector<const char*>{"zelva_runner"}.data());
    }
    void TearDown() override
    {
        gDriver = nullptr;
        SetupArgv(1, std::vector<const char*>{"zelva_runner"}.data());
    }
    // Uses the same map as FakeResolve, so the result equals a table entry only if that entry was
    // filled under this exact name. It is never null, even for names that are not exported; a
    // missing entry has to be compared with nullptr.
    void* Address(const char* name) { return &m_Driver.addresses[name]; }

    FakeDriver m_Driver;
};

// A driver that exports every name of every group and both alternatives.
void ExportEverything(FakeDriver& driver)
{
    GLEntryPoints probe;
    FakeDriver names;
    // No GL function has this name, so every lookup but the three queries fails. The loader then
    // moves on to its alternatives, and `resolved` collects those names too.
    names.exported.insert("none");
    // Both levels are probed because they ask for different names. The query fakes read gDriver
    // rather than `names`, so the extensions seen here are those of the fixture's driver.
    LoadEntryPoints(probe, kGLApiLevelCore45, &FakeResolve, &names);
    LoadEntryPoints(probe, kGLApiLevelES20, &FakeResolve, &names);
    driver.exported.insert(names.resolved.begin(), names.resolved.end());
    // The gated fallbacks are asked for only when their extension is listed.
    driver.exported.insert({"glTexImage3DOES", "glTexStorage2DEXT", "glMapBufferOES", "glDrawBuffersNV"});
}

TEST_F(GLESEntryPointsTest, AlternativesFillTheirEntryOnlyAsTheirRuleSays)
{
    m_Driver.exported = {"glClear",
                         "glRenderbufferStorageMultisample",
                         "glRenderbufferStorageMultisampleEXT",
                         "glPatchParameteriOES",
                         "glPatchParameteriEXT",
                         "glTextureParameteriEXT",
                         "glTextureStorage2D",
                         "glTextureStorage2DEXT",
                         "glQueryCounterNV",
                         "glDebugMessageControlKHR",
                         "glDebugMessageControlARB",
                         "glDebugMessageCallback"};
    GLEntryPoints table;
    LoadEntryPoints(table, kGLApiLevelCore45, &FakeResolve, &m_Driver);
    struct Case
    {
        GLEntry entry;
        const char* expected; // null: the entry stays null
    };
    // Where two candidates are exported, the expected one shows the order: the EXT multisample
    // name beats the plain one, OES beats EXT for patches, the plain texture storage name beats
    // its EXT form, and ARB beats KHR on core. glViewport is not exported at all and stays null.
    const Case cases[] = {
        {kGLEntry_glClear, "glClear"},
        {kGLEntry_glRenderbufferStorageMultisample, "glRenderbufferStorageMultisampleEXT"},
        {kGLEntry_glPatchParameteri, "glPatchParameteriOES"},
        {kGLEntry_glTextureParameteri, "glTextureParameteriEXT"},
        {kGLEntry_glTextureStorage2D, "glTextureStorage2D"},
        {kGLEntry_glQueryCounter, "glQueryCounterNV"},
        {kGLEntry_glDebugMessageControl, "glDebugMessageControlARB"},
        {kGLEntry_glDebugMessageCallback, "glDebugMessageCallback"},
        {kGLEntry_glViewport, nullptr},
    };
    for (const Case& c : cases)
        EXPECT_EQ(table.Get(c.entry), c.expected ? Address(c.expected) : nullptr) << GetGLEntryName(c.entry);

    // On ES the KHR debug names come first.
    GLEntryPoints es;
    LoadEntryPoints(es, kGLApiLevelES20, &FakeResolve, &m_Driver);
    EXPECT_EQ(es.Get(kGLEntry_glDebugMessageControl), Address("glDebugMessageControlKHR"));
    EXPECT_EQ(es.Get(kGLEntry_glDebugMessageCallback), nullptr)
        << "the unsuffixed name is a core-profile one";
}

TEST_F(GLESEntryPointsTest, NoExtensionsKeepsEveryGatedFallbackNullWhileCoreEntriesResolve)
{
    // Called while the extension string is still empty; the gated names are added by hand inside
    // it.
    ExportEverything(m_Driver);
    m_Driver.extensionString =
        "GL_OES_texture_3D GL_EXT_texture_storage GL_OES_map_buffer GL_EXT_draw_buffers";
    const std::vector<const char*> argv = {"zelva_runner", "-no-extensions"};
    SetupArgv(int(argv.size()), argv.data());
    GLEntryPoints table;
    // The switches have to be in the table before loading, since the loader decides on the
    // fallbacks from them.
    table.switches = GfxDeviceSwitchesFromCommandLine();
    // With the core names gone, only a gated fallback could fill these two entries.
    m_Driver.exported.erase("glTexImage3D");
    m_Driver.exported.erase("glTexStorage2D");
    LoadEntryPoints(table, kGLApiLevelES20, &FakeResolve, &m_Driver);
    EXPECT_FALSE(HasGLExtension(table, kGLApiLevelES20, "GL_OES_texture_3D"));
    EXPECT_EQ(table.Get(kGLEntry_glTexImage3D), nullptr);
    EXPECT_EQ(table.Get(kGLEntry_glTexStorage2D), nullptr);
    EXPECT_EQ(table.Get(kGLEntry_glMapBuffer), nullptr);
    // A null entry alone would not show whether a fallback was tried; the log shows these three
    // were not even asked for.
    for (const std::string& name : m_Driver.resolved)
        EXPECT_TRUE(name != "glTexImage3DOES" && name != "glMapBufferOES" && name != "glDrawBuffersNV")
            << name;
    EXPECT_EQ(table.Get(kGLEntry_glClear), Address("glClear"));
    EXPECT_EQ(table.Get(kGLEntry_glBindVertexArray), Address("glBindVertexArray"));

    // A count of 1 hides the second argument, so the same array now stands for a run without the
    // switch.
    SetupArgv(1, argv.data());
    GLEntryPoints gated;
    gated.switches = GfxDeviceSwitchesFromCommandLine();
    LoadEntryPoints(gated, kGLApiLevelES20, &FakeResolve, &m_Driver);
    EXPECT_EQ(gated.Get(kGLEntry_glTexImage3D), Address("glTexImage3DOES"));
    EXPECT_EQ(gated.Get(kGLEntry_glTexStorage2D), Address("glTexStorage2DEXT"));
    EXPECT_EQ(gated.Get(kGLEntry_glMapBuffer), Address("glMapBufferOES"));
    EXPECT_EQ(gated.Get(kGLEntry_glDrawBuffers), Address("glDrawBuffers"))
        << "the core entry was found first";
}

TEST_F(GLESEntryPointsTest, ESExtensionStringMatchesWholeWordsAnywhere)
{
    GLEntryPoints table;
    LoadEntryPoints(table, kGLApiLevelES20, &FakeResolve, &m_Driver);
    struct Case
    {
        const char* text;
        bool present;
    };
    // A longer name must fail at its end and a prefixed one at its start. In the fourth case the
    // first hit is rejected, and the search has to go on to the second.
    const Case cases[] = {
        {"GL_EXT_texture_storage", true},       {"GL_A GL_EXT_texture_storage GL_B", true},
        {"GL_EXT_texture_storage_more", false}, {"GL_EXT_texture_storage_more GL_EXT_texture_storage", true},
        {"XGL_EXT_texture_storage", false},     {"", false},
    };
    for (const Case& c : cases)
    {
        // The string changes after loading, yet one table serves all cases because each query
        // reads the driver anew.
        m_Driver.extensionString = c.text;
        EXPECT_EQ(HasGLExtension(table, kGLApiLevelES20, "GL_EXT_texture_storage"), c.present) << c.text;
    }
    m_Driver.extensionString = "GL_A GL_B";
    EXPECT_EQ(GetGLExtensionString(table, kGLApiLevelES20), "GL_A GL_B");
}

TEST_F(GLESEntryPointsTest, IndexedExtensionsCompareExactlyAndListWithALeadingBlank)
{
    GLEntryPoints table;
    LoadEntryPoints(table, kGLApiLevelCore45, &FakeResolve, &m_Driver);
    m_Driver.extensions = {"GL_ARB_one", "GL_ARB_two"};
    EXPECT_TRUE(HasGLExtension(table, kGLApiLevelCore45, "GL_ARB_two"));
    EXPECT_FALSE(HasGLExtension(table, kGLApiLevelCore45, "GL_ARB_tw"));
    EXPECT_FALSE(HasGLExtension(table, kGLApiLevelCore45, "GL_ARB_two_three"));
    EXPECT_EQ(GetGLExtensionString(table, kGLApiLevelCore45), " GL_ARB_one GL_ARB_two");
    EXPECT_EQ(GetGLString(table, 0), "") << "a null string reads as empty";

    // A driver without the query functions answers no, never calls through null.
    GLEntryPoints empty;
    EXPECT_FALSE(HasGLExtension(empty, kGLApiLevelCore45, "GL_ARB_two"));
    EXPECT_FALSE(HasGLExtension(empty, kGLApiLevelES20, "GL_ARB_two"));
    EXPECT_EQ(GetGLExtensionString(empty, kGLApiLevelCore45), "");
    EXPECT_EQ(GetGLInteger(empty, GL_NUM_EXTENSIONS), 0);
}

void APIENTRY ExportedClear(GLbitfield) {}

TEST(GLESResolve, FunctionsTheWindowLayerDoesNotKnowComeFromTheLoadedGLLibrary)
{
    // The null pair ends the list. Static storage keeps the array alive for as long as the module
    // registry may refer to it.
    static const win32::BuiltinExport kExports[] = {{"glClear", reinterpret_cast<void*>(&ExportedClear)},
                                                    {nullptr, nullptr}};
    // Must come before the module is registered and loaded, as it checks the state with nothing to
    // resolve from.
    EXPECT_EQ(ResolveGLProc("glClear"), nullptr) << "no context, no library";
    win32::RegisterBuiltinModule("OpenGL32.dll", kExports);
    win32::HMODULE module = win32::LoadLibraryA("OpenGL32.dll");
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(ResolveGLProc("glClear"), reinterpret_cast<void*>(&ExportedClear));
    EXPECT_EQ(ResolveGLProc("glNotAFunction"), nullptr);
    win32::FreeLibrary(module);
    win32::UnregisterBuiltinModule("OpenGL32.dll");
}

TEST(GLESRealDriver, TheTableOfTheCurrentContextResolvesAndAnswers)
{
    Thread::mainThreadId = Thread::GetCurrentThreadID();
    ResetGLContextSetupForTests();
    SetGLWindowClassName(u"GLESEntryPointsTestClass");
    if (CreateMasterGLContext(kGfxLevelCore45) == 0)
        GTEST_SKIP() << "no OpenGL context here";
    GLEntryPoints table;
    LoadEntryPoints(table, kGLApiLevelCore45);
    EXPECT_NE(table.Get(kGLEntry_glClear), nullptr);
    // Compute dispatch entered core GL in 4.3 and glCreateTextures in 4.5, so these entries show
    // that the context really offers the newer functions.
    EXPECT_NE(table.Get(kGLEntry_glDispatchCompute), nullptr);
    EXPECT_NE(table.Get(kGLEntry_glCreateTextures), nullptr);
    EXPECT_NE(GetGLString(table, 1), "");
    const std::string extensions = GetGLExtensionString(table, kGLApiLevelCore45);
    // Fatal on purpose: substr(1) below would throw on an empty string.
    ASSERT_FALSE(extensions.empty());
    EXPECT_EQ(extensions[0], ' ');
    // Skips the leading blank and cuts at the next one: in " GL_A GL_B" the blank is found at 5,
    // so 4 characters from index 1 give "GL_A". With a single extension find returns npos, and
    // substr clips the huge length to the end.
    const std::string first = extensions.substr(1, extensions.find(' ', 1) - 1);
    EXPECT_TRUE(HasGLExtension(table, kGLApiLevelCore45, first.c_str())) << first;
    EXPECT_FALSE(HasGLExtension(table, kGLApiLevelCore45, "GL_ZZ_not_an_extension"));
    DefaultFramebufferBits bits;
    GetDefaultFramebufferBits(table, kGLApiLevelCore45, true, true, bits);
    EXPECT_GE(bits.red, 0);
    DestroyMasterGraphicsContext();
    ResetGLContextSetupForTests();
}
} // namespace
