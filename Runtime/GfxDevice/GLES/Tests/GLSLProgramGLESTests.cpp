// GLSL programs of the core/ES device: the stage split and source preparation, attribute
// locations and the uniform value cache with recording fakes, and on the offscreen driver the
// compile and link reports, uniform reflection, geometry input checks and the binary cache.

#include "Runtime/GfxDevice/GLES/GLSLProgramGLES.h"

#include "Runtime/Foundation/Tests/CapturedLogLines.h"
#include "Runtime/Foundation/Threads/Thread.h"
#include "Runtime/GfxDevice/ChannelAssigns.h"
#include "Runtime/GfxDevice/GLES/GLESApi.h"
#include "Runtime/GfxDevice/GLES/GLESIncludes.h"
#include "Runtime/GfxDevice/GLES/GLESProgramCache.h"
#include "Runtime/GfxDevice/GLES/GLESShaderCheck.h"
#include "Runtime/GfxDevice/GLES/GLESUniforms.h"
#include "Runtime/GfxDevice/GLES/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/Serialization/Files/FileSystem.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GraphicsCaps/GraphicsCaps.h"
#include "Runtime/PlayerShell/CommandLine.h"
#include "Runtime/GfxDevice/OpenGL/GLContextSetup.h"
#include "Runtime/PlayerShell/ErrorDetails.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace
{
// The comma expression calls setenv for its effect and then yields true, so the variable is set
// during static initialisation, before main and before a test can start SDL video. The last
// argument 0 means a value already in the environment wins, which lets a developer pick another
// driver.
const bool kOffscreenDriver = (setenv("SDL_VIDEODRIVER", "offscreen", 0), true);

// Every log entry's message while a test runs: the fixtures clear the list at set-up.
std::vector<std::string>& LoggedMessages()
{
    return logcapture::Lines();
}

// Counts messages, not occurrences: a message holding the text twice adds one. The comparison
// yields a bool, which adds 0 or 1.
int CountMessagesContaining(const char* part)
{
    int count = 0;
    for (const std::string& message : LoggedMessages())
        count += message.find(part) != std::string::npos;
    return count;
}

// ---- Recording fakes for the call layer ----
std::vector<std::string> gCalls;

// The fakes write a call as one line of text into gCalls, so a test can compare both order and
// values. The program name is left out of the record.
void APIENTRY FakeBindAttribLocation(GLuint, GLuint index, const GLchar* name)
{
    gCalls.push_back("Bind " + std::to_string(index) + " " + name);
}
// Records just the first component, printed by to_string with six decimals, as in "4fv 2
// 1.000000". Two vectors that differ in a later component therefore leave identical lines, and the
// cache test tells them apart by the number of lines.
void APIENTRY FakeUniform4fv(GLint location, GLsizei, const GLfloat* v)
{
    gCalls.push_back("4fv " + std::to_string(location) + " " + std::to_string(v[0]));
}
void APIENTRY FakeUniform1fv(GLint location, GLsizei, const GLfloat* v)
{
    gCalls.push_back("1fv " + std::to_string(location) + " " + std::to_string(v[0]));
}
// Both components are recorded here, because the cache test checks how floats were converted to
// integers.
void APIENTRY FakeUniform2iv(GLint location, GLsizei, const GLint* v)
{
    gCalls.push_back("2iv " + std::to_string(location) + " " + std::to_string(v[0]) + " " +
                     std::to_string(v[1]));
}
// Element 3, the first one of the second column, stands for the matrix in the record.
void APIENTRY FakeUniformMatrix3fv(GLint location, GLsizei, GLboolean, const GLfloat* v)
{
    gCalls.push_back("m3 " + std::to_string(location) + " " + std::to_string(v[3]));
}
// Records the last element, the one the cache test changes between two sends.
void APIENTRY FakeUniformMatrix4fv(GLint location, GLsizei, GLboolean, const GLfloat* v)
{
    gCalls.push_back("m4 " + std::to_string(location) + " " + std::to_string(v[15]));
}

// Runs the call layer without a context: the fakes are put into the entry table of an api object,
// and calls made through that object end up in gCalls. GoogleTest constructs a new fixture for
// each test, so the table starts afresh, while gCalls and the log are global and must be cleared
// by hand.
class GLSLFakeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        gCalls.clear();
        // A reference to the api's own table; a copy would leave the fakes unused. An entry that
        // is not filled below has no fake, so a test that needs a further GL call must add one
        // here.
        GLEntryPoints& e = m_Api.Entries();
        e.entries[kGLEntry_glBindAttribLocation] = reinterpret_cast<void*>(&FakeBindAttribLocation);
        e.entries[kGLEntry_glUniform4fv] = reinterpret_cast<void*>(&FakeUniform4fv);
        e.entries[kGLEntry_glUniform1fv] = reinterpret_cast<void*>(&FakeUniform1fv);
        e.entries[kGLEntry_glUniform2iv] = reinterpret_cast<void*>(&FakeUniform2iv);
        e.entries[kGLEntry_glUniformMatrix3fv] = reinterpret_cast<void*>(&FakeUniformMatrix3fv);
        e.entries[kGLEntry_glUniformMatrix4fv] = reinterpret_cast<void*>(&FakeUniformMatrix4fv);
        LoggedMessages().clear();
    }
    GLESApi m_Api;
};
} // namespace

// The source is cut into stage blocks, the text outside them is put in front of each used stage,
// and the result is trimmed. Expected texts are exact, including the blank line left where the
// #ifdef line was.
TEST(GLSLSourceTest, SplitGivesEachStageTheCommonTextAndDropsTinyBlocks)
{
    struct Case
    {
        const char* source;
        const char* vertex;
        const char* fragment;
        const char* geometry;
        const char* hull;
    };
    // In the second row the vertex block is "\nV\n", three characters, so it gets the common text
    // and becomes "common;\n\nV" after trimming. The geometry block there is a lone newline, too
    // short to count, and gives an empty text. The unbalanced row shows that vertex and fragment
    // receive the common text even without a block of their own, while geometry and hull stay
    // empty.
    const Case cases[] = {
        {"#ifdef VERTEX\nvoid main(){v}\n#endif\n#ifdef FRAGMENT\nvoid main(){f}\n#endif\n", "void main(){v}",
         "void main(){f}", "", ""},
        // A block of two characters or less stays without the common text (and trims away).
        {"common;\n#ifdef VERTEX\nV\n#endif\n#ifdef FRAGMENT\nF\n#endif\n#ifdef GEOMETRY\n#endif\n",
         "common;\n\nV", "common;\n\nF", "", ""},
        {"c;\n#ifdef VERTEX\nV\n#endif\n#ifdef FRAGMENT\nF\n#endif\n#ifdef HULL\nhull main\n#endif\n",
         "c;\n\nV", "c;\n\nF", "", "c;\n\nhull main"},
        // An unbalanced block leaves its text with the common part instead of losing it.
        {"\t #ifdef VERTEX\nV\n", "#ifdef VERTEX\nV", "#ifdef VERTEX\nV", "", ""},
        {"", "", "", "", ""},
    };
    for (const Case& c : cases)
    {
        const GLSLStageTexts texts = SplitGLSLStages(c.source);
        EXPECT_EQ(texts.vertex, c.vertex) << c.source;
        EXPECT_EQ(texts.fragment, c.fragment) << c.source;
        EXPECT_EQ(texts.geometry, c.geometry) << c.source;
        EXPECT_EQ(texts.hull, c.hull) << c.source;
        // No row has a DOMAIN block, so the domain text must be empty throughout and needs no
        // column.
        EXPECT_EQ(texts.domain, "") << c.source;
    }
}

// Preparation may put two lines into a text: "#version 100" at the front, and on ES 2.0 a default
// precision line for fragment texts. The rows vary the three options independently.
TEST(GLSLSourceTest, PreparationAddsTheVersionAndTheES2PrecisionLine)
{
    struct Case
    {
        const char* text;
        bool prependVersion;
        bool es20;
        bool highp;
        const char* fragment;
    };
    // An existing #version line suppresses the added one. The fourth row gets no precision line
    // although it is ES 2.0, because its text never mentions precision. Where it is added, the
    // line goes after the leading preprocessor lines, since #extension must precede other code,
    // and before the text's own statement, which comes later and so still decides. The last row
    // shows that the word inside a #define is enough to trigger it.
    const Case cases[] = {
        {"#version 300 es\nvoid main(){}", true, false, false, "#version 300 es\nvoid main(){}"},
        {"void main(){}", true, false, false, "#version 100\nvoid main(){}"},
        {"void main(){}", false, false, false, "void main(){}"},
        {"void main(){}", true, true, true, "#version 100\nvoid main(){}"},
        {"#extension A : enable\n  #define X\nprecision mediump float;\nvoid main(){}", false, true, true,
         "#extension A : enable\n  #define X\nprecision highp float;\nprecision mediump float;\nvoid "
         "main(){}"},
        {"precision highp float;\nvoid main(){}", true, true, false,
         "#version 100\nprecision mediump float;\nprecision highp float;\nvoid main(){}"},
        // Only preprocessor lines: the line goes at the end, on its own line.
        {"#define precision highp float", false, true, true,
         "#define precision highp float\nprecision highp float;\n"},
    };
    for (const Case& c : cases)
    {
        GLSLPrepareOptions options;
        options.prependVersion100 = c.prependVersion;
        options.isES20 = c.es20;
        options.defaultHighp = c.highp;
        EXPECT_EQ(PrepareGLSLFragmentText(c.text, options), c.fragment) << c.text;
    }
    // The vertex text mentions precision and the options are for ES 2.0, so a fragment text would
    // get the extra line; the vertex text gets the version alone. An empty text stays empty, so an
    // unused stage does not turn into a shader holding just a version line.
    GLSLPrepareOptions es;
    es.prependVersion100 = true;
    es.isES20 = true;
    EXPECT_EQ(PrepareGLSLVertexText("precision highp float;", es), "#version 100\nprecision highp float;")
        << "the precision line is for fragment texts only";
    EXPECT_EQ(PrepareGLSLVertexText("", es), "");
}

// Names are rewritten in three ways: a comparison sampler loses its prefix, a light array member
// becomes a single name ending in the light's index, and other names pass through. Index 4 has no
// registered name, so that member keeps its GLSL spelling.
TEST(GLSLSourceTest, RegisteredNamesOfBuiltInAndComparisonSamplers)
{
    const char* const cases[][2] = {
        {"hlslcc_zcmp_ShadowMap", "_ShadowMap"},
        {"_glesLightSource[0].diffuse", "zelva_LightColor0"},
        {"_glesLightSource[3].spotDirection", "zelva_SpotDirection3"},
        {"_glesLightSource[2].atten", "zelva_LightAtten2"},
        {"_glesLightSource[1].position", "zelva_LightPosition1"},
        {"_glesLightModel.ambient", "glstate_lightmodel_ambient"},
        {"_glesLightSource[4].diffuse", "_glesLightSource[4].diffuse"},
        {"_Color", "_Color"},
    };
    // STREQ compares characters. Comparing the pointers would fail for equal texts stored in
    // different places.
    for (const auto& c : cases)
        EXPECT_STREQ(GetGLSLRegisteredUniformName(c[0]), c[1]);
}

// A path is the folder, a slash and 32 hexadecimal digits derived from the five stage texts. Equal
// texts must give equal paths, or a stored binary would not be found again; different sets must
// differ, or a program could load another one's binary.
TEST(GLSLSourceTest, CachePathsFollowTheTextsAndTheirStageBoundaries)
{
    SetGLESProgramCacheFolderForTests("/cache");
    const std::string path = GetGLESProgramCachePath("v", "f", "", "", "");
    ASSERT_EQ(path.size(), std::string("/cache/").size() + 32);
    EXPECT_EQ(path.rfind("/cache/", 0), 0u);
    // The search starts at 7, the length of "/cache/", so the folder's own letters are not tested
    // as digits.
    EXPECT_EQ(path.find_first_not_of("0123456789abcdef", 7), std::string::npos) << path;
    EXPECT_EQ(GetGLESProgramCachePath("v", "f", "", "", ""), path) << "identical texts share one file";
    EXPECT_NE(GetGLESProgramCachePath("v", "g", "", "", ""), path);
    // Joined without boundaries, both sets would read "vf". The next check does the same for a
    // text that moves from the third stage slot to the fourth.
    EXPECT_NE(GetGLESProgramCachePath("vf", "", "", "", ""), path) << "a moved stage boundary is another set";
    EXPECT_NE(GetGLESProgramCachePath("v", "f", "x", "", ""), GetGLESProgramCachePath("v", "f", "", "x", ""));
    SetGLESProgramCacheFolderForTests("");
}

// Attribute names found in the shader text decide two numbers that need not agree: the GL location
// to bind, and the channel target to record. The texture coordinate is bound at location 3 but
// recorded for target 4, and the tangent is bound at 5 and recorded for target 6.
TEST_F(GLSLFakeTest, AttributeLocationsAreBoundAndRecordTheirChannels)
{
    ChannelAssigns channels;
    // The trailing comment repeats the word TANGENT, which must not lead to a second binding; the
    // expected list holds one tangent entry.
    const std::string text = "in vec4 in_POSITION0; in vec3 _glesNormal; in vec2 _glesMultiTexCoord0;"
                             " in vec4 in_TANGENT0; // TANGENT";
    ASSERT_TRUE(BindGLSLAttributeLocations(m_Api, text, &channels, 1, 16));
    EXPECT_EQ(channels.GetSourceForTarget(0), kShaderChannelVertex);
    EXPECT_EQ(channels.GetSourceForTarget(2), kShaderChannelNormal);
    EXPECT_EQ(channels.GetSourceForTarget(4), kShaderChannelTexCoord0);
    EXPECT_EQ(channels.GetSourceForTarget(6), kShaderChannelTangent) << "the first free target from 6";
    const std::vector<std::string> expected = {"Bind 0 in_POSITION0", "Bind 2 _glesNormal",
                                               "Bind 3 _glesMultiTexCoord0", "Bind 5 in_TANGENT0"};
    EXPECT_EQ(gCalls, expected);

    // Location 10 does not exist with 8 attributes.
    gCalls.clear();
    // The location is checked against the attribute count before anything is bound, so a failure
    // leaves no call behind. Valid locations run from 0 to count - 1: 10 fails with 8 attributes
    // and passes with 11 below, where a null channel list is accepted too.
    EXPECT_FALSE(BindGLSLAttributeLocations(m_Api, "in vec4 _glesMultiTexCoord7;", &channels, 1, 8));
    EXPECT_EQ(CountMessagesContaining("Shader uses too many vertex attributes for this platform"), 1);
    EXPECT_TRUE(gCalls.empty());
    EXPECT_TRUE(BindGLSLAttributeLocations(m_Api, "in vec4 _glesMultiTexCoord7;", nullptr, 1, 11));
}

// The cache remembers the last value sent to a location and drops a set that would repeat it. The
// expected list is therefore shorter than the list of sets: nine go in and seven come out.
TEST_F(GLSLFakeTest, UniformCacheSendsOnlyChangedValues)
{
    GLESUniformCache cache;
    // Makes slots for locations 0 to 3. Location 9, used further down, lies outside and so has no
    // remembered value to compare with.
    cache.Allocate(4);
    // The arrays differ in their fourth component alone. A four-component set must notice this,
    // and a one-component set must not.
    const float a[4] = {1, 2, 3, 4};
    const float b[4] = {1, 2, 3, 5};
    cache.SetVector(m_Api, 2, kGLESUniformFloat, 4, a);
    cache.SetVector(m_Api, 2, kGLESUniformFloat, 4, a);
    cache.SetVector(m_Api, 2, kGLESUniformFloat, 4, b);
    cache.SetVector(m_Api, 3, kGLESUniformFloat, 4, b);
    // A one-component value compares one component only.
    cache.SetVector(m_Api, 1, kGLESUniformFloat, 1, a);
    // The first components are both 1, so this set is skipped although the arrays differ.
    cache.SetVector(m_Api, 1, kGLESUniformFloat, 1, b);
    // Other kinds are truncated toward zero; outside the cache every set is sent.
    const float c[4] = {-1.75f, 2.9f, 0, 0};
    // The values become -1 and 2. Rounding would give -2 and 3, and the recorded line "2iv 0 -1 2"
    // would not match.
    cache.SetVector(m_Api, 0, kGLESUniformInt, 2, c);
    cache.SetVector(m_Api, 0, kGLESUniformInt, 2, c);
    cache.SetVector(m_Api, 9, kGLESUniformFloat, 4, a);
    cache.SetVector(m_Api, 9, kGLESUniformFloat, 4, a);
    const std::vector<std::string> expected = {"4fv 2 1.000000", "4fv 2 1.000000", "4fv 3 1.000000",
                                               "1fv 1 1.000000", "2iv 0 -1 2",     "4fv 9 1.000000",
                                               "4fv 9 1.000000"};
    EXPECT_EQ(gCalls, expected);

    // 4 x 4 matrices have slots of their own: a matrix sent again unchanged is skipped, one
    // that differs in its last element is sent, and outside the slots every set is sent.
    gCalls.clear();
    // Slots for locations 0 to 2. Of the sets that follow, location 2 sends two of its three,
    // location 1 sends its one, and location 3, outside the slots, sends both, which makes five.
    cache.AllocateMatrices(3);
    float m[16];
    for (int i = 0; i < 16; ++i)
        m[i] = float(i + 1);
    cache.SetMatrix4(m_Api, 2, m);
    cache.SetMatrix4(m_Api, 2, m);
    m[15] = 0.5f;
    cache.SetMatrix4(m_Api, 2, m);
    cache.SetMatrix4(m_Api, 1, m);
    cache.SetMatrix4(m_Api, 3, m);
    cache.SetMatrix4(m_Api, 3, m);
    // The vector slots of a location are not the matrix's.
    cache.SetVector(m_Api, 2, kGLESUniformFloat, 4, m);
    // The sixth call is the vector. Its slot at location 2 still holds 1, 2, 3, 5 from before, and
    // the matrix begins with 1, 2, 3, 4, so the value counts as changed.
    EXPECT_EQ(gCalls.size(), 6u);
    int matrixCalls = 0;
    // rfind with start position 0 can match at the beginning alone, so this is a prefix test.
    for (const std::string& call : gCalls)
        matrixCalls += call.rfind("m4 ", 0) == 0;
    EXPECT_EQ(matrixCalls, 5);
}

// PrepareValues writes the values into one packed buffer and ApplyGLSLProgramValues reads them
// back in the same order. No sizes are passed along, so both must step over exactly the same
// bytes; equal end pointers prove it.
TEST_F(GLSLFakeTest, ValueUploadWalksThePackedLayout)
{
    // Vectors, a 3 x 3 and a 4 x 4 matrix, an array's bare entry, a constant-buffer member
    // and a texture: the upload must consume exactly what the packing wrote.
    InitializePropertyNameTable(nullptr);
    GpuProgramParameters params;
    params.AddValueParam(5, kGLESUniformFloat, 4, PropertyNameToID("_A"));
    params.AddMatrixParam(6, kGLESUniformFloat, PropertyNameToID("_M3"), 3, 3);
    params.AddMatrixParam(7, kGLESUniformFloat, PropertyNameToID("_M4"), 4, 4);
    // Zero columns mark the entry that stands for the array's bare name. It sets nothing on
    // upload, so it must not claim a cache slot either.
    params.AddValueParam(8, kGLESUniformFloat, 0, PropertyNameToID("_Arr"));
    params.AddConstantBuffer(PropertyNameToID("Block"), 32, 0);
    // The final argument puts this value into constant buffer 0, the block added just before. Its
    // 16 is then a position inside the block and not a uniform location, so the slot count below
    // ignores it.
    params.AddValueParam(16, kGLESUniformFloat, 4, PropertyNameToID("_InBlock"), 0);
    params.AddTextureParam(0, 0, PropertyNameToID("_Tex"), kTexDim2D);
    // The layout is settled here, after the last parameter has been added and before the size is
    // asked for.
    params.MakeReady();

    // The 16 spare bytes give a small overrun somewhere to land, so it shows up as a wrong end
    // pointer in the next check and not as damaged memory.
    std::vector<uint8_t> buffer(size_t(params.GetValuesSize()) + 16, 0xAB);
    BuiltinShaderParamValues builtins;
    uint8_t* end = params.PrepareValues(builtins, buffer.data());
    // An ASSERT, because the upload below would read a wrongly packed buffer.
    ASSERT_EQ(end - buffer.data(), params.GetValuesSize());

    // Textures are handed to the device and not to the GL entry table, so they do not appear in
    // gCalls. This device counts them instead.
    struct RecordingDevice : GfxDevice
    {
        void SetTextures(ShaderType, int count, const GfxTextureParam*) override { textures += count; }
        int textures = 0;
    } device;
    GLESUniformCache cache;
    // The count is the highest cached vector location plus one: 5 + 1 is 6. The matrix count
    // follows the same rule for 4 x 4 matrices, 7 + 1 is 8, and the 3 x 3 matrix at 6 is in
    // neither.
    cache.Allocate(GetUniformCacheSlotCount(params));
    EXPECT_EQ(cache.GetCount(), 6) << "up to the single vector at 5; the bare array entry sets nothing";
    cache.AllocateMatrices(GetUniformCacheMatrixCount(params));
    EXPECT_EQ(cache.GetMatrixCount(), 8) << "up to the 4 x 4 matrix at 7";
    const uint8_t* after = ApplyGLSLProgramValues(m_Api, device, cache, params, buffer.data());
    EXPECT_EQ(after, end);
    EXPECT_EQ(device.textures, 1);
    // The m3 and m4 prefixes include the location, so a matrix sent to the wrong uniform is not
    // counted.
    int vectors = 0, matrices3 = 0, matrices4 = 0;
    for (const std::string& call : gCalls)
    {
        vectors += call.rfind("4fv", 0) == 0;
        matrices3 += call.rfind("m3 6", 0) == 0;
        matrices4 += call.rfind("m4 7", 0) == 0;
    }
    EXPECT_EQ(vectors, 1) << "the block member is not a uniform of the program";
    EXPECT_EQ(matrices3, 1);
    EXPECT_EQ(matrices4, 1);
    // The second upload reads the same buffer with a filled cache, so what is still sent is what
    // the cache does not cover.
    gCalls.clear();
    ApplyGLSLProgramValues(m_Api, device, cache, params, buffer.data());
    ASSERT_EQ(gCalls.size(), 1u) << "unchanged vectors and 4 x 4 matrices are skipped";
    EXPECT_EQ(gCalls[0].rfind("m3 6", 0), 0u) << "a 3 x 3 matrix is always sent";
    CleanupPropertyNameTable(nullptr);
}

// ---- On the offscreen driver ----

namespace
{
// Runs against a real context on the offscreen driver. A test first creates a device with
// CREATE_OR_SKIP, then builds programs with Make and inspects the latest one through Params,
// m_Outputs and m_Console. The fixture owns devices, outputs and programs, because their order of
// destruction matters.
class GLSLDriverTest : public ::testing::Test
{
protected:
    // Brings global state to a known start: the test thread becomes the main thread, and context
    // setup and error details are cleared so that a skip message describes this test's failure.
    // Property names must be initialised before a program is reflected. The file system is created
    // once and kept for later tests.
    void SetUp() override
    {
        Thread::mainThreadId = Thread::GetCurrentThreadID();
        ResetGLContextSetupForTests();
        ClearErrorDetails();
        TextureIdMap::Initialize();
        InitializePropertyNameTable(nullptr);
        if (!IsFileSystemCreated())
            CreateFileSystem();
        LoggedMessages().clear();
    }
    // The order is from user to used. Programs delete their GL objects through the device, so they
    // go first. The global device pointer is cleared before the device itself is destroyed, so it
    // does not point at a dead object, and the name table goes last because the steps before it
    // may still use names.
    void TearDown() override
    {
        m_Programs.clear();
        m_Outputs.clear();
        if (IsGfxDevice())
            SetGfxDevice(nullptr);
        m_Device.reset();
        SetGLESProgramCacheFolderForTests("");
        ResetGLContextSetupForTests();
        ClearErrorDetails();
        CleanupPropertyNameTable(nullptr);
    }
    // Returns null when no context can be made, which the caller has to check. The device becomes
    // the global one just on success, so TearDown's IsGfxDevice test matches what happened here.
    // Console output during creation is captured and thrown away.
    GfxDeviceGLES* Create(int level)
    {
        ::testing::internal::CaptureStdout();
        m_Device.reset(static_cast<GfxDeviceGLES*>(CreateGfxDeviceGLES(level)));
        ::testing::internal::GetCapturedStdout();
        if (m_Device != nullptr)
            SetGfxDevice(m_Device.get());
        return m_Device.get();
    }
    // A program from the pass text with the console output in m_Console.
    GlslGpuProgramGLES* Make(const std::string& source)
    {
        // The output comes first because the program's constructor takes a reference to it. Both
        // lists hold unique_ptr, so the objects stay where they are when a vector grows and
        // pointers returned by earlier calls remain valid.
        m_Outputs.push_back(std::make_unique<CreateGpuProgramOutput>());
        ::testing::internal::CaptureStdout();
        m_Programs.push_back(
            std::make_unique<GlslGpuProgramGLES>(*m_Device, source, *m_Outputs.back(), "Test"));
        m_Console = ::testing::internal::GetCapturedStdout();
        return m_Programs.back().get();
    }
    // Refers to the most recent Make. After a second program is built it gives that one's
    // parameters, so a test that needs the first ones must take them before.
    GpuProgramParameters& Params() { return *m_Outputs.back()->params; }
    static const GpuProgramParameters::ValueParameter*
    Find(const std::vector<GpuProgramParameters::ValueParameter>& list, const char* name)
    {
        // Parameters carry name ids and no strings, so the name is turned into an id first. The
        // result points into the list and is null when the name is absent.
        const int id = PropertyNameToID(name);
        for (const auto& p : list)
            if (p.nameId == id)
                return &p;
        return nullptr;
    }

    // Members are destroyed in reverse order of declaration, so with the device declared first it
    // would outlive the outputs and programs even without TearDown.
    std::unique_ptr<GfxDeviceGLES> m_Device;
    std::vector<std::unique_ptr<CreateGpuProgramOutput>> m_Outputs;
    std::vector<std::unique_ptr<GlslGpuProgramGLES>> m_Programs;
    std::string m_Console;
};

// Declares the variable device in the caller's scope and, without a context, returns from the
// calling function through GTEST_SKIP. It therefore belongs once at the top of a test body, not in
// a helper or a nested block. The closing semicolon comes from the caller.
#define CREATE_OR_SKIP(level)                                                                                \
    GfxDeviceGLES* device = Create(level);                                                                   \
    if (device == nullptr)                                                                                   \
    GTEST_SKIP() << "no OpenGL context here: " << GetErrorDetails()

// A minimal vertex stage shared by most driver tests. It has no uniforms, so what reflection
// reports comes from the fragment text, and its one attribute ends up at channel target 0.
const char* const kVertex =
    "#version 330\nin vec4 in_POSITION0;\nvoid main(){ gl_Position = in_POSITION0; }\n";

// The stage texts must end with a newline, since #endif is appended directly and has to start its
// own line. GLSL wants #version ahead of other code, so stages that bring their own version need a
// common part that is empty.
std::string Pass(const std::string& common, const std::string& vertex, const std::string& fragment)
{
    return common + "#ifdef VERTEX\n" + vertex + "#endif\n#ifdef FRAGMENT\n" + fragment + "#endif\n";
}
} // namespace

// Both check functions take the object name by reference: on failure they report, delete the
// object and set the name to -1, so the caller cannot use it again. That is why the names are kept
// as int here, although GL's are unsigned.
TEST_F(GLSLDriverTest, CompileAndLinkFailuresAreReportedAndTheObjectsDeleted)
{
    CREATE_OR_SKIP(kGfxLevelCore45);
    GLESApi& api = device->GetApi();

    // Stage numbers follow the translation table, where the fragment shader is 4; below, 0 makes
    // the vertex shader.
    int shader = int(api.CreateShader(4, "#version 330\nvoid main() { this is not glsl }\n"));
    ASSERT_GT(shader, 0);
    ::testing::internal::CaptureStdout();
    EXPECT_FALSE(CheckShaderCompiled(api, shader));
    const std::string console = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(shader, -1);
    // The parts have to appear in this order. The search for a part starts just behind the start
    // of the one before it.
    const char* const sequence[] = {"-------- Shader compilation failed\n", "this is not glsl",
                                    "-------- failed compiling:\n", "fragment evaluation shader",
                                    "-------- GLSL error:\n\n"};
    size_t at = 0;
    for (const char* part : sequence)
    {
        const size_t found = console.find(part, at);
        // ASSERT stops the loop on a missing part. Otherwise npos + 1 would wrap to 0, and the
        // next search would start from the top again.
        ASSERT_NE(found, std::string::npos) << part << " in order in:\n" << console;
        at = found + 1;
    }
    EXPECT_GT(console.size(), at + 10) << "the driver's log follows";

    // A program that linked and is current, relinked with a second fragment shader (two
    // definitions of main).
    int vertex = int(api.CreateShader(0, kVertex));
    int fragment = int(api.CreateShader(4, "#version 330\nout vec4 c;\nvoid main(){ c = vec4(1); }\n"));
    int broken = int(api.CreateShader(4, "#version 330\nout vec4 d;\nvoid main(){ d = vec4(0); }\n"));
    ASSERT_TRUE(CheckShaderCompiled(api, vertex) && CheckShaderCompiled(api, fragment) &&
                CheckShaderCompiled(api, broken));
    // A zero stands for a stage the program does not have, here the three between vertex and
    // fragment.
    int program = int(api.CreateProgram(uint32_t(vertex), 0, 0, 0, uint32_t(fragment)));
    api.LinkProgram(uint32_t(program));
    ASSERT_TRUE(CheckProgramLinked(api, program));
    api.UseProgram(uint32_t(program));
    // The attach call is taken from the entry table, because the third shader joins a program that
    // has already been created and linked.
    auto attach = api.Entries().As<PFNGLATTACHSHADERPROC>(kGLEntry_glAttachShader);
    ASSERT_NE(attach, nullptr);
    attach(GLuint(program), GLuint(broken));
    // Two fragment shaders that both define main cannot link. GL keeps the program current after a
    // failed relink, so the check has to unbind it before deletion; otherwise GL would merely mark
    // it for deletion.
    api.LinkProgram(uint32_t(program));
    // Drops what was logged up to here, so the count of one below belongs to the failing check.
    LoggedMessages().clear();
    EXPECT_FALSE(CheckProgramLinked(api, program));
    EXPECT_EQ(program, -1);
    EXPECT_EQ(api.CurrentProgram(), 0) << "the current program is unbound before it is deleted";
    ASSERT_EQ(LoggedMessages().size(), 1u);
    EXPECT_EQ(LoggedMessages()[0].rfind("-------- GLSL link error: ", 0), 0u) << LoggedMessages()[0];
    // The link check disposes of the program alone. The shaders are objects of their own and are
    // deleted here.
    for (int* s : {&vertex, &fragment, &broken})
        api.DeleteShader(*s);
}

// Follows one text through the whole build: split, compile, link, reflection into parameters, and
// finally upload of packed values. Each kind of uniform in the text has its check below.
TEST_F(GLSLDriverTest, ProgramFromAPassTextReflectsItsUniforms)
{
    CREATE_OR_SKIP(kGfxLevelCore45);
    // The fragment code uses every plain uniform and sampler, because a linker may drop unused
    // ones and reflection would then not see them. The variable index into big keeps the whole
    // array alive, and std140 fixes the block's layout whatever is used.
    const std::string fragment = "#version 330\n"
                                 "layout(std140) uniform Props { vec4 pad0; vec4 pad1; vec4 colors[3]; };\n"
                                 "uniform vec4 _Tint;\n"
                                 "uniform vec4 big[150];\n"
                                 "uniform int _Index;\n"
                                 "uniform mat3 _Rot;\n"
                                 "uniform sampler2D _MainTex;\n"
                                 "uniform sampler2DShadow hlslcc_zcmp_ShadowMap;\n"
                                 "out vec4 c;\n"
                                 "void main(){ c = colors[0] + colors[2] + _Tint + big[_Index] + big[149]"
                                 " + vec4(_Rot[1], 0) + texture(_MainTex, vec2(0))"
                                 " + texture(hlslcc_zcmp_ShadowMap, vec3(0)); }\n";
    GlslGpuProgramGLES* program = Make(Pass("", kVertex, fragment));
    ASSERT_TRUE(program->IsSupported()) << m_Console;
    EXPECT_GT(program->GetGLProgram(), 0u);
    EXPECT_EQ(program->GetType(), kGLSLProgramType);
    EXPECT_EQ(m_Outputs.back()->channelAssigns->GetSourceForTarget(0), kShaderChannelVertex);

    GpuProgramParameters& params = Params();
    EXPECT_TRUE(params.IsReady());
    ASSERT_EQ(params.GetConstantBuffers().size(), 1u);
    const auto& cb = params.GetConstantBuffers()[0];
    EXPECT_EQ(cb.nameId, PropertyNameToID("Props"));
    // std140 gives a vec4 16 bytes: two pads and three colours are 5 * 16 = 80.
    EXPECT_EQ(cb.size, 80);
    const struct
    {
        const char* name;
        int location;
        // Zero columns again mark the array's bare entry. It shares position 32 with colors0, and
        // the following elements are 16 bytes apart, at 48 and 64.
        int columns;
    } members[] = {{"colors", 32, 0}, {"colors0", 32, 4}, {"colors1", 48, 4}, {"colors2", 64, 4}};
    for (const auto& m : members)
    {
        const auto* p = Find(cb.valueParams, m.name);
        ASSERT_NE(p, nullptr) << m.name;
        EXPECT_EQ(p->index, m.location) << m.name;
        EXPECT_EQ(p->columns, m.columns) << m.name;
    }

    const auto& values = params.GetValueParams();
    ASSERT_NE(Find(values, "_Tint"), nullptr);
    EXPECT_EQ(Find(values, "_Index")->type, kGLESUniformInt);
    EXPECT_EQ(Find(values, "_Rot")->isMatrix, 1);
    EXPECT_EQ(Find(values, "_Rot")->rows, 3);
    // Elements are numbered from 0, so 99 kept ones end with big98 and big99 is absent. The
    // program itself still links with all 150.
    EXPECT_NE(Find(values, "big98"), nullptr);
    EXPECT_EQ(Find(values, "big99"), nullptr) << "arrays are cut to 99 elements";
    EXPECT_EQ(CountMessagesContaining("GLSL: array sizes larger than 99 not supported"), 1);

    // Samplers are listed as texture parameters and not as values, and both kinds count, the plain
    // and the comparison one.
    ASSERT_EQ(params.GetTextureParams().size(), 2u);
    bool shadowMap = false;
    for (const auto& t : params.GetTextureParams())
        shadowMap |= t.nameId == PropertyNameToID("_ShadowMap");
    EXPECT_TRUE(shadowMap) << "comparison samplers are registered without their prefix";
    EXPECT_GE(program->GetUniformCache().GetCount(), 1);

    // The packed values bind and upload without GL errors.
    std::vector<uint8_t> buffer(size_t(params.GetValuesSize()));
    BuiltinShaderParamValues builtins;
    uint8_t* end = params.PrepareValues(builtins, buffer.data());
    // Returning the same end as the packing shows that the upload stepped over the real reflected
    // layout correctly, as the fake-based test shows for a hand-made one.
    EXPECT_EQ(program->ApplyGpuProgram(params, buffer.data()), end);
    EXPECT_EQ(device->GetApi().CurrentProgram(), int(program->GetGLProgram()));
    auto getError = device->GetApi().Entries().As<PFNGLGETERRORPROC>(kGLEntry_glGetError);
    // GL holds an error until it is read, so this covers the calls made since the last read,
    // reflection included.
    EXPECT_EQ(getError(), uint32_t(GL_NO_ERROR));
}

// A failed build must leave no GL program, mark the object unsupported and print the note with the
// shader's name. The rows fail at different stages: geometry input check, compile, link, and the
// split of the source.
TEST_F(GLSLDriverTest, BadPassTextsLeaveTheProgramUnsupported)
{
    CREATE_OR_SKIP(kGfxLevelCore45);
    const std::string fragment = "#version 330\nout vec4 c;\nvoid main(){ c = vec4(1); }\n";
    // This geometry shader is valid GLSL. It is refused for its input type, lines_adjacency, so
    // the message must be the engine's own and not the compiler's.
    const std::string geometryAdjacency = "#ifdef GEOMETRY\n#version 330\nlayout(lines_adjacency) in;\n"
                                          "layout(points, max_vertices = 1) out;\n"
                                          "void main(){ gl_Position = gl_in[0].gl_Position; EmitVertex(); }\n"
                                          "#endif\n";
    struct Case
    {
        std::string source;
        const char* logged; // in the log or on the console
    };
    // In the link row both stages compile on their own, and the clash shows when they are joined:
    // u is a vec4 in one and a vec3 in the other. The last row leaves the VERTEX block without its
    // #endif.
    const Case cases[] = {
        {Pass("", kVertex, fragment) + geometryAdjacency,
         "GLSL shader program has a geometry shader with unsupported primitive input type"},
        {Pass("", kVertex, "#version 330\nvoid main() { broken }\n"), "-------- Shader compilation failed"},
        // One uniform with two types in two stages.
        {Pass("", "#version 330\nuniform vec4 u;\nvoid main(){ gl_Position = u; }\n",
              "#version 330\nuniform vec3 u;\nout vec4 c;\nvoid main(){ c = vec4(u, 1); }\n"),
         "-------- GLSL link error: "},
        {"#ifdef VERTEX\n" + std::string(kVertex) + "#ifdef FRAGMENT\n" + fragment + "#endif\n",
         "-------- Shader compilation failed"},
    };
    for (const Case& c : cases)
    {
        // Cleared per row, so that a message from an earlier row cannot satisfy this one. Make
        // replaces m_Console by itself.
        LoggedMessages().clear();
        GlslGpuProgramGLES* program = Make(c.source);
        EXPECT_FALSE(program->IsSupported()) << c.source;
        EXPECT_EQ(program->GetGLProgram(), 0u) << c.source;
        EXPECT_NE(m_Console.find("Note: Creation of internal variant of shader 'Test' failed.\n"),
                  std::string::npos)
            << c.source << m_Console;
        // Some reports go to the log and others straight to the console, so either place counts.
        EXPECT_TRUE(CountMessagesContaining(c.logged) > 0 || m_Console.find(c.logged) != std::string::npos)
            << c.logged;
    }
    // IsSupported alone does not prove that a program exists: for an empty text it is true while
    // the GL name is 0.
    GlslGpuProgramGLES* empty = Make("");
    EXPECT_EQ(empty->GetGLProgram(), 0u);
    EXPECT_TRUE(empty->IsSupported()) << "an empty text makes nothing and reports nothing";
}

// A pass holds its combined text in its vertex and its fragment slot: the second program of a
// text is not compiled and linked again but shares the first one's GL program, its uniform
// values and its vertex inputs, for as long as either lives.
TEST_F(GLSLDriverTest, ProgramsOfOneTextShareOneLinkedProgramWhileEitherLives)
{
    CREATE_OR_SKIP(kGfxLevelCore45);
    const std::string fragment =
        "#version 330\nuniform vec4 _Tint;\nout vec4 c;\nvoid main(){ c = _Tint; }\n";
    const std::string source = Pass("", kVertex, fragment);
    GLESApi& api = device->GetApi();
    // A name that is no program any more reads nothing (and raises an error, taken here).
    const auto isProgram = [&api](uint32_t program)
    {
        // The error is read and dropped after the query, so that asking about a deleted name does
        // not leave an error for a later check to find.
        const bool linked = GetGLESProgramInteger(api, GLuint(program), GL_LINK_STATUS) == GL_TRUE;
        api.Entries().As<PFNGLGETERRORPROC>(kGLEntry_glGetError)();
        return linked;
    };

    GlslGpuProgramGLES* first = Make(source);
    // Copied now, because m_Outputs.back() refers to the second program's output after the next
    // Make.
    const ChannelAssigns firstChannels = *m_Outputs.back()->channelAssigns;
    GlslGpuProgramGLES* second = Make(source);
    ASSERT_TRUE(first->IsSupported());
    ASSERT_TRUE(second->IsSupported());
    const uint32_t program = first->GetGLProgram();
    EXPECT_EQ(second->GetGLProgram(), program) << "one link for both";
    // Uniform values belong to the GL program. With a cache each, one object could skip a value
    // the other had since overwritten, so they must share the record.
    EXPECT_EQ(&second->GetUniformCache(), &first->GetUniformCache()) << "one record of the values it holds";
    EXPECT_NE(Find(Params().GetValueParams(), "_Tint"), nullptr) << "the second still gets its parameters";
    EXPECT_EQ(m_Outputs.back()->channelAssigns->GetSourceForTarget(0), firstChannels.GetSourceForTarget(0));
    EXPECT_NE(
        Make(Pass("", kVertex, "#version 330\nout vec4 c;\nvoid main(){ c = vec4(1.0); }\n"))->GetGLProgram(),
        program)
        << "another text links its own";

    // Destroys the first object, so the variable first must not be used from here on. The second
    // stays at its address, as the vector moves pointers and not programs.
    m_Programs.erase(m_Programs.begin()); // the first goes
    EXPECT_TRUE(isProgram(program)) << "the second keeps it";
    EXPECT_EQ(second->GetGLProgram(), program);
    // This also destroys the program made from the other text, which is why the device's list of
    // linked programs is expected to be empty.
    m_Programs.clear();
    EXPECT_FALSE(isProgram(program)) << "the last one deletes it";
    EXPECT_TRUE(device->GetLinkedPrograms().empty());
    GlslGpuProgramGLES* again = Make(source);
    EXPECT_TRUE(again->IsSupported());
    // The driver may hand out the old name again, so the test asks for a valid name and not for a
    // different one.
    EXPECT_GT(again->GetGLProgram(), 0u);
}

// The first build compiles from source and stores the linked binary, and a later build of the same
// text loads it. Existing GL programs are shared before the file is looked at, so the tests clear
// m_Programs whenever the file is meant to be used.
TEST_F(GLSLDriverTest, BinaryCacheLoadsWhatTheFirstBuildStored)
{
    CREATE_OR_SKIP(kGfxLevelCore45);
    if (!GetGraphicsCaps().gles.programBinary)
        GTEST_SKIP() << "the driver reports no program binary format";
    // The folder is emptied before use, since leftovers from an interrupted run would make the
    // first build load a file or upset the count of files.
    const std::filesystem::path folder = std::filesystem::current_path() / "glsl-program-cache-test";
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    // Must come before the first Make, or the build would not store its binary in this folder.
    SetGLESProgramCacheFolderForTests(folder.string());

    const std::string fragment =
        "#version 330\nuniform vec4 _Tint;\nout vec4 c;\nvoid main(){ c = _Tint; }\n";
    const std::string source = Pass("", kVertex, fragment);
    // The file is keyed by the stage texts as the split returns them, so the test can work out the
    // path without building anything.
    const GLSLStageTexts texts = SplitGLSLStages(source);
    const std::string path =
        GetGLESProgramCachePath(texts.vertex, texts.fragment, texts.geometry, texts.hull, texts.domain);

    GlslGpuProgramGLES* first = Make(source);
    ASSERT_TRUE(first->IsSupported());
    EXPECT_FALSE(first->LoadedFromBinaryCache());
    ASSERT_TRUE(std::filesystem::exists(path));
    // Four bytes are the format number, so a larger file holds some binary data as well.
    EXPECT_GT(std::filesystem::file_size(path), 4u);
    GLint format = 0;
    device->GetApi().Entries().As<PFNGLGETINTEGERVPROC>(kGLEntry_glGetIntegerv)(GL_PROGRAM_BINARY_FORMATS,
                                                                                &format);
    // Read back from the file and used again below to forge a file with a correct format number
    // but a cut-off binary.
    uint32_t stored = 0;
    std::ifstream(path, std::ios::binary).read(reinterpret_cast<char*>(&stored), 4);
    EXPECT_EQ(stored, uint32_t(format)) << "the file begins with the binary's format";

    // While a program of the text lives, a new one shares its GL program; the cache serves a
    // build of the text after it is gone (a later run's).
    m_Programs.clear();
    GlslGpuProgramGLES* second = Make(source);
    EXPECT_TRUE(second->LoadedFromBinaryCache()) << "the second build compiles nothing";
    ASSERT_TRUE(second->IsSupported());
    EXPECT_NE(Find(Params().GetValueParams(), "_Tint"), nullptr) << "reflection runs on the loaded program";
    // A default directory_iterator is the end position, so the distance is the number of entries
    // in the folder.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}), 1)
        << "identical texts share one file";

    // Short, foreign and truncated files are compiled over and replaced.
    const uintmax_t good = std::filesystem::file_size(path);
    // The four contents are an empty file, one shorter than the format number, 11 bytes with a
    // foreign number, and the right number followed by five bytes. The length 11 is given
    // explicitly, so the string does not depend on a terminator.
    for (const std::string& bytes :
         {std::string(), std::string("abc"), std::string("\x01\x02\x03\x04garbage", 11),
          std::string(reinterpret_cast<const char*>(&stored), 4) + "trunc"})
    {
        // The temporary stream is closed at the end of this statement, so the bytes are in the
        // file before Make reads it.
        std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
        // Without this the living program would be shared and the damaged file would not be read.
        m_Programs.clear();
        GlslGpuProgramGLES* rebuilt = Make(source);
        EXPECT_TRUE(rebuilt->IsSupported()) << bytes.size();
        EXPECT_FALSE(rebuilt->LoadedFromBinaryCache()) << bytes.size();
        // The size matching the first file's shows that the bad content was overwritten and not
        // appended to.
        EXPECT_EQ(std::filesystem::file_size(path), good) << "replaced after the link from source";
    }
    std::filesystem::remove_all(folder);
}

TEST_F(GLSLDriverTest, ES2PassTextsWithoutVersionBuildAfterPreparation)
{
    CREATE_OR_SKIP(kGfxLevelES2);
    // A device can come back at another level than the one asked for, and the ES 2.0 preparation
    // would then not be tested.
    if (device->GetDeviceLevel() != kGfxLevelES2)
        GTEST_SKIP() << "the driver makes no OpenGL ES 2.0 contexts";
    // Neither stage names a version; the fragment stage sets a precision, which gets the
    // device's default line in front of it.
    const std::string source =
        "#ifdef VERTEX\nattribute vec4 _glesVertex;\nattribute vec4 _glesColor;\n"
        "varying lowp vec4 col;\nvoid main(){ gl_Position = _glesVertex; col = _glesColor; }\n"
        "#endif\n#ifdef FRAGMENT\nprecision mediump float;\nvarying lowp vec4 col;\n"
        "void main(){ gl_FragColor = col; }\n#endif\n";
    // The fragment text's own mediump line follows the added default and so stays in force. The
    // vertex stage gets a version line alone.
    GlslGpuProgramGLES* program = Make(source);
    EXPECT_TRUE(program->IsSupported()) << m_Console;
    EXPECT_GT(program->GetGLProgram(), 0u);
    const ChannelAssigns& channels = *m_Outputs.back()->channelAssigns;
    // The old-style names lead to the same targets as in core texts: _glesVertex is recorded for
    // target 0 and _glesColor for target 1.
    EXPECT_EQ(channels.GetSourceForTarget(0), kShaderChannelVertex);
    EXPECT_EQ(channels.GetSourceForTarget(1), kShaderChannelColor);
}

// The limit is tested by lowering the reported number of units and not by a shader with many
// samplers, so it works on any driver.
TEST_F(GLSLDriverTest, MoreSamplersThanTextureUnitsLeaveTheProgramUnsupported)
{
    CREATE_OR_SKIP(kGfxLevelCore45);
    const std::string source = Pass("", kVertex,
                                    "#version 330\nuniform sampler2D a;\nuniform sampler2D b;\nout vec4 c;\n"
                                    "void main(){ c = texture(a, vec2(0)) + texture(b, vec2(0)); }\n");
    // A reference into the global caps: assigning to it changes the limit the program constructor
    // sees. It is put back directly after Make, before the checks, so no outcome of theirs can
    // leave it lowered.
    int& units = GetGraphicsCaps().maxTexUnits;
    const int saved = units;
    units = 1;
    GlslGpuProgramGLES* program = Make(source);
    units = saved;
    EXPECT_FALSE(program->IsSupported());
    EXPECT_GT(program->GetGLProgram(), 0u) << "the program is made, only marked unsupported";
    EXPECT_NE(
        m_Console.find(
            "Warning: Shader 'Test' exceeds the number of texture image units, marking as unsupported.\n"),
        std::string::npos)
        << m_Console;
    // The first program still lives, so this one can share its GL program, yet it is supported.
    // The mark thus belongs to the single object and is decided anew for each.
    EXPECT_TRUE(Make(source)->IsSupported()) << "with enough units";
}

// A storage block is matched with an atomic counter named after it with "_counter" added, and the
// counter's binding and offset are kept in the block's extra fields. One block has such a counter
// and the other has none.
TEST_F(GLSLDriverTest, ComputeReflectionGivesStorageBlocksTheirCounters)
{
    CREATE_OR_SKIP(kGfxLevelCore45);
    GLESApi& api = device->GetApi();
    if (!api.Features().compute)
        GTEST_SKIP() << "no compute shaders";
    // The numbers in the text all differ, so a mix-up shows: the counter has binding 2 and offset
    // 4, the blocks have bindings 3 and 5. Both blocks and the counter are used, so the linker
    // keeps them.
    int shader = int(api.CreateShader(5, "#version 430\nlayout(local_size_x = 1) in;\n"
                                         "layout(binding = 2, offset = 4) uniform atomic_uint hits_counter;\n"
                                         "layout(std430, binding = 3) buffer hits { uint data[]; };\n"
                                         "layout(std430, binding = 5) buffer misses { uint other[]; };\n"
                                         "void main(){ data[0] = atomicCounterIncrement(hits_counter);"
                                         " other[0] = 1u; }\n"));
    ASSERT_TRUE(CheckShaderCompiled(api, shader));
    int program = int(api.CreateComputeProgram(uint32_t(shader)));
    ASSERT_TRUE(CheckProgramLinked(api, program));
    api.UseProgram(uint32_t(program));
    GpuProgramParameters params;
    // Reflection is told what the context can do and does not ask for itself. The features not set
    // here keep their defaults.
    GLESReflectFeatures features;
    features.uniformBuffers = true;
    features.compute = true;
    ReflectGLSLProgram(api, uint32_t(program), params, features, true);

    // These point into the list inside params, which must not change while they are in use.
    const GpuProgramParameters::BufferParameter* hits = nullptr;
    const GpuProgramParameters::BufferParameter* misses = nullptr;
    for (const auto& b : params.GetBufferParams())
    {
        if (b.nameId == PropertyNameToID("hits"))
            hits = &b;
        if (b.nameId == PropertyNameToID("misses"))
            misses = &b;
    }
    ASSERT_NE(hits, nullptr);
    EXPECT_EQ(hits->bindIndex, 3);
    EXPECT_EQ(hits->extra0, 2) << "the counter's buffer binding";
    EXPECT_EQ(hits->extra1, 4) << "the counter's offset";
    ASSERT_NE(misses, nullptr);
    EXPECT_EQ(misses->bindIndex, 5);
    // -1 means no counter. Zero could not say so, because it is a valid binding.
    EXPECT_EQ(misses->extra0, -1);
    EXPECT_EQ(misses->extra1, 0);
    // GL reports an atomic counter among the active uniforms, so reflection has to filter it out
    // of the ordinary values.
    EXPECT_TRUE(params.GetValueParams().empty()) << "the counter is no value parameter";
    // These objects were made directly through the api and belong to no fixture list, so the test
    // deletes them.
    api.DeleteProgram(program);
    api.DeleteShader(shader);
}

// Goes through the device's public path: CreateGpuProgram picks the program type by the text's
// prefix, and SetShadersThreadable binds it. The programs are local variables and are destroyed at
// the end of the body, before TearDown removes the device they need.
TEST_F(GLSLDriverTest, DeviceMakesProgramsOfCoreTextsAndBindsThemForAPass)
{
    CREATE_OR_SKIP(kGfxLevelCore45);
    const std::string fragment =
        "#version 330\nuniform vec4 _Tint;\nout vec4 c;\nvoid main(){ c = _Tint; }\n";
    CreateGpuProgramOutput output;
    std::unique_ptr<GpuProgram> program(
        device->CreateGpuProgram("!!GL3x" + Pass("", kVertex, fragment), output));
    ASSERT_NE(program, nullptr);
    ASSERT_TRUE(program->IsSupported());
    EXPECT_EQ(program->GetType(), kGLSLProgramType);
    ASSERT_NE(output.params, nullptr);

    std::vector<uint8_t> buffer(size_t(output.params->GetValuesSize()));
    BuiltinShaderParamValues builtins;
    output.params->PrepareValues(builtins, buffer.data());
    // The arrays are indexed by shader type and empty slots are null. The vertex slot alone is
    // filled, since one GL program already contains both stages.
    GpuProgram* programs[kShaderTypeCount] = {};
    const GpuProgramParameters* params[kShaderTypeCount] = {};
    uint8_t* buffers[kShaderTypeCount] = {};
    programs[kShaderVertex] = program.get();
    params[kShaderVertex] = output.params;
    buffers[kShaderVertex] = buffer.data();
    device->SetShadersThreadable(programs, params, buffers);
    EXPECT_EQ(device->GetApi().CurrentProgram(),
              int(static_cast<GlslGpuProgramGLES*>(program.get())->GetGLProgram()));

    // A program without uniforms has no values buffer, and still replaces the program drawn
    // before.
    const std::string constant = "#version 330\nout vec4 c;\nvoid main(){ c = vec4(0.25); }\n";
    CreateGpuProgramOutput constantOutput;
    std::unique_ptr<GpuProgram> constantProgram(
        device->CreateGpuProgram("!!GL3x" + Pass("", kVertex, constant), constantOutput));
    ASSERT_NE(constantProgram, nullptr);
    ASSERT_TRUE(constantProgram->IsSupported());
    ASSERT_NE(constantOutput.params, nullptr);
    // Confirms the premise of this part: with no uniforms there are no bytes to pack, so the null
    // buffer passed below is legitimate.
    ASSERT_EQ(constantOutput.params->EnsureReady().GetValuesSize(), 0);
    device->SetShadersThreadable(programs, params, buffers); // the first program again
    ASSERT_EQ(device->GetApi().CurrentProgram(),
              int(static_cast<GlslGpuProgramGLES*>(program.get())->GetGLProgram()));
    // All three arrays are changed together, because the device reads them by the same index.
    programs[kShaderVertex] = constantProgram.get();
    params[kShaderVertex] = constantOutput.params;
    buffers[kShaderVertex] = nullptr;
    device->SetShadersThreadable(programs, params, buffers);
    EXPECT_EQ(device->GetApi().CurrentProgram(),
              int(static_cast<GlslGpuProgramGLES*>(constantProgram.get())->GetGLProgram()));

    // Texts for other devices make no program.
    CreateGpuProgramOutput other;
    // This text lacks the "!!GL3x" prefix used above, and the device answers with null instead of
    // an unsupported program.
    EXPECT_EQ(device->CreateGpuProgram("vs_3_0\nmov oPos, v0", other), nullptr);
}
