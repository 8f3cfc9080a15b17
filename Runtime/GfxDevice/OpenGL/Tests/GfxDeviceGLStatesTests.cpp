/*
 * Runs the legacy GL device without a GL context and checks which GL calls it issues.
 * MakeCountingGLCalls builds a table of captureless lambdas that write call counts and selected
 * arguments into the globals of this namespace, and the fixture creates a GfxDeviceGL over that
 * table. A typical case brings the device into a known state, calls ResetStateCallCounts, performs
 * one step and compares the records with the values the device reports as cached. Graphics
 * capabilities are global as well, so the fixture saves them before a test and puts them back
 * afterwards.
 */
#include "Runtime/Foundation/Tests/CapturedLogLines.h"
#include "Runtime/GfxDevice/ChannelAssigns.h"
#include "Runtime/GfxDevice/OpenGL/GLCapsGL.h"
#include "Runtime/GfxDevice/OpenGL/GfxDeviceGL.h"
#include "Runtime/GfxDevice/TextureIdMap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace gfxdeviceglstatestests
{
// The GL calls the device issued since the last reset, by name, with the arguments of the
// calls that matter to the cases below.
std::map<std::string, int> gStateCalls;
// Capabilities in the order they were switched, repeats included, so back() is the latest one.
std::vector<unsigned> gEnabled, gDisabled;
// One entry of red, green, blue and alpha per ColorMask call, as 0 or 1.
std::vector<std::vector<unsigned>> gColorMasks;
// One entry per StencilFuncSeparate call, so setting the front and the back face adds two.
std::vector<int> gStencilReferences;
std::vector<unsigned> gCullFaces, gFrontFaces;
// Filled by MapBufferRange alone; a plain MapBuffer has no access bits to record.
std::vector<unsigned> gMapAccess;
std::vector<const void*> gVertexPointers;
// The memory behind every mapping the table hands out, whatever the buffer or offset. Tests must
// write no more than 256 bytes through a mapping, and a later mapping overwrites what an earlier
// one wrote.
uint8_t gMappedBytes[256];
// Pairs of parameter name and value in call order, so a repeated name appears more than once.
std::vector<std::pair<unsigned, int>> gTexParameters, gPixelStores;
// What one texture upload call was given. Fields the recording call does not know stay 0:
// compressed and partial uploads have no format or target here, and partial uploads also record
// level 0 and internal format 0.
struct UploadedLevel
{
    int level, internalFormat, width, height;
    unsigned format;
    unsigned target = 0;
};
std::vector<UploadedLevel> gUploadedLevels;
std::vector<unsigned> gAttachedTargets; // texture targets of the colour attachments made

// Separates the setup of a case from the step it checks. The bytes in gMappedBytes and the name
// counters inside the lambdas are kept, so buffer, texture and renderbuffer names go on rising
// from test to test.
void ResetStateCallCounts()
{
    gStateCalls.clear();
    gEnabled.clear();
    gDisabled.clear();
    gColorMasks.clear();
    gStencilReferences.clear();
    gCullFaces.clear();
    gFrontFaces.clear();
    gMapAccess.clear();
    gVertexPointers.clear();
    gTexParameters.clear();
    gPixelStores.clear();
    gUploadedLevels.clear();
    gAttachedTargets.clear();
}
// Sums the buffer object calls. Looking up a name that was not called inserts a zero, which leaves
// the totals unchanged.
int BufferCalls()
{
    int total = 0;
    for (const char* name : {"BindBuffer", "GenBuffers", "DeleteBuffers", "BufferData", "MapBuffer",
                             "MapBufferRange", "UnmapBuffer", "FlushMappedBufferRange"})
        total += gStateCalls[name];
    return total;
}
// Covers just the calls that have an entry in gStateCalls. Texture parameters, pixel store
// settings, level uploads and entries left as no-ops, such as Viewport, do not show up here, so a
// total of 0 says nothing about them.
int TotalStateCalls()
{
    int total = 0;
    for (const auto& entry : gStateCalls)
        total += entry.second;
    return total;
}

// Builds the table the fixture's device draws through. The lambdas capture nothing because they
// have to convert to plain function pointers, which is why the records are globals.
GLLegacyCalls MakeCountingGLCalls()
{
    // Starting from the no-op table keeps entries that are not replaced below callable.
    GLLegacyCalls calls = MakeNoOpGLLegacyCalls();
    calls.Enable = [](GLenum cap) { ++gStateCalls["Enable"], gEnabled.push_back(cap); };
    calls.Disable = [](GLenum cap) { ++gStateCalls["Disable"], gDisabled.push_back(cap); };
    calls.BlendFunc = [](GLenum, GLenum) { ++gStateCalls["BlendFunc"]; };
    calls.BlendFuncSeparate = [](GLenum, GLenum, GLenum, GLenum) { ++gStateCalls["BlendFuncSeparate"]; };
    calls.BlendEquation = [](GLenum) { ++gStateCalls["BlendEquation"]; };
    calls.BlendEquationSeparate = [](GLenum, GLenum) { ++gStateCalls["BlendEquationSeparate"]; };
    calls.ColorMask = [](GLboolean r, GLboolean g, GLboolean b, GLboolean a)
    {
        ++gStateCalls["ColorMask"];
        gColorMasks.push_back({r, g, b, a});
    };
    calls.DepthFunc = [](GLenum) { ++gStateCalls["DepthFunc"]; };
    calls.DepthMask = [](GLboolean) { ++gStateCalls["DepthMask"]; };
    calls.StencilFuncSeparate = [](GLenum, GLenum, GLint reference, GLuint)
    {
        ++gStateCalls["StencilFuncSeparate"];
        gStencilReferences.push_back(reference);
    };
    calls.StencilOpSeparate = [](GLenum, GLenum, GLenum, GLenum) { ++gStateCalls["StencilOpSeparate"]; };
    calls.StencilMask = [](GLuint) { ++gStateCalls["StencilMask"]; };
    calls.CullFace = [](GLenum face) { ++gStateCalls["CullFace"], gCullFaces.push_back(face); };
    calls.FrontFace = [](GLenum winding) { ++gStateCalls["FrontFace"], gFrontFaces.push_back(winding); };
    calls.PolygonOffset = [](GLfloat, GLfloat) { ++gStateCalls["PolygonOffset"]; };
    calls.PolygonMode = [](GLenum, GLenum) { ++gStateCalls["PolygonMode"]; };
    calls.Scissor = [](GLint, GLint, GLsizei, GLsizei) { ++gStateCalls["Scissor"]; };
    calls.Clear = [](GLbitfield) { ++gStateCalls["Clear"]; };
    calls.ClearColor = [](GLfloat, GLfloat, GLfloat, GLfloat) { ++gStateCalls["ClearColor"]; };
    calls.ClearDepth = [](GLdouble) { ++gStateCalls["ClearDepth"]; };
    calls.BindBuffer = [](GLenum, GLuint) { ++gStateCalls["BindBuffer"]; };
    // Names start at 100 and rise, so no buffer gets 0, which in GL means that no buffer is bound.
    calls.GenBuffers = [](GLsizei count, GLuint* names)
    {
        static GLuint next = 100;
        ++gStateCalls["GenBuffers"];
        for (GLsizei i = 0; i < count; ++i)
            names[i] = next++;
    };
    calls.DeleteBuffers = [](GLsizei, const GLuint*) { ++gStateCalls["DeleteBuffers"]; };
    calls.BufferData = [](GLenum, GLsizeiptr, const void*, GLenum) { ++gStateCalls["BufferData"]; };
    calls.MapBuffer = [](GLenum, GLenum) -> void*
    {
        ++gStateCalls["MapBuffer"];
        return gMappedBytes;
    };
    // The offset is ignored and the start of gMappedBytes comes back, so a test looks for written
    // data at index 0 even for a range further into the buffer.
    calls.MapBufferRange = [](GLenum, GLintptr, GLsizeiptr, GLbitfield access) -> void*
    {
        ++gStateCalls["MapBufferRange"];
        gMapAccess.push_back(access);
        return gMappedBytes;
    };
    // GL_TRUE reports that the contents survived the mapping; GL_FALSE would tell the caller that
    // the data was lost.
    calls.UnmapBuffer = [](GLenum) -> GLboolean
    {
        ++gStateCalls["UnmapBuffer"];
        return GL_TRUE;
    };
    calls.FlushMappedBufferRange = [](GLenum, GLintptr, GLsizeiptr)
    { ++gStateCalls["FlushMappedBufferRange"]; };
    calls.VertexPointer = [](GLint, GLenum, GLsizei, const void* pointer)
    {
        ++gStateCalls["VertexPointer"];
        gVertexPointers.push_back(pointer);
    };
    calls.ColorPointer = [](GLint, GLenum, GLsizei, const void*) { ++gStateCalls["ColorPointer"]; };
    calls.TexCoordPointer = [](GLint, GLenum, GLsizei, const void*) { ++gStateCalls["TexCoordPointer"]; };
    calls.EnableClientState = [](GLenum) { ++gStateCalls["EnableClientState"]; };
    calls.DisableClientState = [](GLenum) { ++gStateCalls["DisableClientState"]; };
    calls.Color4f = [](GLfloat, GLfloat, GLfloat, GLfloat) { ++gStateCalls["Color4f"]; };
    calls.DrawElements = [](GLenum mode, GLsizei, GLenum, const void*) { ++gStateCalls["DrawElements"]; };
    calls.DrawArrays = [](GLenum, GLint, GLsizei) { ++gStateCalls["DrawArrays"]; };
    // Textures count from 500, apart from buffers at 100, renderbuffers at 700 and framebuffers at
    // 900, which makes a name's kind recognisable in a debugger.
    calls.GenTextures = [](GLsizei count, GLuint* names)
    {
        static GLuint next = 500;
        for (GLsizei i = 0; i < count; ++i)
            names[i] = next++;
    };
    calls.BindTexture = [](GLenum, GLuint) { ++gStateCalls["BindTexture"]; };
    calls.ActiveTexture = [](GLenum) { ++gStateCalls["ActiveTexture"]; };
    calls.DeleteTextures = [](GLsizei, const GLuint*) { ++gStateCalls["DeleteTextures"]; };
    // Recorded by name and value but not counted in gStateCalls.
    calls.TexParameteri = [](GLenum, GLenum name, GLint value) { gTexParameters.emplace_back(name, value); };
    calls.PixelStorei = [](GLenum name, GLint value) { gPixelStores.emplace_back(name, value); };
    // Keeps the description of the level and drops the pixel pointer, so tests can check sizes and
    // formats but not the pixels.
    calls.TexImage2D = [](GLenum target, GLint level, GLint internal, GLsizei width, GLsizei height, GLint,
                          GLenum format, GLenum, const void*) {
        gUploadedLevels.push_back({level, internal, width, height, format, target});
    };
    // Leaves format at 0, which tells a compressed upload from one made with TexImage2D. The
    // internal format is cast because the record holds it signed.
    calls.CompressedTexImage2D = [](GLenum, GLint level, GLenum internal, GLsizei width, GLsizei height,
                                    GLint, GLsizei, const void*) {
        gUploadedLevels.push_back({level, int(internal), width, height, 0});
    };
    // Numbering begins at 900 again with each call, so the cases count framebuffer binds and do
    // not compare names.
    calls.GenFramebuffers = [](GLsizei count, GLuint* names)
    {
        for (GLsizei i = 0; i < count; ++i)
            names[i] = 900 + GLuint(i);
    };
    calls.GenRenderbuffers = [](GLsizei count, GLuint* names)
    {
        static GLuint next = 700;
        for (GLsizei i = 0; i < count; ++i)
            names[i] = next++;
    };
    calls.BindFramebuffer = [](GLenum, GLuint) { ++gStateCalls["BindFramebuffer"]; };
    // Counts every call but lists the target just for a real texture on the first colour
    // attachment. Attaching texture 0 is how GL detaches, and it would otherwise look like one
    // more attached target.
    calls.FramebufferTexture2D = [](GLenum, GLenum attachment, GLenum target, GLuint texture, GLint)
    {
        ++gStateCalls["FramebufferTexture2D"];
        if (texture != 0 && attachment == GL_COLOR_ATTACHMENT0_EXT)
            gAttachedTargets.push_back(target);
    };
    calls.FramebufferRenderbuffer = [](GLenum, GLenum, GLenum, GLuint)
    { ++gStateCalls["FramebufferRenderbuffer"]; };
    calls.DrawBuffer = [](GLenum) { ++gStateCalls["DrawBuffer"]; };
    calls.BlitFramebuffer = [](GLint, GLint, GLint, GLint, GLint, GLint, GLint, GLint, GLbitfield, GLenum)
    { ++gStateCalls["BlitFramebuffer"]; };
    calls.CopyTexSubImage2D = [](GLenum, GLint, GLint, GLint, GLint, GLint, GLsizei, GLsizei)
    { ++gStateCalls["CopyTexSubImage2D"]; };
    // Answers 128 to any query, which gives the sparse texture test its tile size of 128 x 128.
    // One value is written, whatever count the caller passes.
    calls.GetInternalformativ = [](GLenum, GLenum, GLenum, GLsizei, GLint* values) { values[0] = 128; };
    // Answers 2 to any query; the sparse texture test relies on it as the number of levels that
    // have tiles of their own.
    calls.GetTexParameteriv = [](GLenum, GLenum, GLint* values) { values[0] = 2; };
    calls.TexStorage2D = [](GLenum, GLsizei, GLenum, GLsizei, GLsizei) { ++gStateCalls["TexStorage2D"]; };
    // GL uses one entry for both directions, so the flag decides whether the call counts as
    // "Commit" or as "Decommit".
    calls.TexPageCommitment = [](GLenum, GLint, GLint, GLint, GLint, GLsizei, GLsizei, GLsizei,
                                 GLboolean commit) { ++gStateCalls[commit ? "Commit" : "Decommit"]; };
    // Level and internal format are recorded as 0 whatever was passed; width and height are what
    // the sparse tile test reads.
    calls.TexSubImage2D = [](GLenum, GLint, GLint, GLint, GLsizei width, GLsizei height, GLenum, GLenum,
                             const void*) {
        gUploadedLevels.push_back({0, 0, width, height, 0});
    };
    return calls;
}

// A device over the counting calls; no GL context is needed.
class GfxDeviceGLStatesTest : public ::testing::Test
{
protected:
    // Saves the capabilities, sets the ones the cases rely on, and creates the device last so that
    // it starts under those settings.
    void SetUp() override
    {
        m_SavedCaps = GetGraphicsCaps();
        m_SavedCapsGL = GetGraphicsCapsGL();
        GetGraphicsCapsGL() = GraphicsCapsGL(); // the counts follow the plain GL calls
        GraphicsCaps& caps = GetGraphicsCaps();
        caps.hasSeparateAlphaBlend = true;
        caps.hasBlendSubtract = true;
        caps.hasBlendMinMax = true;
        caps.hasRenderToTexture = true;
        // The surface cases create colour targets of format 0 and, for the depth-format target,
        // format 1.
        caps.supportsRenderTextureFormat[0] = true;
        caps.supportsRenderTextureFormat[1] = true;
        TextureIdMap::Initialize();
        m_Device = std::make_unique<GfxDeviceGL>(MakeCountingGLCalls());
        // Drops whatever was issued while the device was created, so a test starts counting at
        // zero.
        ResetStateCallCounts();
    }
    // The device goes first, while the capabilities it worked with are still in place; the saved
    // values return afterwards.
    void TearDown() override
    {
        m_Device.reset();
        GetGraphicsCaps() = m_SavedCaps;
        GetGraphicsCapsGL() = m_SavedCapsGL;
    }
    // Makes a blend object with the same factors and operation for colour and alpha. The default
    // mask 15 writes all four channels, and 8 writes red alone. Equal arguments give the same
    // pointer back, so calling this twice does not produce a second object.
    const DeviceBlendState* Blend(uint8_t src, uint8_t dst, uint8_t op = 0, uint32_t mask = 15)
    {
        GfxBlendState state;
        state.srcBlend = state.srcBlendAlpha = src;
        state.dstBlend = state.dstBlendAlpha = dst;
        state.blendOp = state.blendOpAlpha = op;
        state.renderTargetWriteMask = mask;
        return m_Device->CreateBlendState(state);
    }

    // Copies of the process-wide capabilities from before the test, written back in TearDown so
    // that no case affects the next.
    GraphicsCaps m_SavedCaps;
    GraphicsCapsGL m_SavedCapsGL;
    std::unique_ptr<GfxDeviceGL> m_Device;
};

TEST(GfxDeviceGLCallTable, EveryEntryOfTheNoOpTableIsSet)
{
    // The table is function pointers only: a new entry without its no-op would be null here.
    static_assert(sizeof(GLLegacyCalls) % sizeof(void*) == 0, "function pointers only");
    const GLLegacyCalls calls = MakeNoOpGLLegacyCalls();
    // One slot per function pointer: the size of the table divided by the size of a pointer.
    void* entries[sizeof(GLLegacyCalls) / sizeof(void*)];
    // Copying the bytes reads pointers of many different function types as void* without casting
    // them one by one.
    std::memcpy(entries, &calls, sizeof(calls));
    for (size_t i = 0; i < std::size(entries); ++i)
        EXPECT_NE(entries[i], nullptr) << "entry " << i;
}

// Checks the translation tables directly, without a device. The inputs 11, 200 and -1 pin down the
// fallbacks: GL_ZERO for a blend factor, GL_NEVER for a comparison and GL_KEEP for a stencil
// operation.
TEST(GfxDeviceGLTranslation, EngineValuesToGL)
{
    EXPECT_EQ(TranslateGLBlendFactor(0), GLenum(GL_ZERO));
    EXPECT_EQ(TranslateGLBlendFactor(6), GLenum(GL_ONE_MINUS_SRC_COLOR));
    EXPECT_EQ(TranslateGLBlendFactor(10), GLenum(GL_ONE_MINUS_SRC_ALPHA));
    EXPECT_EQ(TranslateGLBlendFactor(11), GLenum(GL_ZERO));
    EXPECT_EQ(TranslateGLBlendOperation(2), GLenum(GL_FUNC_REVERSE_SUBTRACT));
    EXPECT_EQ(TranslateGLBlendOperation(4), GLenum(GL_MAX));
    EXPECT_EQ(TranslateGLBlendOperation(20), GLenum(GL_FUNC_ADD)); // logic operations
    EXPECT_EQ(TranslateGLCompareFunction(0), GLenum(GL_NEVER));
    EXPECT_EQ(TranslateGLCompareFunction(4), GLenum(GL_LEQUAL));
    EXPECT_EQ(TranslateGLCompareFunction(8), GLenum(GL_ALWAYS));
    EXPECT_EQ(TranslateGLCompareFunction(200), GLenum(GL_NEVER));
    EXPECT_EQ(TranslateGLStencilOperation(6), GLenum(GL_INCR_WRAP));
    EXPECT_EQ(TranslateGLStencilOperation(-1), GLenum(GL_KEEP));
}

// State objects are compared by address, which is what lets the setters recognise an unchanged
// state. Creating one must not touch GL, so the total stays 0 at the end.
TEST_F(GfxDeviceGLStatesTest, EqualDescriptionsShareOneObject)
{
    GfxBlendState a;
    a.srcBlend = 5;
    a.dstBlend = 10;
    GfxBlendState b = a;
    EXPECT_EQ(m_Device->CreateBlendState(a), m_Device->CreateBlendState(b));
    // One differing field is enough for a separate object, here the alpha operation while the
    // colour operation stays the same.
    b.blendOpAlpha = 1;
    EXPECT_NE(m_Device->CreateBlendState(a), m_Device->CreateBlendState(b));
    GfxDepthState depth;
    EXPECT_EQ(m_Device->CreateDepthState(depth), m_Device->CreateDepthState(depth));
    GfxStencilState stencil;
    EXPECT_EQ(m_Device->CreateStencilState(stencil), m_Device->CreateStencilState(stencil));
    GfxRasterState raster;
    EXPECT_EQ(m_Device->CreateRasterState(raster), m_Device->CreateRasterState(raster));
    EXPECT_EQ(TotalStateCalls(), 0);
}

// Sets one object of each kind, repeats them to show that the cache holds, then invalidates.
// Afterwards the same depth and stencil pointers must be sent again, while the blend object must
// not.
TEST_F(GfxDeviceGLStatesTest, InvalidationReappliesDepthAndStencilButNotBlend)
{
    const DeviceBlendState* blend = Blend(5, 10);
    const DeviceDepthState* depth = m_Device->CreateDepthState(GfxDepthState());
    GfxStencilState stencilDescription;
    stencilDescription.stencilEnable = 1;
    const DeviceStencilState* stencil = m_Device->CreateStencilState(stencilDescription);
    m_Device->SetBlendState(blend);
    m_Device->SetDepthState(depth);
    m_Device->SetStencilState(stencil, 3);
    ResetStateCallCounts();
    // The same objects again: nothing reaches GL.
    m_Device->SetBlendState(blend);
    m_Device->SetDepthState(depth);
    m_Device->SetStencilState(stencil, 3);
    EXPECT_EQ(TotalStateCalls(), 0);

    m_Device->InvalidateState();
    // Clears the records after InvalidateState, so that calls made by the invalidation itself are
    // not taken for calls of the setters below.
    ResetStateCallCounts();
    m_Device->SetBlendState(blend);
    EXPECT_EQ(TotalStateCalls(), 0);
    m_Device->SetDepthState(depth);
    EXPECT_EQ(gStateCalls["DepthFunc"], 1);
    EXPECT_EQ(gStateCalls["DepthMask"], 1);
    m_Device->SetStencilState(stencil, 3);
    // Function and operation are sent twice, once for the front and once for the back face; the
    // write mask goes out once for both.
    EXPECT_EQ(gStateCalls["StencilFuncSeparate"], 2);
    EXPECT_EQ(gStateCalls["StencilOpSeparate"], 2);
    EXPECT_EQ(gStateCalls["StencilMask"], 1);
}

// GL takes the reference value together with the comparison function, so a new reference cannot be
// sent alone. The device applies the whole stencil object again, including the enable, even though
// the object is the same.
TEST_F(GfxDeviceGLStatesTest, NewStencilReferenceAppliesEveryStencilCall)
{
    GfxStencilState description;
    description.stencilEnable = 1;
    const DeviceStencilState* stencil = m_Device->CreateStencilState(description);
    m_Device->SetStencilState(stencil, 1);
    ResetStateCallCounts();
    m_Device->SetStencilState(stencil, 2);
    EXPECT_EQ(gStateCalls["Enable"], 1);
    EXPECT_EQ(gStateCalls["StencilFuncSeparate"], 2);
    EXPECT_EQ(gStateCalls["StencilOpSeparate"], 2);
    EXPECT_EQ(gStateCalls["StencilMask"], 1);
    // The new reference reaches both faces, hence two equal entries.
    EXPECT_EQ(gStencilReferences, (std::vector<int>{2, 2}));
    // A null object changes no GL state.
    ResetStateCallCounts();
    m_Device->SetStencilState(nullptr, 4);
    EXPECT_EQ(TotalStateCalls(), 0);
}

// Tries a blend operation under different capabilities. Subtract operations need hasBlendSubtract,
// minimum and maximum need hasBlendMinMax, and hasSeparateAlphaBlend chooses between the
// one-equation and the two-equation call.
TEST_F(GfxDeviceGLStatesTest, BlendEquationsNeedTheirSupport)
{
    struct Case
    {
        // Operation 1 stands in the table twice: without subtract support it makes no equation
        // call, with support it makes one.
        uint8_t operation;
        bool subtract, minMax, separate;
        const char* expectedCall; // null: no equation call
    } cases[] = {
        {1, false, true, true, nullptr},          {2, false, true, false, nullptr},
        {3, true, false, true, nullptr},          {1, true, false, true, "BlendEquationSeparate"},
        {4, false, true, false, "BlendEquation"},
    };
    for (const Case& c : cases)
    {
        // The cast makes the trace print a number; a uint8_t would be streamed as a character.
        SCOPED_TRACE(int(c.operation));
        GraphicsCaps& caps = GetGraphicsCaps();
        caps.hasBlendSubtract = c.subtract;
        caps.hasBlendMinMax = c.minMax;
        caps.hasSeparateAlphaBlend = c.separate;
        // Goes back to the add operation first, because the row before may have left another
        // equation cached. The assertion stops the test if that did not work, as the counts below
        // would then mean nothing.
        m_Device->SetBlendState(Blend(5, 10, 0));
        ASSERT_EQ(m_Device->GetCachedBlendEquation(0), GL_FUNC_ADD);
        ResetStateCallCounts();
        // Factors and mask are the same as above, so the operation is the one thing that changes.
        m_Device->SetBlendState(Blend(5, 10, c.operation));
        const int equationCalls = gStateCalls["BlendEquation"] + gStateCalls["BlendEquationSeparate"];
        if (c.expectedCall == nullptr)
        {
            EXPECT_EQ(equationCalls, 0);
            EXPECT_EQ(m_Device->GetCachedBlendEquation(0), GL_FUNC_ADD); // the cache keeps its value
        }
        else
        {
            EXPECT_EQ(gStateCalls[c.expectedCall], 1);
            // The cache must hold the GL constant and not the engine's number, hence the
            // translation of the expected value.
            EXPECT_EQ(m_Device->GetCachedBlendEquation(0), int(TranslateGLBlendOperation(c.operation)));
        }
    }
}

// Factors one and zero give source * 1 + destination * 0, which is the source itself, so the
// device turns blending off instead of sending the factors.
TEST_F(GfxDeviceGLStatesTest, OneZeroFactorsOnlyDisableBlending)
{
    m_Device->SetBlendState(Blend(5, 10));
    ResetStateCallCounts();
    // Operation 1 differs from the cached one, yet no equation is sent: with blending off it would
    // have no effect. The total of 1 is the Disable call.
    m_Device->SetBlendState(Blend(1, 0, 1));
    EXPECT_EQ(gDisabled, (std::vector<unsigned>{GL_BLEND}));
    EXPECT_EQ(TotalStateCalls(), 1);
    // Blending comes back on with the next blending object.
    ResetStateCallCounts();
    m_Device->SetBlendState(Blend(5, 10));
    EXPECT_EQ(gEnabled, (std::vector<unsigned>{GL_BLEND}));
    EXPECT_EQ(gStateCalls["BlendFuncSeparate"], 0); // factors still cached
}

// GL applies the colour mask to clears as well. A colour clear therefore has to open all four
// channels first, and the object set before must be applied again afterwards to bring its mask
// back.
TEST_F(GfxDeviceGLStatesTest, ColourClearRestoresTheBlendMaskAfterwards)
{
    const DeviceBlendState* masked = Blend(5, 10, 0, 8); // red only
    m_Device->SetBlendState(masked);
    EXPECT_EQ(m_Device->GetCachedColorMask(), 8);
    ResetStateCallCounts();
    m_Device->Clear(kGfxClearColor | kGfxClearDepth, ColorRGBAf(0, 0, 0, 1), 1.0f, 0);
    EXPECT_EQ(gColorMasks, (std::vector<std::vector<unsigned>>{{1, 1, 1, 1}}));
    EXPECT_EQ(gStateCalls["Clear"], 1);
    // Both current objects are forgotten, since a clear also depends on the depth write mask. If
    // the pointers were kept, setting the same objects next would be skipped as unchanged.
    EXPECT_EQ(m_Device->GetCurrentBlendState(), nullptr);
    EXPECT_EQ(m_Device->GetCurrentDepthState(), nullptr);
    ResetStateCallCounts();
    m_Device->SetBlendState(masked);
    // Mask 8 is red alone, which GL receives as 1, 0, 0, 0.
    EXPECT_EQ(gColorMasks, (std::vector<std::vector<unsigned>>{{1, 0, 0, 0}}));
    // A clear without flags still reaches GL.
    ResetStateCallCounts();
    m_Device->Clear(0, ColorRGBAf(0, 0, 0, 1), 1.0f, 0);
    EXPECT_EQ(gStateCalls["Clear"], 1);
    EXPECT_EQ(gStateCalls["ColorMask"], 0);
}

// A forced cull mode of 0 or more overrides the raster object, and -1 hands control back to it.
// Mode 2 culls back faces and mode 0 turns culling off.
TEST_F(GfxDeviceGLStatesTest, CullingFollowsTheForcedModeAndTheWinding)
{
    GfxRasterState description;
    description.cullMode = 2;
    const DeviceRasterState* raster = m_Device->CreateRasterState(description);
    m_Device->SetRasterState(raster);
    EXPECT_EQ(gCullFaces, (std::vector<unsigned>{GL_BACK}));
    m_Device->SetForceCullMode(0);
    EXPECT_EQ(gDisabled.back(), unsigned(GL_CULL_FACE));
    EXPECT_EQ(m_Device->GetCachedCullMode(), 0);
    m_Device->SetForceCullMode(-1);
    // The raster object was not set again here: the device still knows its mode 2 and goes back to
    // it.
    EXPECT_EQ(m_Device->GetCachedCullMode(), 2);
    EXPECT_EQ(gCullFaces.back(), unsigned(GL_BACK));
    // The same raster object again issues nothing: its values are all cached.
    ResetStateCallCounts();
    m_Device->SetRasterState(raster);
    EXPECT_EQ(TotalStateCalls(), 0);

    // Winding: counter-clockwise when exactly one of the two flags is set.
    m_Device->SetOddNegativeScale(true);
    // Trace of the three calls: with the scale flag alone the winding is GL_CCW, with both flags
    // it is GL_CW again, and clearing the scale flag leaves the user flag alone, so GL_CCW
    // returns.
    m_Device->SetUserBackfaceMode(true);
    m_Device->SetOddNegativeScale(false);
    EXPECT_EQ(gFrontFaces, (std::vector<unsigned>{GL_CCW, GL_CW, GL_CCW}));
    m_Device->SetOddNegativeScale(false); // unchanged: nothing
    EXPECT_EQ(gFrontFaces.size(), 3u);
}

// A bias of 2 sends the offset and enables it. Going back to 0 sends the offset once more and then
// disables it, so the count reaches 2; it is not reset in between.
TEST_F(GfxDeviceGLStatesTest, DepthBiasEnablesPolygonOffset)
{
    GfxRasterState description;
    description.cullMode = 0;
    description.depthBias = 2;
    m_Device->SetRasterState(m_Device->CreateRasterState(description));
    EXPECT_EQ(gStateCalls["PolygonOffset"], 1);
    // Looks at the last entry, because the cull mode of the same raster object may add entries of
    // its own to the lists.
    EXPECT_EQ(gEnabled.back(), unsigned(GL_POLYGON_OFFSET_FILL));
    description.depthBias = 0;
    m_Device->SetRasterState(m_Device->CreateRasterState(description));
    EXPECT_EQ(gStateCalls["PolygonOffset"], 2);
    EXPECT_EQ(gDisabled.back(), unsigned(GL_POLYGON_OFFSET_FILL));
}

TEST_F(GfxDeviceGLStatesTest, ScissorCacheAndWireframe)
{
    // After invalidation the scissor state is unknown: disabling reaches GL once.
    m_Device->DisableScissor();
    m_Device->DisableScissor();
    EXPECT_EQ(gStateCalls["Disable"], 1);
    m_Device->SetScissorRect(RectInt(1, 2, 3, 4));
    // The second rectangle differs, so Scissor is called again, but the test is already enabled:
    // two Scissor calls against one Enable.
    m_Device->SetScissorRect(RectInt(1, 2, 5, 6));
    EXPECT_EQ(gStateCalls["Enable"], 1);
    EXPECT_EQ(gStateCalls["Scissor"], 2);
    EXPECT_TRUE(m_Device->IsScissorEnabled());
    EXPECT_EQ(m_Device->GetScissorRect().width, 5);

    m_Device->SetWireframe(true);
    m_Device->SetWireframe(true); // applied again: the flag is not compared
    EXPECT_EQ(gStateCalls["PolygonMode"], 2);
    EXPECT_TRUE(m_Device->GetWireframe());
}

// Without support the request is dropped and the getter keeps reporting false, so callers can find
// out whether sRGB writes are really on.
TEST_F(GfxDeviceGLStatesTest, SRGBWritesNeedSupport)
{
    GetGraphicsCapsGL().hasSRGBReadWrite = false;
    m_Device->SetSRGBWrite(true);
    EXPECT_FALSE(m_Device->GetSRGBWrite());
    EXPECT_EQ(TotalStateCalls(), 0);
    GetGraphicsCapsGL().hasSRGBReadWrite = true;
    m_Device->SetSRGBWrite(true);
    // The repeated request must not reach GL, so gEnabled holds a single entry.
    m_Device->SetSRGBWrite(true);
    EXPECT_TRUE(m_Device->GetSRGBWrite());
    EXPECT_EQ(gEnabled, (std::vector<unsigned>{GL_FRAMEBUFFER_SRGB_EXT}));
    GetGraphicsCapsGL().hasSRGBReadWrite = false;
}

// Each matrix differs from identity in one element, so the origin of a value can be read from its
// place: 5 comes from the view, 2 from the projection and 7 from the world.
TEST_F(GfxDeviceGLStatesTest, ViewMatrixResetsTheWorldAndFormsViewProjection)
{
    Matrix4x4f view, projection, world;
    view.SetIdentity();
    view.Get(0, 3) = 5.0f;
    projection.SetIdentity();
    projection.Get(1, 1) = 2.0f;
    world.SetIdentity();
    world.Get(2, 3) = 7.0f;
    m_Device->SetProjectionMatrix(projection);
    m_Device->SetWorldMatrix(world);
    // Setting the view discards the world matrix, so a caller that needs both has to set the world
    // after the view. The 7 at row 2, column 3 becomes 0.
    m_Device->SetViewMatrix(view);
    EXPECT_EQ(m_Device->GetWorldMatrix().Get(2, 3), 0.0f);
    EXPECT_EQ(m_Device->GetViewMatrix().Get(0, 3), 5.0f);
    EXPECT_EQ(m_Device->GetDeviceProjectionMatrix().Get(1, 1), 2.0f);
    // The product carries the 5 of the view and the 2 of the projection at once, which shows that
    // both matrices took part in it.
    const Matrix4x4f& viewProjection = m_Device->GetBuiltinParamValues().GetMatrixParam(kShaderMatViewProj);
    EXPECT_EQ(viewProjection.Get(0, 3), 5.0f);
    EXPECT_EQ(viewProjection.Get(1, 1), 2.0f);
}
// A layout of one float3 position in stream 0 and, optionally, a colour channel the mesh lacks.
VertexChannelsLayout* PositionOnlyLayout()
{
    // Static, because the returned pointer refers to these bytes after the function ends. The
    // remaining bytes are zero: a component count of 0 means that the mesh lacks the channel.
    static uint8_t bytes[32] = {0, 0, 0, 3}; // channel 0: stream 0, offset 0, float, 3 components
    return reinterpret_cast<VertexChannelsLayout*>(bytes);
}

// Buffer mode 4 keeps the data in the buffer's own clientData, so writing means handing out
// pointers into that memory. Creating, updating, mapping and deleting all have to work without one
// GL buffer call.
TEST_F(GfxDeviceGLStatesTest, ClientMemoryBuffersMakeNoGLBufferCall)
{
    VertexBuffer* buffer = m_Device->CreateVertexBuffer();
    const uint8_t data[64] = {1, 2, 3};
    m_Device->UpdateVertexBuffer(buffer, GfxBufferMode(4), kGfxBufferModeStatic, sizeof(data), data, 0);
    m_Device->UpdateVertexBuffer(buffer, GfxBufferMode(4), kGfxBufferModeStatic, sizeof(data), data, 0);
    // Reaches through the engine's buffer type to the GL one, to compare the returned pointers
    // with the real storage.
    auto* storage = &static_cast<VertexBufferGL*>(buffer)->storage;
    uint8_t* whole = static_cast<uint8_t*>(m_Device->BeginWriteVertices(buffer, 0, 0));
    ASSERT_EQ(whole, storage->clientData.data());
    EXPECT_EQ(whole[2], 3);
    EXPECT_EQ(storage->mappedSize, 64); // size 0 maps the whole buffer
    m_Device->EndWriteVertices(buffer, 0);
    // A mapping at offset 16 starts 16 bytes into the storage; no copy is made in between.
    EXPECT_EQ(m_Device->BeginWriteVertices(buffer, 16, 8), storage->clientData.data() + 16);
    m_Device->EndWriteVertices(buffer, 8);
    // A range past the end is refused.
    EXPECT_EQ(m_Device->BeginWriteVertices(buffer, 60, 8), nullptr);
    // The refused range above ran from 60 to 68 in a buffer of 64 bytes. Nothing was mapped, so no
    // EndWriteVertices belongs to it and the buffer can be deleted directly.
    m_Device->DeleteVertexBuffer(buffer);
    EXPECT_EQ(BufferCalls(), 0);
}

// The first update creates a buffer object. An update of the same size writes through a mapping of
// that object, and another size replaces it. The counts run on through the whole test, so later
// numbers include earlier steps.
TEST_F(GfxDeviceGLStatesTest, StaticBufferIsReusedUntilItsSizeChanges)
{
    // Chooses MapBufferRange; with the flag off the device maps through MapBuffer, as the frame
    // test below shows.
    GetGraphicsCapsGL().hasMapBufferRange = true;
    IndexBuffer* buffer = m_Device->CreateIndexBuffer();
    const uint16_t indices[8] = {0, 1, 2, 3, 4, 5, 6, 7};
    m_Device->UpdateIndexBuffer(buffer, kGfxBufferModeStatic, kGfxBufferModeStatic, 16, indices, 0);
    EXPECT_EQ(gStateCalls["GenBuffers"], 1);
    EXPECT_EQ(gStateCalls["BufferData"], 1);
    m_Device->UpdateIndexBuffer(buffer, kGfxBufferModeStatic, kGfxBufferModeStatic, 16, indices, 0);
    EXPECT_EQ(gStateCalls["GenBuffers"], 1);
    EXPECT_EQ(gStateCalls["MapBufferRange"], 1);
    EXPECT_EQ(gStateCalls["UnmapBuffer"], 1);
    // The whole contents are replaced, so the mapping may invalidate the buffer. That allows the
    // driver to provide new memory instead of waiting for draws that still read the old data.
    EXPECT_EQ(gMapAccess, (std::vector<unsigned>{GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_BUFFER_BIT}));
    EXPECT_EQ(std::memcmp(gMappedBytes, indices, 16), 0);
    // Going from 16 to 8 bytes brings a new name and deletes the old one, even though the data
    // would fit the existing buffer.
    m_Device->UpdateIndexBuffer(buffer, kGfxBufferModeStatic, kGfxBufferModeStatic, 8, indices, 0);
    EXPECT_EQ(gStateCalls["GenBuffers"], 2);
    EXPECT_EQ(gStateCalls["DeleteBuffers"], 1);
    // A streamed buffer made without data maps with explicit flushing.
    VertexBuffer* streamed = m_Device->CreateVertexBuffer();
    m_Device->UpdateVertexBuffer(streamed, kGfxBufferModeDynamic, kGfxBufferModeStatic, 64, nullptr, 0);
    // Forgets the mapping made by the index buffer, so that the list ends up with the access bits
    // of this mapping alone.
    gMapAccess.clear();
    ASSERT_NE(m_Device->BeginWriteVertices(streamed, 0, 32), nullptr);
    m_Device->EndWriteVertices(streamed, 32);
    EXPECT_EQ(gMapAccess, (std::vector<unsigned>{GL_MAP_WRITE_BIT | GL_MAP_FLUSH_EXPLICIT_BIT}));
    // With explicit flushing GL takes over only the ranges that are flushed, so ending the write
    // without this call would lose the vertices.
    EXPECT_EQ(gStateCalls["FlushMappedBufferRange"], 1);
    m_Device->DeleteVertexBuffer(streamed);
    m_Device->DeleteIndexBuffer(buffer);
    GetGraphicsCapsGL().hasMapBufferRange = false;
}

// A vertex buffer that was not updated yet has no storage. Beginning a write prints the line with
// "GL:" and ending one prints the line with "OPENGL:"; the test compares both texts exactly, so
// changing either message breaks it.
TEST_F(GfxDeviceGLStatesTest, NullBuffersAreRefusedWithAMessage)
{
    VertexBuffer* empty = m_Device->CreateVertexBuffer();
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(m_Device->BeginWriteVertices(empty, 0, 0), nullptr);
    m_Device->EndWriteVertices(empty, 0);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "GL: attempt to use null buffer\nOPENGL: attempt to use null buffer\n");
    m_Device->DeleteVertexBuffer(empty);
}

// The cached binding may be relied on between BeginFrame and EndFrame but not outside. The same
// pair of updates runs in both places, and just the number of BindBuffer calls differs.
TEST_F(GfxDeviceGLStatesTest, BufferBindsReachGLOutsideAFrameOnly)
{
    IndexBuffer* buffer = m_Device->CreateIndexBuffer();
    const uint16_t indices[4] = {};
    // Creates the storage beforehand, so that the counted updates take the mapping path.
    m_Device->UpdateIndexBuffer(buffer, kGfxBufferModeStatic, kGfxBufferModeStatic, 8, indices, 0);
    ResetStateCallCounts();
    // Outside a frame every bind reaches GL: another context may have changed the binding.
    m_Device->UpdateIndexBuffer(buffer, kGfxBufferModeStatic, kGfxBufferModeStatic, 8, indices, 0);
    m_Device->UpdateIndexBuffer(buffer, kGfxBufferModeStatic, kGfxBufferModeStatic, 8, indices, 0);
    EXPECT_EQ(gStateCalls["BindBuffer"], 4); // map and unmap of each update
    m_Device->BeginFrame();
    // Resets after BeginFrame, so calls made by the start of the frame do not count.
    ResetStateCallCounts();
    m_Device->UpdateIndexBuffer(buffer, kGfxBufferModeStatic, kGfxBufferModeStatic, 8, indices, 0);
    m_Device->UpdateIndexBuffer(buffer, kGfxBufferModeStatic, kGfxBufferModeStatic, 8, indices, 0);
    // Inside a frame the cache holds: the buffer is still bound from the last update.
    EXPECT_EQ(gStateCalls["BindBuffer"], 0);
    // Both updates still wrote their data: no bind was needed, but the mapping took place twice.
    EXPECT_EQ(gStateCalls["MapBuffer"], 2);
    m_Device->EndFrame();
    m_Device->DeleteIndexBuffer(buffer);
}

// GL drops the binding of a buffer that is deleted, and a later buffer may get the same name. The
// cached name must therefore go back to 0, or a needed bind could be skipped as already done.
TEST_F(GfxDeviceGLStatesTest, DeletingTheBoundIndexBufferForgetsTheBinding)
{
    // The frame matters: outside of one each bind reaches GL, and the test would not exercise the
    // cache.
    m_Device->BeginFrame();
    const uint16_t indices[6] = {0, 1, 2, 0, 2, 3};
    IndexBuffer* first = m_Device->CreateIndexBuffer();
    IndexBuffer* second = m_Device->CreateIndexBuffer();
    m_Device->UpdateIndexBuffer(first, kGfxBufferModeStatic, kGfxBufferModeStatic, 12, indices, 0);
    m_Device->UpdateIndexBuffer(second, kGfxBufferModeStatic, kGfxBufferModeStatic, 12, indices, 0);
    // Read before the deletion, since the object behind `second` is gone afterwards.
    const GLuint secondName = static_cast<IndexBufferGL*>(second)->storage.name;
    EXPECT_EQ(m_Device->GetBoundIndexBuffer(), int(secondName));
    m_Device->DeleteIndexBuffer(second);
    EXPECT_EQ(m_Device->GetBoundIndexBuffer(), 0);
    ResetStateCallCounts();
    DrawBuffersRange range;
    range.indexCount = 6;
    range.vertexCount = 4;
    // Draws with an index buffer alone: no stream and no declaration. `first` has to be bound
    // again, because the update of `second` replaced it.
    m_Device->DrawBuffers(first, nullptr, 0, &range, 1, nullptr, ChannelAssigns());
    EXPECT_EQ(gStateCalls["BindBuffer"], 1);
    EXPECT_EQ(gStateCalls["DrawElements"], 1);
    m_Device->DeleteIndexBuffer(first);
    m_Device->EndFrame();
}

// Examples of the counting rules: 9 / 3 triangles, 10 - 2 in a triangle strip, 8 / 4 quads, 7 / 2
// lines with the odd vertex dropped, and 5 - 1 in a line strip. A strip of one vertex gives 0 and
// not -1.
TEST_F(GfxDeviceGLStatesTest, DrawsCountPrimitivesByTopology)
{
    struct Case
    {
        GfxPrimitiveType topology;
        uint32_t count;
        int primitives;
    } cases[] = {
        {kPrimitiveTriangles, 9, 3},     {kPrimitiveTriangleStrip, 10, 8}, {kPrimitiveQuads, 8, 2},
        {kPrimitiveLines, 7, 3},         {kPrimitiveLineStrip, 5, 4},      {kPrimitivePoints, 6, 6},
        {kPrimitiveTriangleStrip, 1, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GetGLPrimitiveCount(c.topology, int(c.count)), c.primitives) << int(c.topology);

    IndexBuffer* indices = m_Device->CreateIndexBuffer();
    uint16_t data[10] = {};
    m_Device->UpdateIndexBuffer(indices, GfxBufferMode(4), kGfxBufferModeStatic, sizeof(data), data, 0);
    DrawBuffersRange ranges[2];
    ranges[0].topology = kPrimitiveTriangleStrip;
    ranges[0].indexCount = 10;
    ranges[0].vertexCount = 10;
    ranges[1].topology = kPrimitiveQuads;
    ranges[1].indexCount = 8;
    ranges[1].vertexCount = 8;
    // Starts a new statistics frame, so the numbers below come from the one DrawBuffers call.
    m_Device->BeginFrameStats();
    m_Device->DrawBuffers(indices, nullptr, 0, ranges, 2, nullptr, ChannelAssigns());
    const GfxDeviceStats& stats = m_Device->GetFrameStats();
    // The strip of 10 indices gives 8 primitives and the 8 quad indices give 2. The vertices are
    // 10 + 8, drawCalls counts the two ranges and calls the single DrawBuffers.
    EXPECT_EQ(stats.plain.primitives, 10);
    EXPECT_EQ(stats.plain.vertices, 18);
    EXPECT_EQ(stats.plain.drawCalls, 2);
    EXPECT_EQ(stats.plain.calls, 1);
    EXPECT_EQ(gStateCalls["DrawElements"], 2);
    m_Device->DeleteIndexBuffer(indices);
}

// Draws from client memory with a layout that has a position and nothing else, then repeats the
// draw to see what the vertex array cache leaves out.
TEST_F(GfxDeviceGLStatesTest, VertexArraysAreCachedAndAMissingColourIsWhite)
{
    VertexBuffer* vertices = m_Device->CreateVertexBuffer();
    float positions[12] = {};
    m_Device->UpdateVertexBuffer(vertices, GfxBufferMode(4), kGfxBufferModeStatic, sizeof(positions),
                                 positions, 0);
    VertexStreamSource stream;
    stream.buffer = vertices;
    stream.stride = 12;
    ChannelAssigns channels;
    channels.Bind(kShaderChannelVertex, 0);
    // The layout has no colour channel, so the device must not set a colour array. It sends a
    // constant colour instead, which is the one Color4f call below.
    channels.Bind(kShaderChannelColor, 1);
    channels.Bind(kShaderChannelVertex, 3); // an unspecified texture coordinate target
    VertexDeclaration* declaration = m_Device->GetVertexDeclaration(*PositionOnlyLayout());
    // Equal layouts give the same declaration object, so declarations can be compared by address.
    EXPECT_EQ(declaration, m_Device->GetVertexDeclaration(*PositionOnlyLayout()));
    DrawBuffersRange range;
    range.vertexCount = 3;
    // There is no index buffer to carry the base vertex, so it goes into the pointer: 1 vertex *
    // 12 bytes of stride is the + 12 expected below.
    range.baseVertex = 1;
    ResetStateCallCounts();
    ::testing::internal::CaptureStdout();
    m_Device->DrawBuffers(nullptr, &stream, 1, &range, 1, declaration, channels);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Warning: unspecified texcoord bound\n");
    EXPECT_EQ(gStateCalls["Color4f"], 1);
    EXPECT_EQ(gStateCalls["VertexPointer"], 1);
    EXPECT_EQ(gStateCalls["ColorPointer"], 0);
    // One array is enabled, the position; the missing colour and the unspecified texture
    // coordinate enable none.
    EXPECT_EQ(gStateCalls["EnableClientState"], 1);
    EXPECT_EQ(gStateCalls["DrawArrays"], 1);
    ASSERT_EQ(gVertexPointers.size(), 1u);
    EXPECT_EQ(gVertexPointers[0], static_cast<VertexBufferGL*>(vertices)->storage.clientData.data() + 12);
    // The same draw again sets no pointer and enables nothing.
    ResetStateCallCounts();
    ::testing::internal::CaptureStdout();
    // The warning is printed on this draw as well, so the output is captured and dropped to keep
    // the test log readable.
    m_Device->DrawBuffers(nullptr, &stream, 1, &range, 1, declaration, channels);
    ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(gStateCalls["VertexPointer"] + gStateCalls["EnableClientState"], 0);
    // A stream index past the stream count binds nothing; the position array is turned off.
    ResetStateCallCounts();
    m_Device->DrawBuffers(nullptr, &stream, 0, &range, 1, declaration, ChannelAssigns());
    EXPECT_EQ(gStateCalls["DisableClientState"], 1);
    m_Device->DeleteVertexBuffer(vertices);
}
// Returns the last comparison mode that was set, or -1 if there was none. GL_NONE is 0 and a real
// setting, so 0 could not stand for "not set".
int CompareModeOf(const std::vector<std::pair<unsigned, int>>& parameters)
{
    int mode = -1;
    for (const auto& parameter : parameters)
        if (parameter.first == GL_TEXTURE_COMPARE_MODE_ARB)
            mode = parameter.second;
    return mode;
}

// The bias doubles as a signal: exactly 1337 turns shadow comparison on and exactly -1337 turns it
// off. Any other value leaves the mode alone, and 1336.5 checks that a close value is not taken
// for the signal.
TEST_F(GfxDeviceGLStatesTest, MipBiasMarksShadowComparison)
{
    struct Case
    {
        float bias;
        int compareMode; // -1: not set
    } cases[] = {{1337.0f, GL_COMPARE_R_TO_TEXTURE_ARB}, {-1337.0f, GL_NONE}, {0.0f, -1}, {1336.5f, -1}};
    for (const Case& c : cases)
    {
        // Subtracting the array's start from the address of the row gives the row number for the
        // trace.
        SCOPED_TRACE(testing::Message() << "row " << (&c - cases));
        ResetStateCallCounts();
        const TextureID texture = GfxDevice::CreateTextureID();
        // Filter mode 2 is trilinear, and the false argument says that the texture has no mip
        // maps. The minifying filter must then be GL_LINEAR, because a mip map filter would make
        // the texture incomplete in GL.
        m_Device->SetTextureParams(texture, kTexDim2D, 2, 1, 1, c.bias, false, 0);
        EXPECT_EQ(CompareModeOf(gTexParameters), c.compareMode) << c.bias;
        // Without mip maps a trilinear filter is bilinear.
        EXPECT_NE(std::find(gTexParameters.begin(), gTexParameters.end(),
                            std::make_pair(unsigned(GL_TEXTURE_MIN_FILTER), int(GL_LINEAR))),
                  gTexParameters.end());
        m_Device->DeleteTexture(texture);
    }
}

// Setting the same texture twice costs one unit switch and one bind. Deleting the texture has to
// remove both its record and the cached binding of its unit.
TEST_F(GfxDeviceGLStatesTest, TextureBindingsAreCachedUntilTheTextureGoes)
{
    const TextureID texture = GfxDevice::CreateTextureID();
    // Setting parameters is enough to give the id a GL texture; no pixels are uploaded in this
    // test.
    m_Device->SetTextureParams(texture, kTexDim2D, 1, 0, 1, 0.0f, false, 0);
    GfxTextureParam binding;
    binding.nameIndex = 3;
    binding.textureID = texture;
    ResetStateCallCounts();
    m_Device->SetTextures(kShaderFragment, 1, &binding);
    m_Device->SetTextures(kShaderFragment, 1, &binding);
    EXPECT_EQ(gStateCalls["BindTexture"], 1);
    EXPECT_EQ(gStateCalls["ActiveTexture"], 1);
    EXPECT_NE(m_Device->GetNativeTexturePointer(texture), nullptr);
    m_Device->DeleteTexture(texture);
    EXPECT_EQ(m_Device->GetNativeTexturePointer(texture), nullptr);
    // An id without a record is skipped.
    ResetStateCallCounts();
    // The binding still carries the deleted id, so this is a lookup that fails, and it must end
    // without a bind.
    m_Device->SetTextures(kShaderFragment, 1, &binding);
    EXPECT_EQ(gStateCalls["BindTexture"], 0);
    // A new texture that gets the same unit binds again.
    const TextureID other = GfxDevice::CreateTextureID();
    m_Device->SetTextureParams(other, kTexDim2D, 1, 0, 1, 0.0f, false, 0);
    binding.textureID = other;
    ResetStateCallCounts();
    m_Device->SetTextures(kShaderFragment, 1, &binding);
    EXPECT_EQ(gStateCalls["BindTexture"], 1);
    m_Device->DeleteTexture(other);
}

// Uploads the same DXT5 data with and without driver support. Without it the device decodes the
// blocks and sends RGBA levels; with it the recorded internal format is the compressed one.
TEST_F(GfxDeviceGLStatesTest, DXT5WithoutS3TCUploadsDecompressedLevels)
{
    GetGraphicsCaps().hasS3TC = false;
    const int dxt5 = 12;
    // 8 x 8 with levels 4 x 4, 2 x 2 and 1 x 1: one 16-byte block per 4 x 4 area, at least one.
    std::vector<uint8_t> data(64 + 16 + 16 + 16, 0);
    const TextureID texture = GfxDevice::CreateTextureID();
    // The data holds 64 + 16 + 16 + 16 = 112 bytes: four blocks for 8 x 8, then one block for each
    // smaller level, even for 1 x 1.
    m_Device->UploadTexture2D(texture, kTexDim2D, data.data(), int(data.size()), 8, 8, dxt5, 4, 0, 0, 0);
    ASSERT_EQ(gUploadedLevels.size(), 4u);
    const int sizes[4] = {8, 4, 2, 1};
    // Level sizes halve down to 1, and each level has to arrive once and in order, beginning with
    // the largest.
    for (int level = 0; level < 4; ++level)
    {
        EXPECT_EQ(gUploadedLevels[level].level, level);
        EXPECT_EQ(gUploadedLevels[level].internalFormat, GL_RGBA8);
        EXPECT_EQ(gUploadedLevels[level].format, unsigned(GL_RGBA));
        EXPECT_EQ(gUploadedLevels[level].width, sizes[level]);
    }
    // The levels below one block read their rows from a 4-pixel-wide image.
    EXPECT_NE(std::find(gPixelStores.begin(), gPixelStores.end(),
                        std::make_pair(unsigned(GL_UNPACK_ROW_LENGTH), 4)),
              gPixelStores.end());
    m_Device->DeleteTexture(texture);

    // With S3TC the blocks go to the driver as they are.
    GetGraphicsCaps().hasS3TC = true;
    // Also empties gUploadedLevels, without which the count of 4 below would be 8.
    ResetStateCallCounts();
    const TextureID compressed = GfxDevice::CreateTextureID();
    m_Device->UploadTexture2D(compressed, kTexDim2D, data.data(), int(data.size()), 8, 8, dxt5, 4, 0, 0, 0);
    ASSERT_EQ(gUploadedLevels.size(), 4u);
    EXPECT_EQ(gUploadedLevels[0].internalFormat, GL_COMPRESSED_RGBA_S3TC_DXT5_EXT);
    m_Device->DeleteTexture(compressed);
}

// Engine log entries while a test collects them.
TEST_F(GfxDeviceGLStatesTest, BadTextureUploadsAreRefused)
{
    std::vector<uint8_t> data(64, 0);
    const TextureID texture = GfxDevice::CreateTextureID();
    // Format 21 has no row in the format table; a 3D dimension is not a 2D upload; data shorter
    // than its levels stops at the first level that does not fit. Each says why.
    logcapture::ScopedCapture log;
    // The three uploads run in the order in which their messages are checked below.
    m_Device->UploadTexture2D(texture, kTexDim2D, data.data(), int(data.size()), 2, 2, 21, 1, 0, 0, 0);
    m_Device->UploadTexture2D(texture, kTexDim3D, data.data(), int(data.size()), 2, 2, 4, 1, 0, 0, 0);
    EXPECT_TRUE(gUploadedLevels.empty());
    m_Device->UploadTexture2D(texture, kTexDim2D, data.data(), 18, 2, 2, 4, 2, 0, 0, 0);
    EXPECT_EQ(gUploadedLevels.size(), 1u); // 16 bytes for 2 x 2, then 4 for 1 x 1 of which 2 are there
    const std::vector<std::string> logged = log.Lines();
    ASSERT_EQ(logged.size(), 3u);
    // Searching backwards from position 0 can match at the start of the text alone, so this checks
    // the beginning of the message and ignores what follows it.
    EXPECT_EQ(logged[0].rfind("Texture format 21 cannot be uploaded to OpenGL", 0), 0u) << logged[0];
    EXPECT_EQ(logged[1].rfind("Incorrect texture dimension!", 0), 0u) << logged[1];
    EXPECT_EQ(logged[2].rfind("Texture data is shorter than its mip levels", 0), 0u) << logged[2];
    m_Device->DeleteTexture(texture);
}
// Follows one setup through binding, an unchanged repeat, a forced repeat and a change of face,
// and then destroys its surfaces while they are in use and after.
TEST_F(GfxDeviceGLStatesTest, RenderTargetSetupsBindOnlyWhenTheyChange)
{
    const TextureID texture = GfxDevice::CreateTextureID();
    RenderSurfaceHandle colour = m_Device->CreateRenderColorSurface(texture, 16, 16, 1, 1, kTexDimCube, 0, 0);
    // Without a texture id the depth surface is backed by a renderbuffer.
    RenderSurfaceHandle depth = m_Device->CreateRenderDepthSurface(0, 16, 16, 1, kTexDim2D, 2, 0);
    ASSERT_TRUE(colour.IsValid());
    ASSERT_TRUE(depth.IsValid());
    RenderSurfaceSetup setup;
    setup.color[0] = colour.object;
    setup.depth = depth.object;
    // Faces run from 0 to 5, so 7 becomes 5, which is GL_TEXTURE_CUBE_MAP_NEGATIVE_Z.
    setup.cubemapFace = 7; // clamped to the last face
    ResetStateCallCounts();
    m_Device->SetRenderTargets(setup);
    EXPECT_EQ(gAttachedTargets, (std::vector<unsigned>{GL_TEXTURE_CUBE_MAP_NEGATIVE_Z}));
    EXPECT_EQ(m_Device->GetActiveRenderColorSurface(0).object, colour.object);
    ResetStateCallCounts();
    m_Device->SetRenderTargets(setup);
    EXPECT_EQ(gStateCalls["BindFramebuffer"] + gStateCalls["FramebufferTexture2D"] +
                  gStateCalls["FramebufferRenderbuffer"],
              0);
    // The flag makes the device bind again although nothing in the setup changed.
    setup.flags = kRenderTargetForceBind;
    m_Device->SetRenderTargets(setup);
    EXPECT_EQ(gStateCalls["BindFramebuffer"], 1);
    // Face -1 attaches the first face.
    setup.cubemapFace = -1;
    setup.flags = 0;
    gAttachedTargets.clear();
    m_Device->SetRenderTargets(setup);
    EXPECT_EQ(gAttachedTargets, (std::vector<unsigned>{GL_TEXTURE_CUBE_MAP_POSITIVE_X}));

    // Destroying the active surface warns and binds the back buffer.
    ::testing::internal::CaptureStdout();
    // The handle is cleared by the call, and the device must not go on pointing at the destroyed
    // surface, so it switches to the back buffer first.
    m_Device->DestroyRenderSurface(colour);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "RenderTexture warning: Destroying active render texture. Switching to main context.\n");
    EXPECT_FALSE(colour.IsValid());
    EXPECT_EQ(m_Device->GetActiveRenderColorSurface(0).object, m_Device->GetBackBufferColorSurface().object);
    ::testing::internal::CaptureStdout();
    // The switch to the back buffer replaced the depth target too, so this surface is free to go
    // quietly.
    m_Device->DestroyRenderSurface(depth); // no longer active: no warning
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    // The back buffer's own surfaces are never destroyed.
    RenderSurfaceHandle backBuffer = m_Device->GetBackBufferColorSurface();
    m_Device->DestroyRenderSurface(backBuffer);
    EXPECT_TRUE(backBuffer.IsValid());
}

// Format 1 gives a target without colour. The device leaves out the colour part of a clear and
// keeps the colour mask closed, whatever the blend object asks for.
TEST_F(GfxDeviceGLStatesTest, ADepthFormatColourTargetTakesNoColour)
{
    const TextureID texture = GfxDevice::CreateTextureID();
    RenderSurfaceHandle surface = m_Device->CreateRenderColorSurface(texture, 8, 8, 1, 1, kTexDim2D, 1, 0);
    ASSERT_TRUE(surface.IsValid());
    RenderSurfaceSetup setup;
    setup.color[0] = surface.object;
    m_Device->SetRenderTargets(setup);
    ResetStateCallCounts();
    m_Device->Clear(kGfxClearColor | kGfxClearDepth, ColorRGBAf(1, 1, 1, 1), 1.0f, 0);
    EXPECT_EQ(gStateCalls["ClearColor"], 0);
    EXPECT_EQ(gStateCalls["ClearDepth"], 1);
    // The object asks for all channels with mask 15, yet 0 is cached and sent, because the target
    // decides.
    m_Device->SetBlendState(Blend(5, 10));
    EXPECT_EQ(m_Device->GetCachedColorMask(), 0);
    EXPECT_EQ(gColorMasks.back(), (std::vector<unsigned>{0, 0, 0, 0}));
    m_Device->DestroyRenderSurface(surface);
}
// Multisampled renderbuffer storage the driver takes only up to gAcceptedSamples samples; an
// error flag that never clears stands for a driver whose context is gone.
int gAcceptedSamples = 0;
// While set, GetError reports a lost context on every call, so code that reads errors until none
// is left would loop for ever.
bool gErrorStuck = false;
// Works like GL's error flag: a refused allocation sets it, and reading it clears it.
GLenum gPendingError = GL_NO_ERROR;
// The sample counts tried for the current surface, in order. ResetStateCallCounts does not know
// this list, so the loop below clears it itself.
std::vector<int> gStorageSamples;
TEST_F(GfxDeviceGLStatesTest, RefusedMultisampledRenderbuffersRetryWithFewerSamples)
{
    // Takes the device's current table, changes three entries and installs it again, so the other
    // entries go on recording as before.
    GLLegacyCalls calls = m_Device->GetGLCalls();
    calls.GetError = []() -> GLenum
    {
        const GLenum error = gErrorStuck ? GL_CONTEXT_LOST : gPendingError;
        gPendingError = GL_NO_ERROR;
        return error;
    };
    calls.RenderbufferStorageMultisample = [](GLenum, GLsizei samples, GLenum, GLsizei, GLsizei)
    {
        gStorageSamples.push_back(samples);
        if (samples > gAcceptedSamples)
            gPendingError = GL_OUT_OF_MEMORY;
    };
    // Plain storage raises no error, which makes it the end of the retries; it is recorded as 1.
    calls.RenderbufferStorage = [](GLenum, GLenum, GLsizei, GLsizei) { gStorageSamples.push_back(1); };
    m_Device->SetGLCalls(calls);
    GraphicsCapsGL& gl = GetGraphicsCapsGL();
    const GraphicsCapsGL saved = gl;
    // The requested sample count is limited to this value, so the row that asks for 16 begins at
    // 8.
    gl.maxSamples = 8;
    struct Case
    {
        int requested, accepted;
        bool stuck;
        std::vector<int> storage; // the sample counts tried, 1 for plain storage
    };
    // Example: with 4 requested and 2 accepted, the device tries 4 and 3, gets an error for both
    // and stops at 2. With 0 accepted it goes on to plain storage, giving 4, 3, 2, 1.
    const Case cases[] = {
        {4, 8, false, {4}},  {4, 2, false, {4, 3, 2}},   {4, 0, false, {4, 3, 2, 1}},
        {16, 8, false, {8}},                             // never more than the driver's maximum
        {1, 8, false, {1}},  {4, 8, true, {4, 3, 2, 1}}, // an error that never clears ends in plain storage,
                                                         // no hang
    };
    // Colour and depth surfaces must follow the same retry order, so each row runs for both.
    for (const Case& c : cases)
        for (bool colour : {true, false})
        {
            SCOPED_TRACE(testing::Message() << c.requested << " samples, " << c.accepted << " accepted, "
                                            << (colour ? "colour" : "depth"));
            gAcceptedSamples = c.accepted;
            gErrorStuck = c.stuck;
            gStorageSamples.clear();
            // Texture id 0 asks for a surface without a texture, which is what leads to
            // renderbuffer storage.
            RenderSurfaceHandle surface =
                colour ? m_Device->CreateRenderColorSurface(0, 16, 16, c.requested, 1, kTexDim2D, 0, 0)
                       : m_Device->CreateRenderDepthSurface(0, 16, 16, c.requested, kTexDim2D, 2, 0);
            ASSERT_TRUE(surface.IsValid());
            EXPECT_EQ(gStorageSamples, c.storage);
            // The surface must report the samples it really got and not the requested number,
            // since later code chooses between blit and copy by it.
            if (colour)
                EXPECT_EQ(surface.object->samples, c.storage.back());
            // Lets errors clear again before the surface is destroyed, so the lost context applies
            // to its creation only.
            gErrorStuck = false;
            m_Device->DestroyRenderSurface(surface);
        }
    gl = saved;
}

// The tile size comes from the table's answer of 128. A width of 256 is two tiles, while 300
// leaves a rest of 44 and is refused. A refused texture reports a tile size of 1 x 1.
TEST_F(GfxDeviceGLStatesTest, SparseTexturesNeedTheTileGrid)
{
    logcapture::ScopedCapture log;
    struct Case
    {
        int width, height, format, tile;
        const char* error; // null: none
    } cases[] = {
        {256, 256, 4, 128, nullptr},
        {300, 256, 4, 1,
         "Sparse textures on OpenGL must be multiple of tile size. Tile size for this format is 128x128; "
         "trying to "
         "create texture of size 300x256"},
        {256, 256, 1, 1, "Sparse textures on OpenGL can't use Alpha8 format"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "row " << (&c - cases));
        // Clears the log for each row, so that the size check below counts the messages of this
        // row alone.
        log.Clear();
        ResetStateCallCounts();
        const TextureID texture = GfxDevice::CreateTextureID();
        const SparseTextureInfo tiles =
            m_Device->CreateSparseTexture(texture, c.width, c.height, c.format, 4, 0);
        EXPECT_EQ(tiles.tileWidth, c.tile);
        EXPECT_EQ(tiles.tileHeight, c.tile);
        if (c.error == nullptr)
        {
            EXPECT_TRUE(log.Empty());
            EXPECT_EQ(gStateCalls["TexStorage2D"], 1);
            // The levels of 256 and 128 pixels have tiles of their own. The smaller ones share the
            // mip tail, which is committed as a whole when the texture is created.
            EXPECT_EQ(gStateCalls["Commit"], 1); // the mip tail below the two sparse levels
            const uint8_t tile[4] = {};
            // A tile gets its memory before its pixels, so this adds one commit and one upload.
            // The upload covers the full tile width of 128.
            m_Device->UploadSparseTextureTile(texture, 1, 1, 0, tile, 4, 4);
            // Null data releases the tile's memory again and uploads nothing.
            m_Device->UploadSparseTextureTile(texture, 1, 1, 0, nullptr, 0, 0);
            EXPECT_EQ(gStateCalls["Commit"], 2);
            EXPECT_EQ(gStateCalls["Decommit"], 1);
            ASSERT_EQ(gUploadedLevels.size(), 1u);
            EXPECT_EQ(gUploadedLevels[0].width, 128);
        }
        else
        {
            ASSERT_EQ(log.Size(), 1u);
            // Searches inside the line instead of comparing all of it, so text around the message
            // does not matter.
            EXPECT_NE(log.Lines()[0].find(c.error), std::string::npos) << log.Lines()[0];
            EXPECT_EQ(gStateCalls["TexStorage2D"], 0);
            // Tiles of a texture that is not sparse are ignored.
            const uint8_t tile[4] = {};
            m_Device->UploadSparseTextureTile(texture, 0, 0, 0, tile, 4, 4);
            EXPECT_TRUE(gUploadedLevels.empty());
        }
        m_Device->DeleteTexture(texture);
    }
}
// Checks the layout of cube data, which holds one face after the other with all levels of a face
// together, and then that a 3D upload without support creates nothing.
TEST_F(GfxDeviceGLStatesTest, CubeFacesUploadInOrderAndThreeDNeedsSupport)
{
    GetGraphicsCaps().hasS3TC = true;
    // 4 x 4 RGBA32 faces with two levels: 64 + 16 bytes each.
    std::vector<uint8_t> faces(6 * 80, 0);
    const TextureID cube = GfxDevice::CreateTextureID();
    // The 80 is the size of one face with its levels: 4 * 4 * 4 = 64 bytes and 2 * 2 * 4 = 16
    // bytes.
    m_Device->UploadTextureCube(cube, faces.data(), int(faces.size()), 80, 4, 4, 2, 0, 0);
    ASSERT_EQ(gUploadedLevels.size(), 12u);
    for (int face = 0; face < 6; ++face)
        for (int level = 0; level < 2; ++level)
        {
            // Two entries per face: face 3, level 1 is entry 3 * 2 + 1 = 7. The GL face constants
            // are consecutive, so adding the face number gives the target.
            const UploadedLevel& uploaded = gUploadedLevels[face * 2 + level];
            EXPECT_EQ(uploaded.target, unsigned(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face));
            EXPECT_EQ(uploaded.level, level);
            EXPECT_EQ(uploaded.width, level == 0 ? 4 : 2);
        }
    // Faces shorter than the data they claim are refused.
    ResetStateCallCounts();
    // Six faces of 80 bytes need 480, and 100 are given. Nothing is uploaded, not even the first
    // face, which would fit.
    m_Device->UploadTextureCube(cube, faces.data(), 100, 80, 4, 4, 2, 0, 0);
    EXPECT_TRUE(gUploadedLevels.empty());
    m_Device->DeleteTexture(cube);

    const bool threeD = GetGraphicsCaps().supports3DTextures;
    GetGraphicsCaps().supports3DTextures = false;
    const TextureID volume = GfxDevice::CreateTextureID();
    m_Device->UploadTexture3D(volume, faces.data(), int(faces.size()), 2, 2, 2, 4, 1, 0);
    // An id for which nothing was created has no native texture, so the getter returns null.
    EXPECT_EQ(m_Device->GetNativeTexturePointer(volume), nullptr); // nothing made
    GetGraphicsCaps().supports3DTextures = threeD;
}
// GL cannot copy from a multisampled framebuffer object into a texture, so such a source has to be
// resolved with a blit. Other sources take the plain copy.
TEST_F(GfxDeviceGLStatesTest, GrabBlitsFromAMultisampledTargetAndCopiesOtherwise)
{
    GraphicsCapsGL& gl = GetGraphicsCapsGL();
    const GraphicsCapsGL saved = gl;
    // Without this limit raised the requested 4 samples could be reduced; the assertion below
    // makes sure that the surface is really multisampled.
    gl.maxSamples = 4;
    gl.hasFramebufferBlit = true;
    const TextureID texture = GfxDevice::CreateTextureID();
    RenderSurfaceHandle grab = m_Device->CreateRenderColorSurface(texture, 16, 16, 1, 1, kTexDim2D, 0, 0);
    RenderSurfaceHandle multisampled = m_Device->CreateRenderColorSurface(0, 16, 16, 4, 1, kTexDim2D, 0, 0);
    ASSERT_EQ(multisampled.object->samples, 4);
    // From the back buffer of the window: a copy into the texture's corner.
    ResetStateCallCounts();
    // The empty source handle means the target that is active at the moment. The same call further
    // down reads from the multisampled surface, because that one is bound by then.
    m_Device->GrabIntoRenderTexture(grab, RenderSurfaceHandle(), 2, 2, 8, 8);
    EXPECT_EQ(gStateCalls["CopyTexSubImage2D"], 1);
    EXPECT_EQ(gStateCalls["BlitFramebuffer"], 0);
    // From a multisampled render texture: a blit.
    RenderSurfaceSetup setup;
    setup.color[0] = multisampled.object;
    m_Device->SetRenderTargets(setup);
    ResetStateCallCounts();
    m_Device->GrabIntoRenderTexture(grab, RenderSurfaceHandle(), 2, 2, 8, 8);
    EXPECT_EQ(gStateCalls["BlitFramebuffer"], 1);
    EXPECT_EQ(gStateCalls["CopyTexSubImage2D"], 0);
    // Resolving into a surface without a texture is refused.
    ResetStateCallCounts();
    // The surface was created with texture id 0, so there is no texture that could receive the
    // resolved image.
    m_Device->ResolveColorSurface(multisampled, multisampled);
    EXPECT_EQ(gStateCalls["BlitFramebuffer"], 0);
    m_Device->DestroyRenderSurface(multisampled);
    m_Device->DestroyRenderSurface(grab);
    gl = saved;
}
} // namespace gfxdeviceglstatestests
