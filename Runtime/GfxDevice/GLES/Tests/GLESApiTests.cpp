// The call layer's shadow copy: which requests reach GL before and after the first state
// reset, and what deleting a bound object unbinds first. GL is a table of recording fakes.

#include "Runtime/GfxDevice/GLES/GLESApi.h"
#include "Runtime/GfxDevice/GLES/GLESIncludes.h"
#include "Runtime/Foundation/Threads/Thread.h"
#include "Runtime/GfxDevice/OpenGL/GraphicsContextGL.h"
#include "Runtime/GfxDevice/OpenGL/GLContextSetup.h"

#include "Platform/Win32/Wgl.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include <string>
#include <vector>

namespace
{
// Checks which GL calls GLESApi lets through, by filling its entry table with fakes that append a
// line of text to one shared list and comparing that list with the expected sequence. The fixture
// tests need no driver; most issue a request, clear the list, issue another and look at what
// arrived. The last test runs the same layer on a real context and reads a pixel and GL's error
// state instead. This constant selects the offscreen video driver before main, unless the
// environment already names one.
const bool kOffscreenDriver = (setenv("SDL_VIDEODRIVER", "offscreen", 0), true);
// One list for all fakes, in call order. Enums are written in hex and object names in decimal; it
// outlives each fixture, so SetUp has to empty it.
std::vector<std::string> gCalls;
// Lower case with no prefix or leading zeros: GL_TEXTURE_2D, 0x0DE1, reads "de1" in the
// expectations.
std::string Hex(unsigned value)
{
    char text[16];
    snprintf(text, sizeof(text), "%x", value);
    return text;
}

// The fakes need APIENTRY because the layer calls them through GL function pointers, which carry
// that calling convention.
void APIENTRY FakeUseProgram(GLuint program)
{
    gCalls.push_back("UseProgram " + std::to_string(program));
}
void APIENTRY FakeDeleteProgram(GLuint program)
{
    gCalls.push_back("DeleteProgram " + std::to_string(program));
}
void APIENTRY FakeBindBuffer(GLenum target, GLuint buffer)
{
    gCalls.push_back("BindBuffer " + Hex(target) + " " + std::to_string(buffer));
}
void APIENTRY FakeBindBufferBase(GLenum target, GLuint index, GLuint buffer)
{
    gCalls.push_back("BindBufferBase " + Hex(target) + " " + std::to_string(index) + " " +
                     std::to_string(buffer));
}
// Logs just the first name, so the count of a delete with several buffers would not show.
void APIENTRY FakeDeleteBuffers(GLsizei, const GLuint* buffers)
{
    gCalls.push_back("DeleteBuffers " + std::to_string(buffers[0]));
}
void APIENTRY FakeBindTexture(GLenum target, GLuint texture)
{
    gCalls.push_back("BindTexture " + Hex(target) + " " + std::to_string(texture));
}
void APIENTRY FakeActiveTexture(GLenum unit)
{
    // Written as a unit index, not an enum: GL_TEXTURE0 + 3 is logged as 3.
    gCalls.push_back("ActiveTexture " + std::to_string(unit - GL_TEXTURE0));
}
void APIENTRY FakeBufferSubData(GLenum target, GLintptr, GLsizeiptr, const void*)
{
    // Offset, size and data are left out; the tests using this care about the target alone.
    gCalls.push_back("BufferSubData " + Hex(target));
}
void APIENTRY FakeEnable(GLenum capability)
{
    gCalls.push_back("Enable " + Hex(capability));
}
void APIENTRY FakeDisable(GLenum capability)
{
    gCalls.push_back("Disable " + Hex(capability));
}

void APIENTRY FakeTexParameteri(GLenum, GLenum name, GLint value)
{
    gCalls.push_back("TexParameteri " + Hex(name) + " " + Hex(unsigned(value)));
}
void APIENTRY FakeTexParameterf(GLenum, GLenum name, GLfloat value)
{
    // std::to_string prints six decimals, so an anisotropy of 8 is expected as "8.000000".
    gCalls.push_back("TexParameterf " + Hex(name) + " " + std::to_string(value));
}
void APIENTRY FakeGenSamplers(GLsizei, GLuint* samplers)
{
    // A fixed name that CreateSampler has to hand back. The call itself is not logged, so expected
    // lists hold the parameter calls alone.
    samplers[0] = 77;
}
void APIENTRY FakeSamplerParameteri(GLuint, GLenum name, GLint value)
{
    gCalls.push_back("SamplerParameteri " + Hex(name) + " " + Hex(unsigned(value)));
}

void APIENTRY FakeTexImage2D(GLenum, GLint level, GLint internalFormat, GLsizei width, GLsizei, GLint,
                             GLenum format, GLenum, const void*)
{
    // Logs level, internal format, width and format. Height and data type are dropped, so a wrong
    // value there would pass unnoticed.
    gCalls.push_back("TexImage2D " + std::to_string(level) + " " + Hex(unsigned(internalFormat)) + " " +
                     std::to_string(width) + " " + Hex(format));
}
void APIENTRY FakeTexSubImage2D(GLenum, GLint level, GLint, GLint, GLsizei width, GLsizei, GLenum format,
                                GLenum, const void*)
{
    // Has no internal format to log, since a sub-image upload writes into storage that exists
    // already.
    gCalls.push_back("TexSubImage2D " + std::to_string(level) + " " + std::to_string(width) + " " +
                     Hex(format));
}
void APIENTRY FakeCompressedTexImage2D(GLenum, GLint, GLenum internalFormat, GLsizei, GLsizei, GLint,
                                       GLsizei size, const void*)
{
    // The byte size is logged because the layer has to compute it from the block layout.
    gCalls.push_back("CompressedTexImage2D " + Hex(internalFormat) + " " + std::to_string(size));
}

// GoogleTest builds a new fixture for each test, so every test starts with an unreset GLESApi that
// does not cache yet.
class GLESApiTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        gCalls.clear();
        GLEntryPoints& e = m_Api.Entries();
        // Only these entries are filled. A GL function without a fake leaves no trace in the list,
        // which matters below: glDeleteTextures is not among them.
        e.entries[kGLEntry_glUseProgram] = reinterpret_cast<void*>(&FakeUseProgram);
        e.entries[kGLEntry_glDeleteProgram] = reinterpret_cast<void*>(&FakeDeleteProgram);
        e.entries[kGLEntry_glBindBuffer] = reinterpret_cast<void*>(&FakeBindBuffer);
        e.entries[kGLEntry_glBindBufferBase] = reinterpret_cast<void*>(&FakeBindBufferBase);
        e.entries[kGLEntry_glDeleteBuffers] = reinterpret_cast<void*>(&FakeDeleteBuffers);
        e.entries[kGLEntry_glBindTexture] = reinterpret_cast<void*>(&FakeBindTexture);
        e.entries[kGLEntry_glActiveTexture] = reinterpret_cast<void*>(&FakeActiveTexture);
        e.entries[kGLEntry_glBufferSubData] = reinterpret_cast<void*>(&FakeBufferSubData);
        e.entries[kGLEntry_glEnable] = reinterpret_cast<void*>(&FakeEnable);
        e.entries[kGLEntry_glDisable] = reinterpret_cast<void*>(&FakeDisable);
        e.entries[kGLEntry_glTexParameteri] = reinterpret_cast<void*>(&FakeTexParameteri);
        e.entries[kGLEntry_glTexParameterf] = reinterpret_cast<void*>(&FakeTexParameterf);
        e.entries[kGLEntry_glTexImage2D] = reinterpret_cast<void*>(&FakeTexImage2D);
        e.entries[kGLEntry_glTexSubImage2D] = reinterpret_cast<void*>(&FakeTexSubImage2D);
        e.entries[kGLEntry_glCompressedTexImage2D] = reinterpret_cast<void*>(&FakeCompressedTexImage2D);
        e.entries[kGLEntry_glGenSamplers] = reinterpret_cast<void*>(&FakeGenSamplers);
        e.entries[kGLEntry_glSamplerParameteri] = reinterpret_cast<void*>(&FakeSamplerParameteri);
        GLTranslationCaps caps;
        caps.level = kGLApiLevelCore45;
        caps.textures3D = true;
        m_Api.Translate().Init(caps);
        m_Api.SetApiLevel(kGLApiLevelCore45);
        GLESApiFeatures& f = m_Api.Features();
        f.copyBuffers = true;
        f.uniformBuffers = true;
        // These limits bound what a reset walks: uniform points 0 to 15 and texture units 0 to 7.
        f.uniformBufferBindings = 16;
        f.textureUnits = 8;
        f.vertexAttributes = 11;
    }
    std::vector<std::string> CallsSince(size_t first) const
    {
        return std::vector<std::string>(gCalls.begin() + first, gCalls.end());
    }
    // Compares whole lines, so the arguments have to match too.
    size_t Count(const std::string& call) const
    {
        size_t n = 0;
        for (const std::string& c : gCalls)
            n += c == call;
        return n;
    }
    GLESApi m_Api;
};

TEST_F(GLESApiTest, EqualRequestsAllReachGLUntilTheFirstResetAndOnceAfterIt)
{
    EXPECT_FALSE(m_Api.IsCaching());
    // Dimension 2 is the 2D texture, logged as target de1.
    m_Api.BindTexture(7, 2);
    m_Api.BindTexture(7, 2);
    EXPECT_EQ(Count("BindTexture de1 7"), 2u) << "no caching before the reset";

    m_Api.ResetState();
    EXPECT_TRUE(m_Api.IsCaching());
    EXPECT_EQ(m_Api.ActiveTextureUnit(), 0) << "unit 0 ends active";
    gCalls.clear();
    // One kind of request, issued twice in a row. A callsOfTwo of 1 means the first reached GL and
    // the repeat was filtered; 2 would mean no caching.
    struct Step
    {
        const char* name;
        void (*request)(GLESApi&);
        size_t callsOfTwo;
    };
    // The steps share one GLESApi, so order matters: the second binds name 7 again under another
    // dimension and must still reach GL, which shows that the shadow compares more than the name.
    const Step steps[] = {
        {"texture", [](GLESApi& a) { a.BindTexture(7, 2); }, 1},
        {"texture of another dimension", [](GLESApi& a) { a.BindTexture(7, 4); }, 1},
        {"program", [](GLESApi& a) { a.UseProgram(3); }, 1},
        {"array buffer", [](GLESApi& a) { a.BindBuffer(9, kGLESBufferArray); }, 1},
        {"uniform point", [](GLESApi& a) { a.BindUniformBuffer(2, 4); }, 1},
        {"capability", [](GLESApi& a) { a.EnableCapability(kGLESCapBlend); }, 1},
        {"active unit", [](GLESApi& a) { a.ActiveTexture(3); }, 1},
    };
    for (const Step& step : steps)
    {
        // Counting from here keeps the calls of earlier steps out of the result.
        const size_t before = gCalls.size();
        step.request(m_Api);
        step.request(m_Api);
        EXPECT_EQ(gCalls.size() - before, step.callsOfTwo) << step.name;
    }
}

TEST_F(GLESApiTest, ResetTouchesEveryBindingAndLeavesUnknownShadowsThatReachGL)
{
    m_Api.ResetState();
    EXPECT_EQ(Count("UseProgram 0"), 1u);
    // Once for unit 0 as well. Since the reset ends with unit 0 active, it must visit that unit
    // last instead of switching back to it.
    for (int unit = 0; unit < 8; ++unit)
        EXPECT_EQ(Count("ActiveTexture " + std::to_string(unit)), 1u) << unit;
    EXPECT_EQ(Count("BindBuffer 8893 0"), 1u) << "element array";
    EXPECT_EQ(Count("BindBuffer 8892 0"), 1u) << "array";
    EXPECT_EQ(Count("BindBuffer 8f37 0"), 1u) << "copy write, shadow left unknown";
    // With 16 bindings the highest index is 15; a call for 16 would be an off-by-one past the
    // limit.
    EXPECT_EQ(Count("BindBufferBase 8a11 15 0"), 1u) << "the last uniform point below the limit";
    EXPECT_EQ(Count("BindBufferBase 8a11 16 0"), 0u);
    EXPECT_EQ(Count("Enable 884f"), 1u) << "seamless cube maps at core levels";
    EXPECT_EQ(Count("Enable b44"), 1u) << "back-face culling";

    // Copy write stayed unknown: the first bind there reaches GL even for buffer 0.
    gCalls.clear();
    // An array buffer request goes to the copy write target (8f37) here, because copy buffers are
    // available and the device is not Mali.
    m_Api.BindBuffer(0, kGLESBufferArray);
    EXPECT_EQ(gCalls, std::vector<std::string>({"BindBuffer 8f37 0"}));
}

TEST_F(GLESApiTest, DeletingTheCurrentProgramUnbindsItFirst)
{
    m_Api.ResetState();
    m_Api.UseProgram(12);
    gCalls.clear();
    int program = 12;
    // GL keeps a program alive while it is in use, so the delete takes effect at once only after
    // the unbinding. The shadow must drop 12 too: if GL handed that name out again, a later
    // UseProgram(12) would look redundant and be filtered.
    m_Api.DeleteProgram(program);
    EXPECT_EQ(gCalls, std::vector<std::string>({"UseProgram 0", "DeleteProgram 12"}));
    EXPECT_EQ(m_Api.CurrentProgram(), 0);
    // The name is passed by reference and set to -1, the mark of a released one.
    EXPECT_EQ(program, -1);

    gCalls.clear();
    int other = 13;
    m_Api.DeleteProgram(other);
    EXPECT_EQ(gCalls, std::vector<std::string>({"DeleteProgram 13"})) << "not current: no unbinding";
    int none = -1;
    m_Api.DeleteProgram(none);
    // Still the single call logged for 13: a name of -1 produces nothing.
    EXPECT_EQ(gCalls.size(), 1u) << "a released name is not deleted again";
}

TEST_F(GLESApiTest, DeletingABufferUnbindsItEverywhereItIsBoundFirst)
{
    m_Api.ResetState();
    m_Api.Features().isMali = true; // binds to its own kind, so the array binding holds it
    m_Api.BindBuffer(21, kGLESBufferArray);
    m_Api.BindUniformBuffer(5, 21);
    // Another buffer on the next point. The expected list has no call for point 6, so only
    // bindings of the deleted buffer are undone.
    m_Api.BindUniformBuffer(6, 22);
    gCalls.clear();
    int buffer = 21;
    m_Api.DeleteBuffer(buffer);
    // Both unbindings have to precede the delete, and each goes to the target that held the
    // buffer: the array target and uniform point 5.
    EXPECT_EQ(gCalls,
              std::vector<std::string>({"BindBuffer 8892 0", "BindBufferBase 8a11 5 0", "DeleteBuffers 21"}));
    EXPECT_EQ(buffer, -1);
    EXPECT_EQ(m_Api.BoundBuffer(kGLESBufferArray), 0);
}

TEST_F(GLESApiTest, FillingAnIndexBufferBindsTheUploadTarget)
{
    // One feature combination and the exact calls a four-byte write to an index buffer should make
    // under it.
    struct Case
    {
        const char* name;
        bool mali;
        bool copyBuffers;
        std::vector<std::string> calls;
    };
    const Case cases[] = {
        {"copy write elsewhere", false, true, {"BindBuffer 8f37 4", "BufferSubData 8f37"}},
        {"array without copy buffers", false, false, {"BindBuffer 8892 4", "BufferSubData 8892"}},
        {"its own kind on Mali", true, true, {"BindBuffer 8893 4", "BufferSubData 8893"}},
    };
    for (const Case& c : cases)
    {
        GLESApiFeatures& f = m_Api.Features();
        f.isMali = c.mali;
        f.copyBuffers = c.copyBuffers;
        // Reset after changing the features, so each case starts from bindings made under its own
        // settings.
        m_Api.ResetState();
        // Puts the element array binding at a known 0 for the check at the end of the case.
        m_Api.BindElementArrayBuffer(0);
        gCalls.clear();
        const char data[4] = {};
        m_Api.BufferSubData(4, kGLESBufferElementArray, 0, sizeof(data), data);
        EXPECT_EQ(gCalls, c.calls) << c.name;
        // The element array binding belongs to the bound vertex array object, so filling through
        // another target leaves the current geometry alone. On Mali the buffer is bound to its own
        // target, and the check does not apply.
        if (!c.mali)
            EXPECT_EQ(m_Api.BoundBuffer(kGLESBufferElementArray), 0) << c.name << ": element array untouched";
    }
}

TEST_F(GLESApiTest, DeletingABoundTextureUnbindsItOnEveryUnitAndRestoresTheActiveOne)
{
    m_Api.ResetState();
    // The same name under two targets on two units. Real GL ties a texture to the target it was
    // first bound to; the fakes accept both, so one delete exercises two targets.
    m_Api.BindTextureOnUnit(1, 30, 2);
    m_Api.BindTextureOnUnit(4, 30, 4);
    // Unit 2 holds neither binding, so returning to it must appear as a separate last call.
    m_Api.ActiveTexture(2);
    gCalls.clear();
    int texture = 30;
    m_Api.DeleteTexture(texture);
    // Units without the texture are not visited. The delete itself is missing from the list
    // because glDeleteTextures has no fake.
    EXPECT_EQ(gCalls, std::vector<std::string>({"ActiveTexture 1", "BindTexture de1 0", "ActiveTexture 4",
                                                "BindTexture 8513 0", "ActiveTexture 2"}));
    EXPECT_EQ(texture, -1);
}

TEST_F(GLESApiTest, SamplingParametersFollowTheTablesAndNeverPassTheInvalidMarker)
{
    GLESApiFeatures& f = m_Api.Features();
    // Makes the third wrap parameter (8072) part of the expected calls, next to 2802 and 2803.
    f.textures3D = true;
    f.anisotropy = true;
    f.maxAnisotropy = 8;
    GLESSamplerState state;
    state.filter = 2;
    state.wrap = 1;
    // Above the device limit of 8 set earlier, so the value sent is 8.000000.
    state.anisotropy = 16;
    state.mipBias = -0.5f;
    state.hasMipmaps = true;
    // Applied before any reset, so nothing is filtered and the list holds every parameter the
    // state leads to.
    m_Api.ApplySamplerToTexture(2, state);
    // With mipmaps present, filter 2 minifies with 2703, linear between levels, and magnifies with
    // 2601, plain linear. Wrap 1 becomes 812f, clamp to edge.
    EXPECT_EQ(gCalls, std::vector<std::string>({"TexParameteri 2802 812f", "TexParameteri 2803 812f",
                                                "TexParameteri 8072 812f", "TexParameteri 2800 2601",
                                                "TexParameteri 2801 2703", "TexParameterf 84fe 8.000000",
                                                "TexParameterf 8501 -0.500000"}));
    gCalls.clear();
    EXPECT_EQ(m_Api.CreateSampler(2, 0, 0), 77u);
    // The minification filter falls back from 2703 to 2601 here, because a mipmap filter on a
    // texture without levels would leave it incomplete.
    EXPECT_EQ(gCalls, std::vector<std::string>({"SamplerParameteri 2802 2901", "SamplerParameteri 2803 2901",
                                                "SamplerParameteri 8072 2901", "SamplerParameteri 2800 2601",
                                                "SamplerParameteri 2801 2601"}))
        << "trilinear without mipmaps samples bilinear, no anisotropy when not asked";
}

TEST_F(GLESApiTest, UploadsChooseStorageOrImageFunctionsAndTheColourSpaceFormat)
{
    GLTranslationCaps es2;
    es2.level = kGLApiLevelES20;
    m_Api.Translate().Init(es2);
    // Three uploads, two calls expected: an uncompressed image at level 1, a compressed one at
    // level 0, and a format that must be skipped in silence.
    m_Api.UploadTextureImage(GL_TEXTURE_2D, 2, 1, 4, true, 8, 8, 1, nullptr);
    m_Api.UploadTextureImage(GL_TEXTURE_2D, 2, 0, 10, false, 8, 8, 1, nullptr);
    m_Api.UploadTextureImage(GL_TEXTURE_2D, 2, 0, 22, false, 8, 8, 1, nullptr);
    // An 8 by 8 DXT1 level is 2 by 2 blocks of 8 bytes each, which gives the 32.
    EXPECT_EQ(gCalls, std::vector<std::string>({"TexImage2D 1 8c42 8 1908", "CompressedTexImage2D 83f0 32"}))
        << "unsized sRGB RGBA, a DXT1 level of four blocks, nothing for a format without GL equivalent";

    GLTranslationCaps storage = es2;
    storage.immutableStorage = true;
    m_Api.Translate().Init(storage);
    // Set both in the translation caps and in the features, so format choice and upload path agree
    // on immutable storage.
    m_Api.Features().immutableStorage = true;
    gCalls.clear();
    m_Api.UploadTextureImage(GL_TEXTURE_2D, 2, 0, 4, false, 4, 4, 1, nullptr);
    // Immutable storage cannot be specified again with glTexImage2D, so the data goes in as a
    // sub-image of the existing level.
    EXPECT_EQ(gCalls, std::vector<std::string>({"TexSubImage2D 0 4 1908"}));

    // The reset turns caching on, and the bind after it gives the layer a known previous texture
    // to return to.
    m_Api.ResetState();
    m_Api.BindTexture(5, 2);
    gCalls.clear();
    m_Api.UploadTextureSubImage(9, GL_TEXTURE_2D, 2, 0, 4, 0, 0, 2, 2, nullptr);
    // Texture 9 is bound only for the upload; texture 5 is back afterwards, so the caller's
    // binding survives.
    EXPECT_EQ(gCalls,
              std::vector<std::string>({"BindTexture de1 9", "TexSubImage2D 0 2 1908", "BindTexture de1 5"}));
}

TEST_F(GLESApiTest, MissingEntriesAreNeverCalled)
{
    // Has its own, empty entry table. The fixture's fakes are not reachable from it.
    GLESApi bare;
    bare.SetApiLevel(kGLApiLevelES20);
    bare.Features().textureUnits = 8;
    // Features and limits are claimed although no function exists, so the reset walks units and
    // storage bindings and has to check each entry before calling it.
    bare.Features().compute = true;
    bare.Features().shaderStorageBindings = 24;
    bare.ResetState();
    int program = 3, buffer = 4, texture = 5;
    bare.UseProgram(3);
    bare.DeleteProgram(program);
    bare.DeleteBuffer(buffer);
    bare.DeleteTexture(texture);
    const float color[4] = {};
    bare.ClearBuffers(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT, color, 1.0f, 0);
    // From here on a missing function shows in the result: no shader name, a null mapping, and
    // false for the unmap.
    EXPECT_EQ(bare.CreateShader(0, "void main(){}"), 0u);
    EXPECT_EQ(bare.MapBufferRange(1, 1, 0, 4, GL_MAP_WRITE_BIT), nullptr);
    EXPECT_FALSE(bare.UnmapBuffer(1, 1));
    // An unguarded call through a null entry would already have crashed; the empty list adds that
    // nothing went to the fixture's table either.
    EXPECT_TRUE(gCalls.empty());
}

// On the real driver: the reset leaves a state in which a clear through the layer reaches the
// framebuffer, and the shadow of the program matches what GL reports.
TEST(GLESApiRealDriver, ResetThenClearReadsBackTheColour)
{
    Thread::mainThreadId = Thread::GetCurrentThreadID();
    ResetGLContextSetupForTests();
    // Has to precede the context creation, which needs a window.
    SetGLWindowClassName(u"GLESApiTestClass");
    if (CreateMasterGLContext(kGfxLevelCore45) == 0)
        GTEST_SKIP() << "no OpenGL context here";
    GLESApi api;
    // Loaded once the context exists, because on Windows the addresses of GL functions are
    // obtained through a current context.
    LoadEntryPoints(api.Entries(), kGLApiLevelCore45);
    GLTranslationCaps caps;
    caps.level = kGLApiLevelCore45;
    caps.separateReadDrawFramebuffers = true;
    caps.textures3D = true;
    api.Translate().Init(caps);
    api.SetApiLevel(kGLApiLevelCore45);
    GLESApiFeatures& f = api.Features();
    f.copyBuffers = f.uniformBuffers = f.samplerObjects = f.vertexArrayObjects = f.clearDepthf = true;
    f.separateReadDrawFramebuffers = true;
    f.uniformBufferBindings = 16;
    f.textureUnits = 16;
    f.vertexAttributes = 11;
    // A core profile has no usable default vertex array object, so the reset gets a real one; its
    // vertex attribute calls would raise errors otherwise.
    api.ResetState(api.GenVertexArray());
    auto getError = api.Entries().As<PFNGLGETERRORPROC>(kGLEntry_glGetError);
    ASSERT_NE(getError, nullptr);
    EXPECT_EQ(getError(), GLenum(GL_NO_ERROR)) << "every reset step is valid GL";
    // The layer remembers the context it was reset on, and that must be the one current now.
    EXPECT_EQ(api.ResetContext(), static_cast<void*>(win32::wglGetCurrentContext()));

    const float color[4] = {1.0f, 0.0f, 0.0f, 1.0f};
    // Goes straight after the reset: a colour mask or scissor left in a bad state would keep the
    // red from reaching the pixel read below.
    api.ClearBuffers(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT, color, 1.0f, 0);
    uint8_t pixel[4] = {};
    auto readPixels = api.Entries().As<PFNGLREADPIXELSPROC>(kGLEntry_glReadPixels);
    ASSERT_NE(readPixels, nullptr);
    readPixels(0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    EXPECT_EQ(pixel[0], 255);
    EXPECT_EQ(pixel[1], 0);
    EXPECT_EQ(pixel[2], 0);

    int buffer = int(api.CreateBuffer(kGLESBufferArray, 64, nullptr, GL_STATIC_DRAW));
    ASSERT_GT(buffer, 0);
    // Bound to a uniform point so that the delete near the end has a live binding to undo on a
    // real driver.
    api.BindUniformBuffer(5, uint32_t(buffer));
    // A float texture with all its levels, through direct state access and without it.
    for (int dsa : {2, 0})
    {
        // The first pass, with 2, uses direct state access together with immutable storage; the
        // second turns both off and takes the bind-and-specify path.
        api.Features().directStateAccess = dsa;
        api.Features().immutableStorage = dsa == 2;
        api.Features().textureMaxLevel = true;
        // Fixes the previous binding at 0, the value that must be back once the texture has been
        // created.
        api.BindTexture(0, 2);
        int texture = int(api.CreateTextureWithStorage(2, 3, 20, false, 8, 4, 1, false));
        EXPECT_GT(texture, 0) << dsa;
        EXPECT_EQ(api.BoundTexture(0), 0) << "the previous binding is back";
        EXPECT_EQ(getError(), GLenum(GL_NO_ERROR)) << dsa;
        api.DeleteTexture(texture);
    }
    // Done while the context still exists; the error check after it covers both the unbinding and
    // the delete.
    api.DeleteBuffer(buffer);
    EXPECT_EQ(getError(), GLenum(GL_NO_ERROR));
    DestroyMasterGraphicsContext();
    ResetGLContextSetupForTests();
}
} // namespace
