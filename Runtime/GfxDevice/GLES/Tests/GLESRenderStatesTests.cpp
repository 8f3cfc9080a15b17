// Render state objects over a table of recording fakes: which GL calls a change of state
// issues, the variants the device substitutes, and the caches that share equal states.

#include "Runtime/Foundation/Threads/Thread.h"
#include "Runtime/GfxDevice/GLES/GLESApi.h"
#include "Runtime/GfxDevice/GLES/GLESBufferPool.h"
#include "Runtime/GfxDevice/GLES/GLESDataBuffer.h"
#include "Runtime/GfxDevice/GLES/GLESIncludes.h"
#include "Runtime/GfxDevice/GLES/GLESRenderStates.h"
#include "Runtime/GfxDevice/OpenGL/GraphicsContextGL.h"
#include "Runtime/GfxDevice/OpenGL/GLContextSetup.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{
// The comma expression runs setenv during static initialization, before a test can open a window
// or a context. The last argument 0 keeps a driver that the environment already names.
const bool kOffscreenDriver = (setenv("SDL_VIDEODRIVER", "offscreen", 0), true);
// The fakes are plain function pointers with no user data, so their log has to be global. The
// fixture empties it between tests.
std::vector<std::string> gCalls;
// Lower case without a prefix, so GL_BLEND (0x0BE2) reads "be2" in the expected calls. A 32-bit
// value needs at most 8 digits and the terminator.
std::string Hex(unsigned value)
{
    char text[16];
    snprintf(text, sizeof(text), "%x", value);
    return text;
}
void Record(const std::string& call)
{
    gCalls.push_back(call);
}

void APIENTRY FakeEnable(GLenum c)
{
    Record("Enable " + Hex(c));
}
void APIENTRY FakeDisable(GLenum c)
{
    Record("Disable " + Hex(c));
}
// GLboolean is a byte type, but std::to_string promotes it to int and so prints digits: writing
// red alone is logged as "ColorMask 1000".
void APIENTRY FakeColorMask(GLboolean r, GLboolean g, GLboolean b, GLboolean a)
{
    Record("ColorMask " + std::to_string(r) + std::to_string(g) + std::to_string(b) + std::to_string(a));
}
void APIENTRY FakeBlendFuncSeparate(GLenum a, GLenum b, GLenum c, GLenum d)
{
    Record("BlendFuncSeparate " + Hex(a) + " " + Hex(b) + " " + Hex(c) + " " + Hex(d));
}
void APIENTRY FakeBlendEquationSeparate(GLenum a, GLenum b)
{
    Record("BlendEquationSeparate " + Hex(a) + " " + Hex(b));
}
void APIENTRY FakeBlendEquation(GLenum a)
{
    Record("BlendEquation " + Hex(a));
}
void APIENTRY FakeDepthFunc(GLenum f)
{
    Record("DepthFunc " + Hex(f));
}
void APIENTRY FakeDepthMask(GLboolean m)
{
    Record("DepthMask " + std::to_string(m));
}
// The reference is signed and printed in decimal, unlike the enums and the mask, so the default
// reference reads "-1" and not "ffffffff".
void APIENTRY FakeStencilFuncSeparate(GLenum face, GLenum f, GLint ref, GLuint mask)
{
    Record("StencilFuncSeparate " + Hex(face) + " " + Hex(f) + " " + std::to_string(ref) + " " + Hex(mask));
}
void APIENTRY FakeStencilOpSeparate(GLenum face, GLenum a, GLenum b, GLenum c)
{
    Record("StencilOpSeparate " + Hex(face) + " " + Hex(a) + " " + Hex(b) + " " + Hex(c));
}
void APIENTRY FakeStencilFunc(GLenum f, GLint ref, GLuint mask)
{
    Record("StencilFunc " + Hex(f) + " " + std::to_string(ref) + " " + Hex(mask));
}
void APIENTRY FakeStencilOp(GLenum a, GLenum b, GLenum c)
{
    Record("StencilOp " + Hex(a) + " " + Hex(b) + " " + Hex(c));
}
void APIENTRY FakeStencilMask(GLuint m)
{
    Record("StencilMask " + Hex(m));
}
// %g drops trailing zeros, so 0.0f is logged as "0" and 0.25f as "0.25". A negative zero would
// show as "-0".
void APIENTRY FakePolygonOffset(GLfloat slope, GLfloat bias)
{
    char text[64];
    snprintf(text, sizeof(text), "PolygonOffset %g %g", slope, bias);
    Record(text);
}
void APIENTRY FakeCullFace(GLenum f)
{
    Record("CullFace " + Hex(f));
}
void APIENTRY FakeFrontFace(GLenum f)
{
    Record("FrontFace " + Hex(f));
}

// The fields hold the engine's own blend codes, not GL enums. CreateBlendState turns 5 into 302
// and 10 into 303, which is what the fakes log. Fields left alone keep their defaults: the add
// operation and all colour channels written.
GfxBlendState AlphaBlend()
{
    GfxBlendState d;
    d.srcBlend = d.srcBlendAlpha = 5;  // source alpha
    d.dstBlend = d.dstBlendAlpha = 10; // one minus source alpha
    return d;
}

// Each test gets its own call layer whose entries are the recording fakes, and a states object on
// top of it. Two layers can therefore suppress a call: the states object compares descriptions,
// and the call layer remembers enables.
class GLESRenderStatesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        gCalls.clear();
        GLEntryPoints& e = m_Api.Entries();
        // The table stores untyped pointers, so the compiler does not check a fake against its
        // entry. Each fake's signature has to match the real GL function by hand, or the call
        // through the entry is undefined.
        auto set = [&](GLEntry entry, auto function)
        { e.entries[entry] = reinterpret_cast<void*>(function); };
        set(kGLEntry_glEnable, &FakeEnable);
        set(kGLEntry_glDisable, &FakeDisable);
        set(kGLEntry_glColorMask, &FakeColorMask);
        set(kGLEntry_glBlendFuncSeparate, &FakeBlendFuncSeparate);
        set(kGLEntry_glBlendEquationSeparate, &FakeBlendEquationSeparate);
        set(kGLEntry_glBlendEquation, &FakeBlendEquation);
        set(kGLEntry_glDepthFunc, &FakeDepthFunc);
        set(kGLEntry_glDepthMask, &FakeDepthMask);
        set(kGLEntry_glStencilFuncSeparate, &FakeStencilFuncSeparate);
        set(kGLEntry_glStencilOpSeparate, &FakeStencilOpSeparate);
        set(kGLEntry_glStencilFunc, &FakeStencilFunc);
        set(kGLEntry_glStencilOp, &FakeStencilOp);
        set(kGLEntry_glStencilMask, &FakeStencilMask);
        set(kGLEntry_glPolygonOffset, &FakePolygonOffset);
        set(kGLEntry_glCullFace, &FakeCullFace);
        set(kGLEntry_glFrontFace, &FakeFrontFace);
        // The fakes must be in the table before this point, because the resets that follow issue
        // their GL calls through it.
        m_Api.SetApiLevel(kGLApiLevelCore45);
        m_Api.ResetState();
        ResetStates();
    }
    // Reset sends the defaults to GL, and the log is emptied so that Take reports only what the
    // test itself causes. The call layer is not reset here: a loop's next round sees "Enable be2"
    // again only because Reset has switched blending off.
    void ResetStates()
    {
        m_States.Reset(m_Api, m_Features);
        gCalls.clear();
    }
    // Swapping moves the log out and leaves it empty, so each call returns just the GL calls made
    // since the previous one, in order. Use it once per check, since a second call in a row
    // returns nothing.
    std::vector<std::string> Take()
    {
        std::vector<std::string> calls;
        calls.swap(gCalls);
        return calls;
    }
    // Going through CreateBlendState means equal descriptions arrive as the same object. The false
    // says that the colour surface has storage; true asks for the variant without colour writes.
    void SetBlend(const GfxBlendState& d) { m_States.SetBlendState(m_States.CreateBlendState(d), false); }

    GLESApi m_Api;
    // The tests rely on the defaults: two-sided stencil is on, and sRGB framebuffers are off until
    // a test turns them on. After a change that affects state objects, call ResetStates so that
    // m_States receives the new values.
    GLESStateFeatures m_Features;
    GLESRenderStates m_States;
};

using Calls = std::vector<std::string>;

TEST_F(GLESRenderStatesTest, TheResetIssuesEveryDefaultAndTheSameStateAgainIssuesNothing)
{
    // A second object over a call layer that has already been reset. It has no current states, so
    // it sends its defaults, while enables and the cull face are still filtered because the call
    // layer remembers those.
    GLESRenderStates fresh;
    fresh.Reset(m_Api, m_Features);
    // In the log 404 and 405 are the front and back faces, 207 is GL_ALWAYS and 1e00 is GL_KEEP.
    // Order counts here, because the whole list is compared.
    EXPECT_EQ(Take(), Calls({"ColorMask 1111", "DepthMask 0", "StencilFuncSeparate 404 207 -1 ff",
                             "StencilOpSeparate 404 1e00 1e00 1e00", "StencilFuncSeparate 405 207 -1 ff",
                             "StencilOpSeparate 405 1e00 1e00 1e00", "StencilMask ff", "PolygonOffset 0 0"}))
        << "every colour channel, no depth writes, always/keep stencil, no bias; the enables and the "
           "back-face culling the call layer's reset left are not repeated";
    EXPECT_EQ(fresh.CurrentStencilReference(), -1);
    EXPECT_EQ(fresh.CurrentDepth(), fresh.DefaultDepth());
    EXPECT_EQ(fresh.NoColorWriteBlend()->sourceState.renderTargetWriteMask, 0u);

    // Each setter gets the current object back with unchanged arguments. The -1 for stencil must
    // equal the current reference, since another value would reissue the state; the -1 for raster
    // means that culling is not forced.
    fresh.SetBlendState(fresh.CurrentBlend(), false);
    fresh.SetDepthState(fresh.CurrentDepth(), false);
    fresh.SetStencilState(fresh.CurrentStencil(), -1);
    fresh.SetRasterState(fresh.CurrentRaster(), 0.0f, 0.0f, -1);
    EXPECT_TRUE(Take().empty());
}

TEST_F(GLESRenderStatesTest, EqualDescriptionsShareOneObject)
{
    GfxBlendState a = AlphaBlend();
    GfxBlendState b = a;
    EXPECT_EQ(m_States.CreateBlendState(a), m_States.CreateBlendState(b));
    // One differing field is enough for a separate object, even one that matters only for the
    // alpha channel.
    b.blendOpAlpha = 1;
    EXPECT_NE(m_States.CreateBlendState(a), m_States.CreateBlendState(b));

    GfxRasterState r;
    GfxRasterState negativeZero = r;
    // -0.0f == 0.0f holds for floats, but the sign bit differs. A comparison by value would return
    // one object for both descriptions; the comparison by bits keeps two.
    negativeZero.slopeScaledDepthBias = -0.0f;
    EXPECT_NE(m_States.CreateRasterState(r), m_States.CreateRasterState(negativeZero))
        << "raster descriptions compare as bit patterns";
    GfxStencilState s;
    GfxStencilState other = s;
    // The back-face fields are part of the key too, so two states that agree on the front face
    // alone must not be merged.
    other.stencilZFailOpBack = 2;
    EXPECT_NE(m_States.CreateStencilState(s), m_States.CreateStencilState(other));
    EXPECT_EQ(m_States.CreateStencilState(other), m_States.CreateStencilState(other));

    // GL enums are worked out when the object is created and stored in it, so setting a state
    // later needs no translation.
    const DeviceBlendStateGLES* translated = m_States.CreateBlendState(AlphaBlend());
    EXPECT_EQ(translated->srcColor, uint32_t(GL_SRC_ALPHA));
    EXPECT_EQ(translated->dstAlpha, uint32_t(GL_ONE_MINUS_SRC_ALPHA));
    EXPECT_EQ(translated->colorEquation, uint32_t(GL_FUNC_ADD));
}

TEST_F(GLESRenderStatesTest, MaskedOffBlendStatesApplyTheNoColourWriteState)
{
    // Blending has to be on first. Otherwise the switch to the masked state would not show the
    // "Disable be2" expected below.
    SetBlend(AlphaBlend());
    Take();
    GfxBlendState masked = AlphaBlend();
    masked.renderTargetWriteMask = 0;
    SetBlend(masked);
    // A description with write mask 0 is replaced by one shared object, whatever its factors are.
    // Blending is switched off with it, as no colour is written.
    EXPECT_EQ(m_States.CurrentBlend(), m_States.NoColorWriteBlend());
    EXPECT_EQ(Take(), Calls({"ColorMask 0000", "Disable be2"}));

    // The factor and the operation differ, so this description does not equal the previous one.
    // Both still resolve to the shared no-colour-write object, which is already current, and no
    // call goes out.
    GfxBlendState otherMasked = masked;
    otherMasked.srcBlend = 2;
    otherMasked.blendOp = 1;
    SetBlend(otherMasked);
    EXPECT_TRUE(Take().empty()) << "another masked-off state changes nothing";
}

TEST_F(GLESRenderStatesTest, BlendChangesIssueOnlyWhatDiffers)
{
    SetBlend(AlphaBlend());
    // 302 and 303 are the source alpha factor and its complement, and 8006 is GL_FUNC_ADD. There
    // is no ColorMask call because the defaults already write all four channels.
    EXPECT_EQ(Take(),
              Calls({"Enable be2", "BlendFuncSeparate 302 303 302 303", "BlendEquationSeparate 8006 8006"}));

    GfxBlendState alphaSubtract = AlphaBlend();
    // Operation 1 becomes 800a, GL_FUNC_SUBTRACT. The GL call takes both equations, so the
    // unchanged colour equation 8006 is sent along with it.
    alphaSubtract.blendOpAlpha = 1;
    SetBlend(alphaSubtract);
    EXPECT_EQ(Take(), Calls({"BlendEquationSeparate 8006 800a"})) << "only the alpha operation changed";

    GfxBlendState additive = alphaSubtract;
    // Factor 1 becomes GL_ONE, which is also 1 in the log. The alpha pair keeps 302 303, since
    // only dstBlend was changed.
    additive.dstBlend = 1;
    SetBlend(additive);
    EXPECT_EQ(Take(), Calls({"BlendFuncSeparate 302 1 302 303"})) << "only a factor changed";

    GfxBlendState redOnly = additive;
    // Bit 8 of the write mask is red, so the value 8 gives "1000". Factors and equations stay as
    // they were and are not sent.
    redOnly.renderTargetWriteMask = 8;
    SetBlend(redOnly);
    EXPECT_EQ(Take(), Calls({"ColorMask 1000"}));

    // A default description has blending off. The mask returns to all channels, and the factors
    // and equations are left alone in GL because they have no effect while blending is disabled.
    SetBlend(GfxBlendState());
    EXPECT_EQ(Take(), Calls({"ColorMask 1111", "Disable be2"}));
    GfxBlendState offOther;
    // This is a different description and so a different object, but an operation means nothing
    // with blending off. The change must therefore cost no GL call.
    offOther.blendOp = 2;
    SetBlend(offOther);
    EXPECT_TRUE(Take().empty()) << "from blending off to blending off: nothing";
}

TEST_F(GLESRenderStatesTest, EquationsTheDriverLacksAreNotSet)
{
    // Each row sets the two feature flags separately and lists the full expected log, so a call
    // too many fails as surely as a missing one.
    struct Case
    {
        const char* name;
        int operation;
        bool advanced;
        bool minMax;
        Calls expected;
    };
    // The part common to all rows: a missing equation does not stop blending or the factors from
    // being set.
    const Calls factors = {"Enable be2", "BlendFuncSeparate 302 303 302 303"};
    auto with = [&](std::initializer_list<std::string> more)
    {
        Calls calls = factors;
        calls.insert(calls.end(), more);
        return calls;
    };
    // Operations are engine codes: 21 becomes 9294 and 4 becomes 8008, GL_MAX. The advanced
    // equation goes through the one-argument BlendEquation because GL does not accept it in the
    // separate form. In the unsupported rows the other flag is on, so a check of the wrong flag
    // would show up as an extra call.
    const Case cases[] = {
        {"advanced without support", 21, false, true, factors},
        {"advanced with support", 21, true, true, with({"BlendEquation 9294"})},
        {"max without min/max", 4, true, false, factors},
        {"max with min/max", 4, false, true, with({"BlendEquationSeparate 8008 8008"})},
        {"a logical operation has no equation", 5, true, true, factors},
    };
    for (const Case& c : cases)
    {
        // The features are set before ResetStates, so that the object is reset with this row's
        // flags before the state is created.
        m_Features.advancedBlend = c.advanced;
        m_Features.blendMinMax = c.minMax;
        ResetStates();
        GfxBlendState d = AlphaBlend();
        d.blendOp = d.blendOpAlpha = uint8_t(c.operation);
        SetBlend(d);
        EXPECT_EQ(Take(), c.expected) << c.name;
    }
}

TEST_F(GLESRenderStatesTest, SurfacesWithoutStorageGetNoColourOrDepthWrites)
{
    SetBlend(AlphaBlend());
    Take();
    // A null state with true keeps the current blend and only takes away its colour writes. Unlike
    // a description with mask 0, this does not go to the shared object: blending stays on, the
    // factors are kept, and ColorMask is the only call.
    m_States.SetBlendState(nullptr, true);
    EXPECT_EQ(m_States.CurrentBlend()->sourceState.renderTargetWriteMask, 0u);
    EXPECT_EQ(m_States.CurrentBlend()->srcColor, uint32_t(GL_SRC_ALPHA)) << "a variant of the current state";
    EXPECT_EQ(Take(), Calls({"ColorMask 0000"}));

    // The default depth description tests with less-or-equal (203) and writes depth, unlike the
    // default state after a reset, which does neither.
    GfxDepthState lessEqual;
    m_States.SetDepthState(m_States.CreateDepthState(lessEqual), false);
    EXPECT_EQ(Take(), Calls({"Enable b71", "DepthFunc 203", "DepthMask 1"}));
    // The same state without a depth surface turns into the default depth state, so both the test
    // and the writes go off.
    m_States.SetDepthState(m_States.CreateDepthState(lessEqual), true);
    EXPECT_EQ(m_States.CurrentDepth(), m_States.DefaultDepth());
    EXPECT_EQ(Take(), Calls({"Disable b71", "DepthMask 0"}));
    GfxDepthState greater;
    greater.depthFunc = 5;
    // Writes are already off from the step before, so "DepthMask 0" is not repeated. Only the
    // enable and the new function (204, greater) are sent.
    greater.depthWrite = 0;
    m_States.SetDepthState(m_States.CreateDepthState(greater), false);
    EXPECT_EQ(Take(), Calls({"Enable b71", "DepthFunc 204"}));
}

TEST_F(GLESRenderStatesTest, AStencilStateIsReissuedForANewReferenceOnly)
{
    // Only front-face operations and functions are set, so the back face keeps always (207) and
    // keep (1e00). The read mask has no face of its own: 0x0F shows up as f in both
    // StencilFuncSeparate calls. Pass operation 2 becomes 1e01, replace, as the third operation.
    GfxStencilState d;
    d.stencilEnable = 1;
    d.stencilFuncFront = 3; // equal
    d.stencilPassOpFront = 2;
    d.readMask = 0x0F;
    const DeviceStencilStateGLES* state = m_States.CreateStencilState(d);
    m_States.SetStencilState(state, 1);
    EXPECT_EQ(Take(), Calls({"Enable b90", "StencilFuncSeparate 404 202 1 f",
                             "StencilOpSeparate 404 1e00 1e00 1e01", "StencilFuncSeparate 405 207 1 f",
                             "StencilOpSeparate 405 1e00 1e00 1e00", "StencilMask ff"}));
    // The reference is an argument and not part of the description. A new one sends two functions,
    // two operations and the write mask, which makes 5 calls; the enable is not repeated because
    // it is already on.
    m_States.SetStencilState(state, 2);
    EXPECT_EQ(Take().size(), 5u) << "a new reference: functions, operations and mask again";
    m_States.SetStencilState(state, 2);
    EXPECT_TRUE(Take().empty());
    EXPECT_EQ(m_States.CurrentStencilReference(), 2);

    // With one-sided stencil the front values go to the calls without a face argument, and the
    // back values are dropped. The object made before the reset is used again after it, so the
    // test relies on Reset keeping created states alive.
    m_Features.twoSidedStencil = false;
    ResetStates();
    m_States.SetStencilState(state, 3);
    EXPECT_EQ(Take(),
              Calls({"Enable b90", "StencilFunc 202 3 f", "StencilOp 1e00 1e00 1e01", "StencilMask ff"}))
        << "one-sided stencil";
}

TEST_F(GLESRenderStatesTest, GlobalBiasAndForcedCullingUseCachedVariants)
{
    struct Case
    {
        float globalBias;
        int32_t stateBias;
        const char* offset;
    };
    // The global bias is added to the state's own bias and the sum is cut to an integer: 1 + 1.5 =
    // 2.5 gives 2, 1 - 1.5 = -0.5 gives 0, and 0 - 2.75 gives -2. The slope is 0 + 0.25 in every
    // row.
    const Case cases[] = {
        {1.5f, 1, "PolygonOffset 0.25 2"},
        {-1.5f, 1, "PolygonOffset 0.25 0"}, // -0.5 truncates toward zero
        {-2.75f, 0, "PolygonOffset 0.25 -2"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "row " << (&c - cases));
        // Each row has to start from zero offset with the offset switched off. Otherwise "Enable
        // 8037" would appear only in the first row.
        ResetStates();
        GfxRasterState d;
        d.depthBias = c.stateBias;
        const DeviceRasterStateGLES* state = m_States.CreateRasterState(d);
        m_States.SetRasterState(state, c.globalBias, 0.25f, -1);
        // The size is read after the first set, so it already counts the requested state and its
        // biased variant. Setting the same thing again must not add an entry.
        const size_t cached = m_States.RasterStates().Size();
        // 8037 is GL_POLYGON_OFFSET_FILL. The second row needs it too, because its units are 0 but
        // its slope is not.
        EXPECT_EQ(Take(), Calls({c.offset, "Enable 8037"})) << c.globalBias;
        // If the biased variant became current, a caller passing CurrentRaster back with a bias
        // would add that bias twice.
        EXPECT_EQ(m_States.CurrentRaster(), state) << "the requested state stays current";
        m_States.SetRasterState(state, c.globalBias, 0.25f, -1);
        EXPECT_TRUE(Take().empty());
        EXPECT_EQ(m_States.RasterStates().Size(), cached) << "the variant is made once";
    }

    ResetStates();
    // A last argument of 0 forces culling off, and -1 leaves the choice to the state.
    // CurrentRaster still returns the culling state after the forced call, so the next set can
    // bring culling back, cull face included.
    m_States.SetRasterState(m_States.CurrentRaster(), 0.0f, 0.0f, 0);
    EXPECT_EQ(Take(), Calls({"Disable b44"})) << "culling forced off";
    m_States.SetRasterState(m_States.CurrentRaster(), 0.0f, 0.0f, -1);
    EXPECT_EQ(Take(), Calls({"CullFace 405", "Enable b44"}));
}

TEST_F(GLESRenderStatesTest, ClearsMakeWritingVariantsCurrent)
{
    m_Features.coverageSample = true;
    ResetStates();
    // These states would limit a clear, since glClear obeys the colour, depth and stencil write
    // masks: stencil writes nothing, colour writes one channel, and the default depth state has
    // writes off.
    GfxStencilState d;
    d.writeMask = 0;
    m_States.SetStencilState(m_States.CreateStencilState(d), 7);
    GfxBlendState masked = AlphaBlend();
    masked.renderTargetWriteMask = 2;
    SetBlend(masked);
    Take();
    // The returned value is the mask to clear with. Besides the three usual bits it has 0x8000
    // here; the depth-only call further down returns without that bit although coverageSample is
    // still on.
    const uint32_t mask = m_States.PrepareClearStates(true, true, true);
    EXPECT_EQ(mask, uint32_t(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT | 0x8000));
    const Calls calls = Take();
    // Colour is prepared first and stencil last. The depth and stencil function calls are searched
    // for, so their exact position between the two is not fixed.
    EXPECT_EQ(calls.front(), "ColorMask 1111");
    EXPECT_NE(std::find(calls.begin(), calls.end(), "DepthMask 1"), calls.end());
    EXPECT_NE(std::find(calls.begin(), calls.end(), "StencilFuncSeparate 404 207 7 ff"), calls.end())
        << "the current reference";
    EXPECT_EQ(calls.back(), "StencilMask ff");
    // The variants change only the write masks. The blend factors and the reference 7 come from
    // the states that were current before the clear.
    EXPECT_EQ(m_States.CurrentBlend()->sourceState.renderTargetWriteMask, 15u);
    EXPECT_EQ(m_States.CurrentBlend()->srcColor, uint32_t(GL_SRC_ALPHA));
    EXPECT_EQ(m_States.CurrentDepth()->sourceState.depthWrite, 1);
    EXPECT_EQ(m_States.CurrentStencil()->sourceState.writeMask, 255);

    // The writing variants are still current from the call before, so this one only computes a
    // mask and sends nothing to GL.
    EXPECT_EQ(m_States.PrepareClearStates(false, true, false), uint32_t(GL_DEPTH_BUFFER_BIT));
    EXPECT_TRUE(Take().empty()) << "the variants stay current";
}

TEST_F(GLESRenderStatesTest, FrontFaceAndSRGBWrites)
{
    // The two flags cancel out: equal flags give 900 (clockwise), different flags give 901
    // (counter-clockwise).
    const struct
    {
        bool user, odd;
        const char* call;
    } faces[] = {{false, false, "FrontFace 900"},
                 {true, true, "FrontFace 900"},
                 {true, false, "FrontFace 901"},
                 {false, true, "FrontFace 901"}};
    for (const auto& f : faces)
    {
        ApplyFrontFace(m_Api, f.user, f.odd);
        EXPECT_EQ(Take(), Calls({f.call})) << f.user << f.odd;
    }

    // The caller owns this flag. ApplySRGBWrite reads it to skip repeated requests and updates it
    // when a request is accepted.
    bool applied = false;
    ApplySRGBWrite(m_Api, m_Features, true, applied);
    EXPECT_FALSE(applied) << "no sRGB framebuffers";
    m_Features.srgbFramebuffer = true;
    ApplySRGBWrite(m_Api, m_Features, true, applied);
    EXPECT_TRUE(applied);
    EXPECT_TRUE(Take().empty()) << "no sRGB write control: recorded only";
    // The request was recorded, yet the answer is false: without the write control there is no GL
    // switch that could have turned the conversion on.
    EXPECT_FALSE(IsSRGBWriteOn(m_Api, m_Features, true));
    m_Api.Features().srgbWriteControl = true;
    // The step before left the flag true, so without this the first call would look like a repeat
    // and send nothing. Of the three calls below, the second is such a repeat, which leaves one
    // enable and one disable.
    applied = false;
    ApplySRGBWrite(m_Api, m_Features, true, applied);
    ApplySRGBWrite(m_Api, m_Features, true, applied);
    ApplySRGBWrite(m_Api, m_Features, false, applied);
    EXPECT_EQ(Take(), Calls({"Enable 8db9", "Disable 8db9"}));
    // The last GL call was the disable, so this true comes from the value passed in and the
    // features, not from the GL state.
    EXPECT_TRUE(IsSRGBWriteOn(m_Api, m_Features, true));
}

// On the real driver: every state change and buffer operation is valid GL, and GL reports
// what was applied and written.
TEST(GLESStatesAndBuffersRealDriver, AppliedStatesAndWrittenBytesReadBack)
{
    Thread::mainThreadId = Thread::GetCurrentThreadID();
    ResetGLContextSetupForTests();
    SetGLWindowClassName(u"GLESStatesTestClass");
    // A result of 0 means that no context could be made. The test is then skipped, not failed, so
    // it can run on machines without OpenGL.
    if (CreateMasterGLContext(kGfxLevelCore45) == 0)
        GTEST_SKIP() << "no OpenGL context here";
    {
        // The inner scope makes the pool, the buffers and the states go away while the context
        // still exists. The context is destroyed after the closing brace.
        GLESApi api;
        // Order matters: the entry points must be loaded before anything calls GL, and the
        // translation tables and the level are set up before the first state is reset.
        LoadEntryPoints(api.Entries(), kGLApiLevelCore45);
        GLTranslationCaps caps;
        caps.level = kGLApiLevelCore45;
        api.Translate().Init(caps);
        api.SetApiLevel(kGLApiLevelCore45);
        GLESApiFeatures& f = api.Features();
        f.copyBuffers = f.vertexArrayObjects = f.srgbWriteControl = true;
        f.textureUnits = 16;
        f.vertexAttributes = 11;
        // A core profile context has no usable default vertex array, so one is generated and given
        // to the reset.
        api.ResetState(api.GenVertexArray());
        // glGetError is called past the call layer. It also clears the error it returns, so each
        // check below covers the GL calls made since the previous check.
        auto getError = api.Entries().As<PFNGLGETERRORPROC>(kGLEntry_glGetError);
        ASSERT_NE(getError, nullptr);
        auto integer = [&](GLenum name) { return GetGLInteger(api.Entries(), name); };

        GLESStateFeatures features;
        features.srgbFramebuffer = true;
        GLESRenderStates states;
        states.Reset(api, features);
        EXPECT_EQ(getError(), GLenum(GL_NO_ERROR)) << "the defaults";

        GfxBlendState blend = AlphaBlend();
        // The alpha equation differs from the colour one, and the back stencil face below differs
        // from the front. The driver's answers then show that each value went to its own side.
        blend.blendOpAlpha = 4; // max
        blend.renderTargetWriteMask = 0xE;
        states.SetBlendState(states.CreateBlendState(blend), false);
        GfxDepthState depth;
        depth.depthFunc = 7; // greater or equal
        states.SetDepthState(states.CreateDepthState(depth), false);
        GfxStencilState stencil;
        stencil.stencilEnable = 1;
        stencil.stencilFuncBack = 6; // not equal
        stencil.stencilFailOpBack = 7;
        stencil.readMask = 0x3C;
        states.SetStencilState(states.CreateStencilState(stencil), 5);
        GfxRasterState raster;
        raster.cullMode = 1;
        raster.depthBias = 1;
        // State bias 1 plus global bias 1.5 is 2.5, cut to 2, which GL reports as the offset
        // units.
        states.SetRasterState(states.CreateRasterState(raster), 1.5f, 0.0f, -1);
        bool srgb = false;
        ApplySRGBWrite(api, features, true, srgb);
        ApplyFrontFace(api, true, false);
        EXPECT_EQ(getError(), GLenum(GL_NO_ERROR));

        EXPECT_EQ(integer(GL_BLEND_EQUATION_ALPHA), GL_MAX);
        EXPECT_EQ(integer(GL_BLEND_SRC_RGB), GL_SRC_ALPHA);
        EXPECT_EQ(integer(GL_DEPTH_FUNC), GL_GEQUAL);
        EXPECT_EQ(integer(GL_STENCIL_REF), 5);
        EXPECT_EQ(integer(GL_STENCIL_BACK_FUNC), GL_NOTEQUAL);
        EXPECT_EQ(integer(GL_STENCIL_BACK_FAIL), GL_DECR_WRAP);
        EXPECT_EQ(integer(GL_STENCIL_VALUE_MASK), 0x3C);
        EXPECT_EQ(integer(GL_CULL_FACE_MODE), GL_FRONT);
        EXPECT_EQ(integer(GL_POLYGON_OFFSET_UNITS), 2) << "1 + 1.5 truncated";
        EXPECT_EQ(integer(GL_FRONT_FACE), GL_CCW);
        EXPECT_TRUE(api.IsCapabilityEnabled(kGLESCapPolygonOffsetFill));

        // Buffers of an index and a vertex kind through the call layer, with mapped ranges.
        GLESBufferPool pool;
        // The pool needs the call layer before a buffer can be taken from it, so it is attached
        // ahead of the frame ticks and the index buffer.
        pool.Attach(&api, true);
        for (int i = 0; i < kGLESBufferInFlightFrames; ++i)
            pool.FrameTick();
        IndexBufferGLES indices(pool);
        uint8_t bytes[64];
        // The largest value is 63 * 3 = 189, so nothing wraps. Each byte tells its own position,
        // which makes a shifted copy visible.
        for (int i = 0; i < 64; ++i)
            bytes[i] = uint8_t(i * 3);
        indices.Update(kGfxBufferModeStatic, 0, 64, bytes);
        // Maps 8 bytes from offset 16, so only bytes 16 to 23 may change. The pointer is valid
        // until EndWrite, which is told how many bytes were written.
        uint8_t* mapped = static_cast<uint8_t*>(indices.BeginWrite(16, 8));
        ASSERT_NE(mapped, nullptr);
        memset(mapped, 0xAB, 8);
        indices.EndWrite(8);
        EXPECT_EQ(getError(), GLenum(GL_NO_ERROR)) << "fill, map, flush, unmap";

        // The contents are copied by GL into a second buffer, and that one is mapped for reading.
        // This checks the written range and CopyFrom together.
        DataBufferGLES* copy = pool.GetBuffer(64, kGLESUsageComputeBuffer);
        copy->CopyFrom(*indices.GetDataBuffer(), 0, 0, 64);
        const uint8_t* read = static_cast<const uint8_t*>(copy->Map(0, 64, GL_MAP_READ_BIT));
        ASSERT_NE(read, nullptr);
        // Both edges of the written range are checked: byte 15 still holds 15 * 3 = 45 and byte 24
        // holds 24 * 3 = 72, while 16 and 23 hold the new value.
        EXPECT_EQ(read[15], 45);
        EXPECT_EQ(read[16], 0xAB);
        EXPECT_EQ(read[23], 0xAB);
        EXPECT_EQ(read[24], 72);
        copy->Unmap();
        // The copy counts as a modification in the pool's current frame; mapping for reading
        // leaves that stamp as it is.
        EXPECT_EQ(copy->GetModifiedFrame(), pool.GetFrame());
        copy->Release();
        EXPECT_EQ(getError(), GLenum(GL_NO_ERROR)) << "copy and read back";
        // Deleting GL buffers needs a live context, so this has to come before the context is
        // destroyed below.
        pool.DeleteAllBuffers();
    }
    DestroyMasterGraphicsContext();
    ResetGLContextSetupForTests();
}
} // namespace
