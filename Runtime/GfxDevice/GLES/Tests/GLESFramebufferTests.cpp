// Framebuffers, render surfaces and texture storage of the core/ES back end: the format
// rules as tables, and on the offscreen driver the framebuffer cache, a render target
// cleared and read back, the blit passes, destroying the set target, the grab and read-back
// failures and a decompressed upload. GL calls are counted by wrapping the driver's entries.

#include "Runtime/GfxDevice/GLES/GLESApi.h"
#include "Runtime/GfxDevice/GLES/GLESFramebuffer.h"
#include "Runtime/GfxDevice/GLES/GLESFramebufferManager.h"
#include "Runtime/GfxDevice/GLES/GLESIncludes.h"
#include "Runtime/GfxDevice/GLES/GLESTextures.h"
#include "Runtime/GfxDevice/GLES/GfxDeviceGLES.h"

#include "Runtime/Foundation/Tests/CapturedLogLines.h"
#include "Runtime/Foundation/Threads/Thread.h"
#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/GfxDevice/TextureImage.h"
#include "Runtime/GfxDevice/Tests/DisplaySettingsTestSupport.h"
#include "Runtime/PlayerShell/CommandLine.h"
#include "Runtime/GfxDevice/OpenGL/GLContextSetup.h"
#include "Runtime/PlayerShell/ErrorDetails.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

// Named so that its helpers keep their own names when test files share a batch.
namespace gles_framebuffer_tests
{
namespace
{
// The initialiser runs with this unit's static initialisation, so the variable is in place before
// a test creates a device. The last argument of setenv is 0, which keeps a value already in the
// environment: another video driver can be picked from the shell. The comma expression discards
// setenv's result and yields true.
const bool kOffscreenDriver = (setenv("SDL_VIDEODRIVER", "offscreen", 0), true);

// Compatibility has a direction. A copy may drop channels but not invent them, so RG8 goes into R8
// while R8 into RG8 is refused, and ALPHA8 needs a source that has alpha. Float, integer and depth
// sources are refused for normalised destinations, whatever their channels.
TEST(GLESFramebufferFormats, CopyCompatibility)
{
    struct Case
    {
        uint32_t source, destination;
        bool compatible;
    };
    const Case cases[] = {
        {GL_RG8, GL_R8, true},         {GL_R8, GL_RG8, false},
        {GL_RGBA8, GL_RGB8, true},     {GL_RGB8, GL_RGBA8, false},
        {GL_RGBA8, GL_RGBA8, true},    {GL_RGBA16F, GL_RGBA16F, true},
        {GL_RGBA16F, GL_RGBA8, false}, {GL_RGBA8, GL_R11F_G11F_B10F, false},
        {GL_RGBA32I, GL_RGBA8, false}, {GL_DEPTH_COMPONENT24, GL_R8, false},
        {GL_RGBA8, GL_ALPHA8, true},   {GL_RGB8, GL_ALPHA8, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AreCopyCompatibleFormats(c.source, c.destination), c.compatible)
            << std::hex << c.source << " into " << c.destination;
}

TEST(GLESTextureStorage, LevelsBelowTheSmallestBlockEdgeAreLeftOut)
{
    struct Case
    {
        uint32_t format;
        int dimension, size, levels;
    };
    // A full chain for 256 has nine levels, 256 down to 1. Counting stops at the format's smallest
    // edge: 256, 128, 64, 32, 16, 8 gives 6 for the first row, stopping at 16 gives 5, and
    // stopping at 4 gives 7 for ETC1. The row of size 4 starts below its smallest edge and still
    // gets one level, so the count does not drop to zero.
    const Case cases[] = {
        {GL_COMPRESSED_RGBA_PVRTC_4BPPV1_VALUE, 2, 256, 6}, // nine levels less 4, 2 and 1
        {GL_COMPRESSED_RGBA_PVRTC_4BPPV1_VALUE, 2, 4, 1},
        {GL_COMPRESSED_RGBA_PVRTC_4BPPV1_VALUE, 4, 256, 5}, // 16 for cube faces
        {GL_COMPRESSED_RGB_PVRTC_2BPPV1_VALUE, 2, 256, 5},
        {GL_ETC1_RGB8_VALUE, 2, 256, 7},
        {GL_RGBA8, 2, 256, 9},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GLESStorageLevelCount(c.format, c.dimension, 1, GLESFullMipCount(c.size, c.size, 1)),
                  c.levels)
            << std::hex << c.format << std::dec << " at " << c.size;
    // The largest of the three extents decides the count, each halving rounded down: 40, 20, 10,
    // 5, 2, 1 makes six levels although width and height are 1.
    EXPECT_EQ(GLESFullMipCount(256, 3, 1), 9);
    EXPECT_EQ(GLESFullMipCount(1, 1, 40), 6);
}

TEST(GLESTextureStorage, UploadFormatsAndTheDecompressionWarnings)
{
    // These caps are a local object handed to the functions under test, so the results depend on
    // the fields set here and not on a driver. No context is needed.
    GraphicsCaps caps;
    caps.isES = false;
    caps.gles.textureSwizzleMode = 2;
    caps.supportsTextureFormat[14] = false;
    caps.supportsTextureFormat[12] = false;
    caps.supportsTextureFormat[32] = false;
    caps.supportsTextureFormat[10] = true;
    caps.supportsTextureFormat[6] = false; // never marked supported by the detection
    // Each pair is the format asked for and the format expected for upload. Formats 12 and 14 are
    // marked unsupported above and fall back to 4, while 10 is marked supported and passes through
    // unchanged.
    const int uploads[][2] = {{5, 4}, {2, 13}, {8, 3}, {14, 4}, {6, 4}, {1, 1}, {3, 3}, {12, 4}, {10, 10}};
    for (const auto& u : uploads)
        EXPECT_EQ(GLESUploadFormat(u[0], caps), u[1]) << "format " << u[0];
    // With the swizzle mode at 2, format 1 stayed 1 in the table above. The same request now has
    // to come out as 4, so this check must follow the loop.
    caps.gles.textureSwizzleMode = 0;
    EXPECT_EQ(GLESUploadFormat(1, caps), 4) << "alpha without swizzle on a desktop context";

    struct Case
    {
        int format;
        const char* line;
    };
    const Case warnings[] = {
        {12, "WARNING: DXT texture format is not supported, decompressing texture\n"},
        {32, "WARNING: PVRTC texture format is not supported, decompressing texture\n"},
    };
    for (const Case& c : warnings)
    {
        // The loop variable is a reference into the array, so subtracting the array's start gives
        // the row index. Iterating by value would break this.
        SCOPED_TRACE(testing::Message() << "row " << (&c - warnings));
        ::testing::internal::CaptureStdout();
        EXPECT_TRUE(GLESNeedsDecompression(c.format, caps));
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), c.line);
    }
    ::testing::internal::CaptureStdout();
    EXPECT_FALSE(GLESNeedsDecompression(10, caps)) << "supported";
    EXPECT_FALSE(GLESNeedsDecompression(4, caps)) << "not compressed";
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
}

// ---- Over recording fakes ----

std::vector<std::string> gCalls;
// Gen hands out 7 and Create hands out 9, so a name seen in a later record tells which of the two
// made it. Both fakes fill only the first element whatever the count, which is enough as long as
// one renderbuffer is requested at a time.
void APIENTRY FakeGenRenderbuffers(GLsizei, GLuint* names)
{
    names[0] = 7;
    gCalls.push_back("Gen");
}
void APIENTRY FakeCreateRenderbuffers(GLsizei, GLuint* names)
{
    names[0] = 9;
    gCalls.push_back("Create");
}
// The name is recorded so that the closing unbind shows up as its own entry, "Bind 0", and a
// missing one fails the comparison.
void APIENTRY FakeBindRenderbuffer(GLenum, GLuint name)
{
    gCalls.push_back("Bind " + std::to_string(name));
}
void APIENTRY FakeStorage(GLenum, GLenum, GLsizei, GLsizei)
{
    gCalls.push_back("Storage");
}
void APIENTRY FakeStorageMultisample(GLenum, GLsizei samples, GLenum, GLsizei, GLsizei)
{
    gCalls.push_back("StorageMultisample " + std::to_string(samples));
}
void APIENTRY FakeNamedStorage(GLuint name, GLenum, GLsizei, GLsizei)
{
    gCalls.push_back("NamedStorage " + std::to_string(name));
}
// The record holds the name first and then the sample count, as in "NamedStorageMultisample 9 4".
void APIENTRY FakeNamedStorageMultisample(GLuint name, GLsizei samples, GLenum, GLsizei, GLsizei)
{
    gCalls.push_back("NamedStorageMultisample " + std::to_string(name) + " " + std::to_string(samples));
}

// The access mode decides how the renderbuffer comes into being. Mode 0 generates, binds and
// allocates through the binding. Mode 1 allocates by name but still has to bind first, because
// glGenRenderbuffers only reserves a name and the object exists from its first bind. Mode 2 uses
// glCreateRenderbuffers, which makes the object at once, so no bind appears at all.
TEST(GLESFramebufferPrimitives, RenderbufferStorageByAccessModeAndMultisampling)
{
    struct Case
    {
        int mode, samples;
        bool multisampling;
        std::vector<std::string> calls;
    };
    // Multisampled storage takes both a sample count above 1 and the capability. Four samples
    // without the capability fall back to plain storage, and so does one sample with it.
    const Case cases[] = {
        {0, 4, true, {"Gen", "Bind 7", "StorageMultisample 4", "Bind 0"}},
        {0, 4, false, {"Gen", "Bind 7", "Storage", "Bind 0"}},
        {0, 1, true, {"Gen", "Bind 7", "Storage", "Bind 0"}},
        {1, 4, true, {"Gen", "Bind 7", "NamedStorageMultisample 7 4", "Bind 0"}},
        {2, 4, true, {"Create", "NamedStorageMultisample 9 4"}},
        {2, 2, false, {"Create", "NamedStorage 9"}},
    };
    // GLESCreateRenderbuffer takes no caps argument, so the test has to change the process-wide
    // ones and put them back at the end. The loop uses only EXPECT checks, since an ASSERT would
    // return early and leave the changed flag to later tests.
    GraphicsCaps& caps = GetGraphicsCaps();
    const bool saved = caps.supportsMultisampling;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "row " << (&c - cases));
        // A new call layer for each row keeps entries, features and bindings of one row from
        // influencing the next.
        GLESApi api;
        GLEntryPoints& e = api.Entries();
        e.entries[kGLEntry_glGenRenderbuffers] = reinterpret_cast<void*>(&FakeGenRenderbuffers);
        e.entries[kGLEntry_glCreateRenderbuffers] = reinterpret_cast<void*>(&FakeCreateRenderbuffers);
        e.entries[kGLEntry_glBindRenderbuffer] = reinterpret_cast<void*>(&FakeBindRenderbuffer);
        e.entries[kGLEntry_glRenderbufferStorage] = reinterpret_cast<void*>(&FakeStorage);
        e.entries[kGLEntry_glRenderbufferStorageMultisample] =
            reinterpret_cast<void*>(&FakeStorageMultisample);
        e.entries[kGLEntry_glNamedRenderbufferStorage] = reinterpret_cast<void*>(&FakeNamedStorage);
        e.entries[kGLEntry_glNamedRenderbufferStorageMultisample] =
            reinterpret_cast<void*>(&FakeNamedStorageMultisample);
        api.Features().directStateAccess = c.mode;
        caps.supportsMultisampling = c.multisampling;
        // Emptied directly before the call under test, so the record holds that call's GL traffic
        // and nothing from the previous row.
        gCalls.clear();
        const uint32_t name = GLESCreateRenderbuffer(api, c.samples, GL_RGBA8, 16, 16);
        EXPECT_EQ(name, c.mode == 2 ? 9u : 7u);
        EXPECT_EQ(gCalls, c.calls) << "mode " << c.mode << ", " << c.samples << " samples";
    }
    caps.supportsMultisampling = saved;
}

// The two context pointers are made-up addresses used as keys. The test works only while the
// registry compares them and does not dereference them.
TEST(GLESFramebufferRegistryTest, ContextsGetTheirOwnManagersAndKeyOneIsTheFirst)
{
    GLESApi api;
    GLESFramebufferRegistry registry;
    void* first = reinterpret_cast<void*>(uintptr_t(0x100));
    void* second = reinterpret_cast<void*>(uintptr_t(0x200));
    GLESFramebufferManager& a = registry.ActivateContext(api, first);
    GLESFramebufferManager& b = registry.ActivateContext(api, second);
    EXPECT_NE(&a, &b);
    EXPECT_EQ(registry.GetCount(), 2u);
    EXPECT_EQ(registry.GetPrimaryContext(), first);

    // The primary key is an alias and not a context of its own. It resolves to the context
    // activated first, returns that context's manager and makes it active under its real pointer,
    // which is why the count is still 2 further down.
    GLESFramebufferManager& primary =
        registry.ActivateContext(api, reinterpret_cast<void*>(GLESFramebufferRegistry::kPrimaryContextKey));
    EXPECT_EQ(&primary, &a);
    EXPECT_EQ(registry.GetActiveContext(), first);

    // Activating the current context again still resets the call layer's state.
    api.SetCaching(false);
    // The first context is already the active one here, so a shortcut that returned early for an
    // unchanged context would skip the reset and leave caching switched off.
    registry.ActivateContext(api, first);
    EXPECT_TRUE(api.IsCaching()) << "the reset ran";
    EXPECT_EQ(registry.GetCount(), 2u);

    // Forgetting all framebuffers, as opposed to forgetting a context, leaves no manager active
    // but keeps the managers themselves, so activating the second context finds the same object.
    // ForgetContext then removes that one entry, and as it was the active one, no manager is
    // active afterwards.
    registry.ForgetAllFramebuffers(api);
    EXPECT_EQ(registry.GetActiveManager(), nullptr);
    EXPECT_EQ(&registry.ActivateContext(api, second), &b) << "managers outlive a forget";
    registry.ForgetContext(second);
    EXPECT_EQ(registry.GetCount(), 1u);
    EXPECT_EQ(registry.GetActiveManager(), nullptr);
}

// ---- On the driver ----

int gGenFramebuffers = 0;
// GL entries are plain function pointers with no room for user data, so each wrapper keeps the
// driver's function in a global. It must forward through this pointer: going through the entry
// table would call the wrapper again without end.
PFNGLGENFRAMEBUFFERSPROC gRealGenFramebuffers = nullptr;
void APIENTRY CountGenFramebuffers(GLsizei count, GLuint* names)
{
    // One call can generate several names, so the counter adds the number of names and not the
    // number of calls.
    gGenFramebuffers += count;
    gRealGenFramebuffers(count, names);
}

// Counts calls of glClear alone. A clear made through the glClearBuffer or glClearNamedFramebuffer
// functions would not be seen here.
int gClears = 0;
PFNGLCLEARPROC gRealClear = nullptr;
void APIENTRY CountClear(GLbitfield mask)
{
    ++gClears;
    gRealClear(mask);
}

// Each glInvalidateFramebuffer call's attachment list.
std::vector<std::vector<GLenum>> gInvalidations;
// Stays null where the driver does not provide the function. Tests that rely on the record check
// this and skip themselves.
PFNGLINVALIDATEFRAMEBUFFERPROC gRealInvalidate = nullptr;
void APIENTRY RecordInvalidate(GLenum target, GLsizei count, const GLenum* attachments)
{
    // The list is copied because the pointer belongs to the caller and need not stay valid after
    // the call.
    gInvalidations.emplace_back(attachments, attachments + count);
    gRealInvalidate(target, count, attachments);
}

// Common record for both blit functions. The s and d arrays hold x0, y0, x1, y1 as GL takes them,
// so d[2] is a right edge and equals the width only for rectangles that start at 0.
struct BlitCall
{
    GLuint read, draw;
    GLint s[4], d[4];
    GLenum filter;
};
std::vector<BlitCall> gBlits;
PFNGLBLITFRAMEBUFFERPROC gRealBlit = nullptr;
PFNGLGETINTEGERVPROC gGetIntegerv = nullptr;
void APIENTRY RecordBlit(GLint s0, GLint s1, GLint s2, GLint s3, GLint d0, GLint d1, GLint d2, GLint d3,
                         GLbitfield mask, GLenum filter)
{
    // glBlitFramebuffer works on whatever is bound, so the two names have to be asked for at the
    // moment of the call. The query goes straight to the driver, which gives the real bindings and
    // not what the call layer believes they are.
    GLint read = 0, draw = 0;
    gGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &read);
    gGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &draw);
    gBlits.push_back({GLuint(read), GLuint(draw), {s0, s1, s2, s3}, {d0, d1, d2, d3}, filter});
    gRealBlit(s0, s1, s2, s3, d0, d1, d2, d3, mask, filter);
}
PFNGLBLITNAMEDFRAMEBUFFERPROC gRealNamedBlit = nullptr;
void APIENTRY RecordNamedBlit(GLuint read, GLuint draw, GLint s0, GLint s1, GLint s2, GLint s3, GLint d0,
                              GLint d1, GLint d2, GLint d3, GLbitfield mask, GLenum filter)
{
    // The names are arguments here, so no query is needed. Writing the same record as RecordBlit
    // lets a test check the passes without knowing which access mode the device chose.
    gBlits.push_back({read, draw, {s0, s1, s2, s3}, {d0, d1, d2, d3}, filter});
    gRealNamedBlit(read, draw, s0, s1, s2, s3, d0, d1, d2, d3, mask, filter);
}

// Each test creates its own device through Create, which hooks the entry points, and TearDown
// undoes the process-wide state it touched. The counters are globals and are reset in SetUp, so a
// test may compare them with absolute numbers.
class GLESFramebufferDeviceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Declares the thread running the test to be the main thread, before a device exists.
        Thread::mainThreadId = Thread::GetCurrentThreadID();
        ResetGLContextSetupForTests();
        ClearErrorDetails();
        TextureIdMap::Initialize();
        gBlits.clear();
        gGenFramebuffers = 0;
        gClears = 0;
        gInvalidations.clear();
    }
    void TearDown() override
    {
        // The global device pointer is cleared before the object is destroyed, so it does not
        // point at a dead device in between. The command line is emptied as well, or an option
        // such as "-no-extensions" would carry over into the next test.
        if (IsGfxDevice())
            SetGfxDevice(nullptr);
        m_Device.reset();
        SetupArgv(0, nullptr);
        ResetGLContextSetupForTests();
        ClearErrorDetails();
    }
    // Returns null when no device could be created, which the tests turn into a skip. The fixture
    // keeps ownership and the returned pointer is valid until TearDown. The option has to be on
    // the command line before the device is created, because the display settings are read from it
    // in the same expression.
    GfxDeviceGLES* Create(int level, const char* option = nullptr)
    {
        if (option != nullptr)
        {
            // Static storage keeps the array alive after this function returns, until TearDown
            // installs an empty command line. The third element is never written and so stays
            // null, ending the list.
            static const char* argv[3];
            argv[0] = "test";
            argv[1] = option;
            SetupArgv(2, argv);
        }
        ::testing::internal::CaptureStdout();
        m_Device.reset(
            static_cast<GfxDeviceGLES*>(CreateGfxDeviceGLES(level, DisplaySettingsFromCommandLine())));
        m_Console = ::testing::internal::GetCapturedStdout();
        if (m_Device != nullptr)
        {
            // The hooks go in after creation, so GL calls made while the device starts up are not
            // counted. For each slot the driver's function has to be saved before the slot is
            // overwritten, otherwise the wrapper would end up forwarding to itself.
            GLEntryPoints& entries = m_Device->GetApi().Entries();
            gGetIntegerv = entries.As<PFNGLGETINTEGERVPROC>(kGLEntry_glGetIntegerv);
            gRealGenFramebuffers = entries.As<PFNGLGENFRAMEBUFFERSPROC>(kGLEntry_glGenFramebuffers);
            entries.entries[kGLEntry_glGenFramebuffers] = reinterpret_cast<void*>(&CountGenFramebuffers);
            gRealClear = entries.As<PFNGLCLEARPROC>(kGLEntry_glClear);
            entries.entries[kGLEntry_glClear] = reinterpret_cast<void*>(&CountClear);
            gRealInvalidate = entries.As<PFNGLINVALIDATEFRAMEBUFFERPROC>(kGLEntry_glInvalidateFramebuffer);
            // An entry the driver lacks is left null. Wrapping it would make the function look
            // available, and the wrapper would then call through a null pointer. The named blit
            // below is treated the same way.
            if (gRealInvalidate != nullptr)
                entries.entries[kGLEntry_glInvalidateFramebuffer] =
                    reinterpret_cast<void*>(&RecordInvalidate);
            gRealBlit = entries.As<PFNGLBLITFRAMEBUFFERPROC>(kGLEntry_glBlitFramebuffer);
            entries.entries[kGLEntry_glBlitFramebuffer] = reinterpret_cast<void*>(&RecordBlit);
            gRealNamedBlit = entries.As<PFNGLBLITNAMEDFRAMEBUFFERPROC>(kGLEntry_glBlitNamedFramebuffer);
            if (gRealNamedBlit != nullptr)
                entries.entries[kGLEntry_glBlitNamedFramebuffer] = reinterpret_cast<void*>(&RecordNamedBlit);
        }
        return m_Device.get();
    }
    // Every surface gets a new texture ID, so two calls never share a texture. The caller has to
    // hand the result back through DestroyRenderSurface, wrapped in a RenderSurfaceHandle.
    RenderSurfaceGLES* Color(int width, int height, TextureDimension dimension = kTexDim2D,
                             uint32_t flags = 0)
    {
        RenderSurfaceHandle handle = m_Device->CreateRenderColorSurface(GfxDevice::CreateTextureID(), width,
                                                                        height, 1, 1, dimension, 0, flags);
        return static_cast<RenderSurfaceGLES*>(handle.object);
    }
    // Builds a setup with exactly one colour slot. The depth may be null. Work that belongs to
    // entering the target, such as a don't-care clear, needs a following Prepare.
    void SetTarget(RenderSurfaceGLES* color, RenderSurfaceGLES* depth, int mip = 0, int face = 0)
    {
        RenderSurfaceSetup setup;
        setup.color[0] = color;
        setup.depth = depth;
        setup.colorCount = 1;
        setup.mipLevel = mip;
        setup.cubemapFace = face;
        m_Device->SetRenderTargets(setup);
    }
    // glGetError also clears the flag it returns, and an error stays flagged until it is asked
    // for. One check at the end of a test therefore covers the GL calls before it. Without the
    // entry point the result is 0, the same as no error.
    uint32_t GLError() const
    {
        auto getError = m_Device->GetApi().Entries().As<PFNGLGETERRORPROC>(kGLEntry_glGetError);
        return getError != nullptr ? getError() : 0;
    }

    std::unique_ptr<GfxDeviceGLES> m_Device;
    std::string m_Console;
};

// This has to be a macro: it declares the variable in the test's own scope, and GTEST_SKIP returns
// from the function it is expanded in, which in a helper would only leave the helper. The
// arguments are variadic so that the option can be omitted.
#define CREATE_OR_SKIP(...)                                                                                  \
    GfxDeviceGLES* device = Create(__VA_ARGS__);                                                             \
    if (device == nullptr)                                                                                   \
    GTEST_SKIP() << "no OpenGL context here: " << GetErrorDetails()

TEST_F(GLESFramebufferDeviceTest, SameSurfacesShareOneFramebufferAnotherMipOrFaceGetsANewOne)
{
    CREATE_OR_SKIP(kGfxLevelCore45);
    GLESFramebufferManager* manager = device->GetFramebufferManager();
    ASSERT_NE(manager, nullptr);
    // Level 1 is set as a target further down, so the surface needs its mip chain.
    RenderSurfaceGLES* color = Color(64, 32, kTexDim2D, kGLESSurfaceMipChain);
    RenderSurfaceHandle depthHandle = device->CreateRenderDepthSurface(0, 64, 32, 1, kTexDim2D, 2, 0);
    auto* depth = static_cast<RenderSurfaceGLES*>(depthHandle.object);
    ASSERT_NE(color, nullptr);
    ASSERT_NE(depth, nullptr);
    EXPECT_NE(depth->renderbuffer, 0u) << "a depth surface without texture is a renderbuffer";

    // The manager may already hold framebuffers of its own, so the test compares against this
    // starting count and not against zero.
    const size_t cached = manager->CachedFramebufferCount();
    SetTarget(color, depth);
    const uint32_t first = manager->CurrentFramebuffer();
    SetTarget(color, depth);
    EXPECT_EQ(manager->CurrentFramebuffer(), first);
    EXPECT_EQ(gGenFramebuffers, 1);
    EXPECT_EQ(manager->CachedFramebufferCount(), cached + 1);

    SetTarget(color, depth, 1);
    EXPECT_NE(manager->CurrentFramebuffer(), first) << "another mip level";
    EXPECT_EQ(gGenFramebuffers, 2);

    RenderSurfaceGLES* cube = Color(16, 16, kTexDimCube);
    SetTarget(cube, nullptr, 0, 0);
    const uint32_t face0 = manager->CurrentFramebuffer();
    SetTarget(cube, nullptr, 0, 1);
    EXPECT_NE(manager->CurrentFramebuffer(), face0) << "another cube face";
    SetTarget(cube, nullptr, 0, 1);
    // Four in total: two for the mip levels of the colour surface and one for each of the two cube
    // faces. Setting face 1 a second time is served from the cache and adds none.
    EXPECT_EQ(gGenFramebuffers, 4);
    EXPECT_EQ(GLError(), 0u);

    RenderSurfaceHandle handles[] = {RenderSurfaceHandle(color), depthHandle, RenderSurfaceHandle(cube)};
    // The targets are left before they are destroyed, because destroying a surface that is still
    // set logs a warning and forces a switch. Destroying a surface drops each cached framebuffer
    // that refers to it, so all four are gone and the count is back at its start.
    SetTarget(manager->BackBufferColor(), manager->BackBufferDepth());
    for (RenderSurfaceHandle& handle : handles)
        device->DestroyRenderSurface(handle);
    EXPECT_EQ(manager->CachedFramebufferCount(), cached) << "the framebuffers went with their surfaces";
}

TEST_F(GLESFramebufferDeviceTest, RenderTargetIsClearedAndReadBackWhileTheBackBufferKeepsItsColour)
{
    CREATE_OR_SKIP(kGfxLevelCore45);
    device->BeginFrame();
    GLESFramebufferManager* manager = device->GetFramebufferManager();
    // The back buffer is made blue before the render target is made red. If the second clear
    // reached the wrong framebuffer, the check at the end would find red there.
    device->Clear(kGfxClearColor, ColorRGBAf(0.0f, 0.0f, 1.0f, 1.0f), 1.0f, 0);

    RenderSurfaceGLES* color = Color(8, 8);
    SetTarget(color, nullptr);
    device->SetViewport(RectInt(0, 0, 8, 8));
    device->Clear(kGfxClearColor, ColorRGBAf(1.0f, 0.0f, 0.0f, 1.0f), 1.0f, 0);
    // Four rows of 12 bytes make 48, so the last pixel occupies bytes 45 to 47, with red at 45 and
    // blue at 47.
    uint8_t pixels[4 * 4 * 3] = {};
    ImageReference image(4, 4, 12, kTexFormatRGB24, pixels);
    ASSERT_TRUE(device->ReadbackImage(image, 2, 2, 4, 4, 0, 0));
    EXPECT_EQ(pixels[0], 255);
    EXPECT_EQ(pixels[1], 0);
    EXPECT_EQ(pixels[47], 0);
    EXPECT_EQ(pixels[45], 255) << "the last pixel, read through the RGBA32 buffer";

    // Unsupported image formats and rectangles outside the image read nothing.
    uint8_t block[16] = {};
    ImageReference dxt(4, 4, 8, kTexFormatDXT1, block);
    EXPECT_FALSE(device->ReadbackImage(dxt, 0, 0, 4, 4, 0, 0));
    // Fails on the destination offset alone: four columns starting at column 1 would need a fifth
    // column in an image four wide.
    EXPECT_FALSE(device->ReadbackImage(image, 0, 0, 4, 4, 1, 0));

    // ReadbackImage reads from the target that is set, so the back buffer has to be set again
    // before its pixel can be checked.
    SetTarget(manager->BackBufferColor(), manager->BackBufferDepth());
    uint8_t back[4] = {};
    ImageReference backImage(1, 1, 4, kTexFormatRGBA32, back);
    ASSERT_TRUE(device->ReadbackImage(backImage, 0, 0, 1, 1, 0, 0));
    EXPECT_EQ(back[2], 255) << "the back buffer kept its clear";
    EXPECT_EQ(back[0], 0);
    RenderSurfaceHandle handle(color);
    device->DestroyRenderSurface(handle);
    device->EndFrame();
    EXPECT_EQ(GLError(), 0u);
}

TEST_F(GLESFramebufferDeviceTest, DestroyingTheSetTargetWarnsAndReturnsToTheBackBuffer)
{
    CREATE_OR_SKIP(kGfxLevelCore45);
    logcapture::ScopedCapture log;
    GLESFramebufferManager* manager = device->GetFramebufferManager();
    RenderSurfaceGLES* color = Color(8, 8);
    RenderSurfaceGLES* unused = Color(8, 8);
    SetTarget(color, nullptr);
    device->Clear(kGfxClearColor, ColorRGBAf(1.0f, 0.0f, 0.0f, 1.0f), 1.0f, 0);
    RenderSurfaceHandle handle(color);
    device->DestroyRenderSurface(handle);
    ASSERT_EQ(log.Size(), 1u);
    // Comparing the position with 0 tests for a prefix, so the line may carry further text after
    // the message.
    EXPECT_EQ(log.Lines()[0].find(
                  "RenderTexture warning: Destroying active render texture. Switching to main context."),
              0u)
        << log.Lines()[0];
    // The manager's setup and the GL binding are checked separately, since one could be switched
    // back while the other still named the destroyed target. The handle is passed by reference and
    // comes back invalid.
    EXPECT_EQ(manager->CurrentSetup().color[0], manager->BackBufferColor());
    EXPECT_EQ(GLESGetBoundFramebuffer(device->GetApi(), kGLESDrawFramebuffer), 0);
    EXPECT_FALSE(handle.IsValid());

    RenderSurfaceHandle other(unused);
    device->DestroyRenderSurface(other);
    EXPECT_EQ(log.Size(), 1u) << "a surface in no setup goes silently";
}

TEST_F(GLESFramebufferDeviceTest, ForceClampedScaledBlitFromMultisamplingResolvesFirstThenScalesLinearly)
{
    CREATE_OR_SKIP(kGfxLevelCore45, "-force-clamped");
    // The option must have switched scaled multisample blits off, otherwise the two-pass route
    // tested below would not be taken.
    ASSERT_FALSE(GetGraphicsCaps().gles.scaledMultisampleBlit);
    if (GetGraphicsCaps().gles.maxSamples < 4 || !GetGraphicsCaps().supportsMultisampling)
        GTEST_SKIP() << "no 4x multisampling";
    GLESApi& api = device->GetApi();
    auto genFramebuffers = reinterpret_cast<PFNGLGENFRAMEBUFFERSPROC>(&CountGenFramebuffers);
    auto attach = api.Entries().As<PFNGLFRAMEBUFFERRENDERBUFFERPROC>(kGLEntry_glFramebufferRenderbuffer);
    // The framebuffer is bound before the attachment because a generated name becomes an object
    // only on its first bind, and because attaching to GL_FRAMEBUFFER means the draw binding. The
    // completeness check is an EXPECT since ASSERT cannot be used in a function that returns a
    // value.
    auto makeTarget = [&](int samples, int size)
    {
        GLuint framebuffer = 0;
        genFramebuffers(1, &framebuffer);
        const uint32_t renderbuffer = GLESCreateRenderbuffer(api, samples, GL_RGBA8, size, size);
        GLESBindFramebuffer(api, kGLESDrawFramebuffer, framebuffer);
        attach(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, renderbuffer);
        EXPECT_TRUE(GLESIsFramebufferComplete(api, framebuffer));
        return framebuffer;
    };
    // The intermediate has the size of the source and a single sample, as a multisample resolve
    // cannot change the size. Only the destination is larger.
    const GLuint source = makeTarget(4, 32), intermediate = makeTarget(1, 32),
                 destination = makeTarget(1, 64);
    // Gives the draw binding a known value, so that the later check for 0 shows the blit put it
    // back.
    GLESBindFramebuffer(api, kGLESDrawFramebuffer, 0);

    GLESBlitRequest request;
    request.source = source;
    request.sourceKind = kGLESReadBufferColor0;
    request.destination = destination;
    request.intermediate = intermediate;
    request.sourceRect = RectInt(0, 0, 32, 32);
    request.destinationRect = RectInt(0, 0, 64, 64);
    // GL refuses a plain blit that resolves and scales at once. The request therefore becomes a 32
    // to 32 resolve with nearest filtering, then a 32 to 64 blit between single-sampled
    // framebuffers, where linear filtering is allowed.
    GLESBlitFramebuffer(api, request);
    ASSERT_EQ(gBlits.size(), 2u);
    EXPECT_EQ(gBlits[0].read, source);
    EXPECT_EQ(gBlits[0].draw, intermediate);
    EXPECT_EQ(gBlits[0].filter, GLenum(GL_NEAREST));
    EXPECT_EQ(gBlits[0].d[2], 32) << "same size into the intermediate";
    EXPECT_EQ(gBlits[1].read, intermediate);
    EXPECT_EQ(gBlits[1].draw, destination);
    EXPECT_EQ(gBlits[1].filter, GLenum(GL_LINEAR));
    EXPECT_EQ(gBlits[1].d[2], 64);
    EXPECT_EQ(GLESGetBoundFramebuffer(api, kGLESDrawFramebuffer), 0) << "bindings restored";

    // A same-size blit from the multisampled source is one nearest resolve.
    gBlits.clear();
    // The destination is now the same framebuffer as the request's intermediate. Equal rectangles
    // make the second pass unnecessary, so the intermediate is not used as a stopover and is not
    // blitted onto itself.
    request.destination = intermediate;
    request.destinationRect = request.sourceRect;
    GLESBlitFramebuffer(api, request);
    ASSERT_EQ(gBlits.size(), 1u);
    EXPECT_EQ(gBlits[0].filter, GLenum(GL_NEAREST));
    EXPECT_EQ(GLError(), 0u);

    // Deleting the framebuffer bound for reading leaves 0 bound there.
    GLESBindFramebuffer(api, kGLESReadFramebuffer, source);
    // The name is passed by reference and set to -1 by the deletion, hence the separate signed
    // copy.
    int name = int(source);
    GLESDeleteFramebuffer(api, name);
    EXPECT_EQ(name, -1);
    EXPECT_EQ(GLESGetBoundFramebuffer(api, kGLESReadFramebuffer), 0);
    // Starts at -1 so that a query that wrote nothing would not pass for a binding of 0.
    GLint bound = -1;
    gGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &bound);
    EXPECT_EQ(bound, 0);
}

TEST_F(GLESFramebufferDeviceTest, GrabIntoAnIncompatibleFormatIsReportedAndLeavesTheTexture)
{
    CREATE_OR_SKIP(kGfxLevelCore45);
    logcapture::ScopedCapture log;
    GLESFramebufferManager* manager = device->GetFramebufferManager();
    SetTarget(manager->BackBufferColor(), manager->BackBufferDepth());
    RenderSurfaceGLES* target = Color(4, 4);
    // An integer destination: neither copyable, nor blittable from a normalised source.
    target->internalFormat = GL_RG32I;
    device->GrabIntoRenderTexture(RenderSurfaceHandle(target), RenderSurfaceHandle(), 0, 0, 4, 4);
    ASSERT_EQ(log.Size(), 1u);
    EXPECT_EQ(log.Lines()[0], "Unsupported render texture format :" + std::to_string(GL_RG32I));
    // Only the surface's record was changed, not its GL texture. The format is put back before the
    // surface is destroyed, so the two agree again.
    target->internalFormat = GL_RGBA8;
    RenderSurfaceHandle handle(target);
    device->DestroyRenderSurface(handle);
}

TEST_F(GLESFramebufferDeviceTest, GrabCopiesTheBackBufferIntoARenderTexture)
{
    CREATE_OR_SKIP(kGfxLevelCore45);
    logcapture::ScopedCapture log;
    GLESFramebufferManager* manager = device->GetFramebufferManager();
    device->BeginFrame();
    SetTarget(manager->BackBufferColor(), manager->BackBufferDepth());
    device->Clear(kGfxClearColor, ColorRGBAf(0.0f, 1.0f, 0.0f, 1.0f), 1.0f, 0);
    RenderSurfaceGLES* target = Color(4, 4);
    // The copy from the back buffer depends on a compatible destination format, so this is settled
    // before the grab and a failure here is not mistaken for a failed copy.
    ASSERT_EQ(target->internalFormat, uint32_t(GL_RGBA8));
    device->GrabIntoRenderTexture(RenderSurfaceHandle(target), RenderSurfaceHandle(), 0, 0, 4, 4);
    // Google Test evaluates the streamed text only when the check fails, and then the log has at
    // least one line, so indexing the first one is valid.
    EXPECT_TRUE(log.Empty()) << log.Lines()[0];

    SetTarget(target, nullptr);
    uint8_t pixel[4] = {};
    ImageReference image(1, 1, 4, kTexFormatRGBA32, pixel);
    // Pixel (3, 3) is the far corner of the 4 x 4 target, so it is green only if the grab reached
    // the edge.
    ASSERT_TRUE(device->ReadbackImage(image, 3, 3, 1, 1, 0, 0));
    EXPECT_EQ(pixel[0], 0);
    EXPECT_EQ(pixel[1], 255);
    EXPECT_EQ(pixel[3], 255);
    SetTarget(manager->BackBufferColor(), manager->BackBufferDepth());
    RenderSurfaceHandle handle(target);
    device->DestroyRenderSurface(handle);
    device->EndFrame();
    EXPECT_EQ(GLError(), 0u);
}

TEST_F(GLESFramebufferDeviceTest, GrabFromARenderTextureDrawsItIntoTheDestination)
{
    CREATE_OR_SKIP(kGfxLevelCore45);
    logcapture::ScopedCapture log;
    GLESFramebufferManager* manager = device->GetFramebufferManager();
    device->BeginFrame();
    RenderSurfaceGLES* source = Color(8, 8);
    RenderSurfaceGLES* target = Color(4, 4);
    SetTarget(source, nullptr);
    device->Clear(kGfxClearColor, ColorRGBAf(1.0f, 0.0f, 1.0f, 1.0f), 1.0f, 0);
    // The source is the target currently set, not the back buffer. The region starts at (2, 2) and
    // ends at 6, inside the 8 x 8 source, and fills the whole 4 x 4 destination.
    device->GrabIntoRenderTexture(RenderSurfaceHandle(target), RenderSurfaceHandle(), 2, 2, 4, 4);
    EXPECT_TRUE(log.Empty()) << log.Lines()[0];

    SetTarget(target, nullptr);
    uint8_t pixel[4] = {};
    ImageReference image(1, 1, 4, kTexFormatRGBA32, pixel);
    ASSERT_TRUE(device->ReadbackImage(image, 1, 1, 1, 1, 0, 0));
    EXPECT_EQ(pixel[0], 255);
    EXPECT_EQ(pixel[1], 0);
    EXPECT_EQ(pixel[2], 255);
    SetTarget(manager->BackBufferColor(), manager->BackBufferDepth());
    RenderSurfaceHandle handles[] = {RenderSurfaceHandle(source), RenderSurfaceHandle(target)};
    for (RenderSurfaceHandle& handle : handles)
        device->DestroyRenderSurface(handle);
    device->EndFrame();
    EXPECT_EQ(GLError(), 0u);
}

TEST_F(GLESFramebufferDeviceTest, ClearOnDontCareClearsATargetEnteredAsDontCare)
{
    CREATE_OR_SKIP(kGfxLevelCore45);
    // A reference to the process-wide caps: the flag changed here applies to the running device
    // and has to be restored at the end of the test.
    GraphicsCapsGLES& gles = GetGraphicsCaps().gles;
    const bool saved = gles.clearOnDontCareLoad;
    gles.clearOnDontCareLoad = true; // as on tiled GPUs that clear a don't-care target on entry
    GLESFramebufferManager* manager = device->GetFramebufferManager();

    // A target entered as don't-care without a covering clear is cleared on entry.
    RenderSurfaceGLES* color = Color(8, 8);
    color->loadAction = kGLESLoadActionDontCare;
    gClears = 0;
    SetTarget(color, nullptr);
    manager->Prepare();
    EXPECT_EQ(gClears, 1);
    EXPECT_EQ(color->loadAction, kGLESLoadActionLoad) << "cleared once, loaded afterwards";
    // Goes away and comes back. The total staying at 1 shows two things: entering the back buffer
    // adds no clear, and the colour surface, now marked as loaded, is not cleared a second time.
    SetTarget(manager->BackBufferColor(), manager->BackBufferDepth());
    manager->Prepare();
    SetTarget(color, nullptr);
    manager->Prepare();
    EXPECT_EQ(gClears, 1) << "entered again with its contents";
    SetTarget(manager->BackBufferColor(), manager->BackBufferDepth());
    RenderSurfaceHandle handle(color);
    device->DestroyRenderSurface(handle);
    gles.clearOnDontCareLoad = saved;
}

TEST_F(GLESFramebufferDeviceTest, DiscardsAreFlushedAgainstTheSetupBeingLeft)
{
    CREATE_OR_SKIP(kGfxLevelCore45);
    // Both conditions matter: the capability makes the manager invalidate at all, and the wrapper
    // is installed only if the driver has the function.
    if (!GetGraphicsCaps().gles.framebufferInvalidate || gRealInvalidate == nullptr)
        GTEST_SKIP() << "no framebuffer invalidation";
    GLESFramebufferManager* manager = device->GetFramebufferManager();
    RenderSurfaceGLES* first = Color(8, 8);
    RenderSurfaceGLES* second = Color(8, 8);
    RenderSurfaceSetup two;
    two.color[0] = first;
    two.color[1] = second;
    two.colorCount = 2;
    device->SetRenderTargets(two);
    manager->Prepare();
    // This only marks the surface; the invalidation itself is carried out later. The surface stays
    // attached in slot 1 until the setup changes.
    manager->DiscardContents(second);
    ASSERT_EQ(second->storeAction, kGLESStoreActionDiscard);

    // Leaving the two-colour setup for a one-colour one: the discard of slot 1 belongs to the
    // setup left and is carried out now, not kept for a later setup.
    gInvalidations.clear();
    // After this switch the second surface has no slot any more, so the attachment to invalidate
    // can be worked out only from the old setup. The store action returns to store, which keeps
    // the discard from being applied twice.
    SetTarget(first, nullptr);
    EXPECT_EQ(second->storeAction, kGLESStoreActionStore);
    ASSERT_EQ(gInvalidations.size(), 1u);
    EXPECT_EQ(gInvalidations[0], std::vector<GLenum>{GL_COLOR_ATTACHMENT0 + 1});
    manager->Prepare();
    SetTarget(manager->BackBufferColor(), manager->BackBufferDepth());
    EXPECT_EQ(gInvalidations.size(), 1u) << "nothing left to flush";
    for (RenderSurfaceGLES* surface : {first, second})
    {
        RenderSurfaceHandle handle(surface);
        device->DestroyRenderSurface(handle);
    }
    EXPECT_EQ(GLError(), 0u);
}

TEST_F(GLESFramebufferDeviceTest, ATextureBoundBehindTheDevicesBackIsBoundAgain)
{
    CREATE_OR_SKIP(kGfxLevelCore45);
    // The framebuffer manager's temporary surfaces (a read-back of a multisampled back buffer
    // makes one and deletes it) bind textures through the API layer; the next draw that wants
    // the texture the unit held before must bind it again, not trust its own shadow.
    GLESApi& api = device->GetApi();
    const uint32_t wanted = api.CreateTexture(kTexDim2D), other = api.CreateTexture(kTexDim2D);
    device->SetTextureUnit(0, wanted, kTexDim2D, kGLESSamplerNone);
    // The unit is selected before the bind that goes around the device. It also has to be the
    // active one for the query below, as GL_TEXTURE_BINDING_2D reports the active unit only.
    api.ActiveTexture(0);
    api.BindTexture(other, kTexDim2D);
    device->SetTextureUnit(0, wanted, kTexDim2D, kGLESSamplerNone);
    GLint bound = 0;
    gGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ(GLuint(bound), wanted);
    for (uint32_t name : {wanted, other})
    {
        int texture = int(name);
        api.DeleteTexture(texture);
    }
    EXPECT_EQ(GLError(), 0u);
}

TEST_F(GLESFramebufferDeviceTest, BothDontCareFlagsInvalidateAndClear)
{
    CREATE_OR_SKIP(kGfxLevelCore45);
    if (!GetGraphicsCaps().gles.framebufferInvalidate || gRealInvalidate == nullptr)
        GTEST_SKIP() << "no framebuffer invalidation";
    GraphicsCapsGLES& gles = GetGraphicsCaps().gles;
    // A copy of the whole structure, since two flags change. The other name is a reference, so
    // assigning the copy back at the end restores the process-wide caps.
    const GraphicsCapsGLES saved = gles;
    gles.invalidateOnDontCareLoad = true;
    gles.clearOnDontCareLoad = true;
    GLESFramebufferManager* manager = device->GetFramebufferManager();
    RenderSurfaceGLES* color = Color(8, 8);
    color->loadAction = kGLESLoadActionDontCare;
    SetTarget(color, nullptr);
    // The counters are cleared between SetTarget and Prepare, so the single invalidation and the
    // single clear counted below both come from Prepare.
    gClears = 0;
    gInvalidations.clear();
    manager->Prepare();
    EXPECT_EQ(gInvalidations.size(), 1u) << "the invalidate flag is honoured";
    EXPECT_EQ(gClears, 1) << "and so is the clear flag";
    EXPECT_EQ(color->loadAction, kGLESLoadActionLoad);
    SetTarget(manager->BackBufferColor(), manager->BackBufferDepth());
    RenderSurfaceHandle handle(color);
    device->DestroyRenderSurface(handle);
    gles = saved;
}

TEST_F(GLESFramebufferDeviceTest, DepthOnlyTargetDrawsToNoColourBufferWhereTheDriverNeedsIt)
{
    CREATE_OR_SKIP(kGfxLevelCore45);
    GraphicsCapsGLES& gles = GetGraphicsCaps().gles;
    const bool saved = gles.depthOnlyDrawBuffers;
    // Forced on so that the path runs whatever the driver reports. Some GL versions treat a
    // framebuffer as incomplete if its draw buffer names a colour attachment that is not there,
    // which a depth-only target would otherwise do.
    gles.depthOnlyDrawBuffers = true;
    RenderSurfaceHandle depthHandle = device->CreateRenderDepthSurface(0, 16, 16, 1, kTexDim2D, 2, 0);
    RenderSurfaceSetup setup;
    setup.colorCount = 0;
    setup.depth = depthHandle.object;
    device->SetRenderTargets(setup);
    GLESFramebufferManager* manager = device->GetFramebufferManager();
    manager->Prepare();
    // Must hold before the query, because GL_DRAW_BUFFER0 describes the framebuffer that is bound,
    // and with 0 bound it would describe the back buffer.
    ASSERT_NE(manager->ActiveFramebuffer(), 0u);
    GLint drawBuffer = -1;
    gGetIntegerv(GL_DRAW_BUFFER0, &drawBuffer);
    EXPECT_EQ(drawBuffer, GL_NONE);
    EXPECT_TRUE(GLESIsFramebufferComplete(device->GetApi(), manager->ActiveFramebuffer()));
    SetTarget(manager->BackBufferColor(), manager->BackBufferDepth());
    device->DestroyRenderSurface(depthHandle);
    gles.depthOnlyDrawBuffers = saved;
    EXPECT_EQ(GLError(), 0u);
}

TEST_F(GLESFramebufferDeviceTest, WithoutExtensionsDXT5IsDecompressedWithItsLevels)
{
    CREATE_OR_SKIP(kGfxLevelCore45, "-no-extensions");
    ASSERT_FALSE(GetGraphicsCaps().supportsTextureFormat[kTexFormatDXT5]);
    // 8 x 8 DXT5 with its 4 x 4, 2 x 2 and 1 x 1 levels: 64 + 16 + 16 + 16 bytes.
    std::vector<uint8_t> data(112, 0);
    // Seven blocks get the same contents. The bytes left at zero include the per-pixel selectors,
    // and selector 0 picks the first endpoint, so every pixel decodes to opaque red on each level.
    for (size_t block = 0; block < data.size(); block += 16)
    {
        data[block] = 255; // alpha endpoints 255, 255
        data[block + 1] = 255;
        data[block + 8] = 0x00; // colour 0 red in 5:6:5
        data[block + 9] = 0xF8;
    }
    const TextureID texture = GfxDevice::CreateTextureID();
    ::testing::internal::CaptureStdout();
    device->UploadTexture2D(texture, kTexDim2D, data.data(), int(data.size()), 8, 8, kTexFormatDXT5, 4, 0, 0,
                            0);
    const std::string console = ::testing::internal::GetCapturedStdout();
    // One warning for the whole upload, not one for each of the four levels.
    EXPECT_EQ(console, "WARNING: DXT texture format is not supported, decompressing texture\n");
    EXPECT_EQ(GLError(), 0u);

    // The levels are RGBA: read level 1 back.
    auto getTextureImage =
        device->GetApi().Entries().As<PFNGLGETTEXTUREIMAGEPROC>(kGLEntry_glGetTextureImage);
    if (getTextureImage == nullptr)
        GTEST_SKIP() << "no texture read-back";
    uint8_t level1[4 * 4 * 4] = {};
    getTextureImage(device->GetTextureRecord(texture)->texture, 1, GL_RGBA, GL_UNSIGNED_BYTE, sizeof(level1),
                    level1);
    // Level 1 is checked and not level 0, which shows that the levels after the first are
    // decompressed from their own place in the buffer, here starting at byte 64.
    EXPECT_EQ(level1[0], 255);
    EXPECT_EQ(level1[1], 0);
    EXPECT_EQ(level1[3], 255);
    device->DeleteTexture(texture);

    // A short buffer stops at the last whole level instead of reading past it.
    ::testing::internal::CaptureStdout();
    // Level 0 takes 64 of the 70 bytes and level 1 would end at byte 80, so only level 0 is whole.
    // The output is captured just to keep it out of the log, and it must be collected again
    // because Google Test allows one stdout capture at a time.
    device->UploadTexture2D(texture, kTexDim2D, data.data(), 70, 8, 8, kTexFormatDXT5, 4, 0, 0, 0);
    ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(GLError(), 0u);
    device->DeleteTexture(texture);
}
} // namespace
} // namespace gles_framebuffer_tests
