/*
 * Checks how shader text becomes a GPU program and how a program's parameters are recorded, looked
 * up and packed. The text tests pass a source and a target device through the skip decision and
 * then through creation, where a recording factory stands in for the real program classes and
 * captured log lines show the errors. The parameter tests first add parameters, then either make
 * the set ready and search it by name, or pack values from the built-ins into a byte buffer
 * together with patches that say where each value lies. The last test counts how often a vertex
 * declaration cache creates and destroys its entries.
 */
#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/Foundation/Tests/CapturedLogLines.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/FastPropertyName.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace
{
// The Direct3D rows pass 0 for the GL level to reach the third argument. Fields not set here keep
// the defaults of GpuProgramTarget.
GpuProgramTarget Target(int renderer, int glLevel = 0, int featureLevel = 0)
{
    GpuProgramTarget t;
    t.renderer = renderer;
    t.glLevel = glLevel;
    t.d3d11FeatureLevel = featureLevel;
    return t;
}

TEST(GpuProgramSource, SkipDecisionFollowsPrefixAndDevice)
{
    // Rows sit on both sides of a limit where there is one: "!!GL4x" is skipped at level 10 and
    // accepted at 11, and Direct3D feature level 2 takes the level_9_1 text while 3 takes
    // "ps_5_0". The null renderer skips neither of its texts. Text that no prefix claims is not
    // skipped either, which leaves it to creation to report it.
    const struct
    {
        const char* text;
        GpuProgramTarget target;
        bool skip;
    } cases[] = {
        {"!!GL4x void main", Target(kGfxRendererNull), false},
        {"vs_5_0 ...", Target(kGfxRendererNull), false},
        {"!!GL4x", Target(kGfxRendererOpenGLCore, 10), true},
        {"!!GL4x", Target(kGfxRendererOpenGLCore, 11), false},
        {"!!GL3x", Target(kGfxRendererOpenGLCore, 6), false},
        {"!!GL3x", Target(kGfxRendererOpenGLCore, 14), true},
        {"!!GLSL", Target(kGfxRendererOpenGL), false},
        {"!!GLSL", Target(kGfxRendererOpenGLCore, 11), true},
        // The longest prefix is tested first: "!!GLES31AEP" needs level 4.
        {"!!GLES31AEP", Target(kGfxRendererOpenGLES3x, 3), true},
        {"!!GLES31", Target(kGfxRendererOpenGLES3x, 3), false},
        {"!!GLES3", Target(kGfxRendererOpenGLES3x, 1), true},
        {"!!GLES", Target(kGfxRendererOpenGLES20, 1), false},
        {"!!GLES", Target(kGfxRendererD3D11, 1), true},
        {"vs_3_0", Target(kGfxRendererD3D9), false},
        {"ps_2_0", Target(kGfxRendererD3D11, 0, 5), true},
        {"vs_4_0_level_9_1", Target(kGfxRendererD3D11, 0, 2), false},
        {"vs_4_0_level_9_1", Target(kGfxRendererD3D11, 0, 3), true},
        {"ps_5_0", Target(kGfxRendererD3D11, 0, 3), false},
        {"ps_5_0", Target(kGfxRendererD3D11, 0, 2), true},
        {"hs_5_0", Target(kGfxRendererD3D12), false},
        {"metal_vs", Target(kGfxRendererOpenGLCore, 11), true},
        {"3.0-!!ARBfp1.0", Target(kGfxRendererOpenGL), true},
        {"something else", Target(kGfxRendererOpenGLCore, 11), false},
        {"!!GL", Target(kGfxRendererOpenGLCore, 11), false}, // shorter than every prefix
        {"", Target(kGfxRendererOpenGLCore, 11), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ShouldSkipGpuProgramSource(c.text, c.target), c.skip)
            << "'" << c.text << "' renderer " << c.target.renderer << " level " << c.target.glLevel;
    // With this flag set, ES 3.1 text is accepted although the renderer is desktop OpenGL core.
    GpuProgramTarget flags = Target(kGfxRendererOpenGLCore, 11);
    flags.acceptsES31 = true;
    EXPECT_FALSE(ShouldSkipGpuProgramSource("!!GLES31AEP", flags));
}

// Holds what the factory was called with, copied so that it can be compared after the call
// returns.
struct MadeProgram
{
    GpuProgramSourceKind kind;
    int type;
    std::string text;
};

class RecordedProgram : public GpuProgram
{
public:
    // No values are consumed, so the read position is handed back where it was.
    const uint8_t* ApplyGpuProgram(const GpuProgramParameters&, const uint8_t* values) override
    {
        return values;
    }
};

TEST(GpuProgramSource, CreationHandsEachClassItsTextAndReportsBadTexts)
{
    // The capture has to be in place before the first creation call, as the error messages are
    // checked against it later.
    logcapture::ScopedCapture log;

    std::vector<MadeProgram> made;
    // The list is captured by reference and gains one entry per call, so its size tells whether
    // creation reached the factory. The new program belongs to the caller, and the loop below
    // deletes it.
    const GpuProgramFactory factory = [&](GpuProgramSourceKind kind, int type, const std::string& text,
                                          CreateGpuProgramOutput&) -> GpuProgram*
    {
        made.push_back({kind, type, text});
        return new RecordedProgram();
    };
    const struct
    {
        const char* text;
        GpuProgramTarget target;
        GpuProgramSourceKind kind; // kGpuSourceNone: no program
        int type;
        // GL texts lose their prefix before they are handed over, so "!!GLES31AEPX" arrives as
        // "X", which also shows that the longest prefix was removed. Direct3D texts arrive whole,
        // profile name included.
        const char* handed;
    } cases[] = {
        {"!!GL4xBODY", Target(kGfxRendererOpenGLCore, 11), kGpuSourceGLCore, kShaderVertex, "BODY"},
        {"!!GLES31AEPX", Target(kGfxRendererOpenGLES3x, 4), kGpuSourceGLCore, kShaderVertex, "X"},
        {"!!GLSLmain", Target(kGfxRendererOpenGL), kGpuSourceLegacyGLSL, 6, "main"},
        {"!!GLSLmain", Target(kGfxRendererOpenGLCore, 11), kGpuSourceNone, 0, nullptr},
        {"ps_3_0 code", Target(kGfxRendererD3D9), kGpuSourceD3D9, kShaderFragment, "ps_3_0 code"},
        {"gs_5_0 code", Target(kGfxRendererD3D11, 0, 1), kGpuSourceD3D11, kShaderGeometry, "gs_5_0 code"},
        {"ds_5_0 code", Target(kGfxRendererD3D12), kGpuSourceD3D12, kShaderDomain, "ds_5_0 code"},
        {"ps_4_0_level_9_3", Target(kGfxRendererD3D12), kGpuSourceD3D12, kShaderFragment, "ps_4_0_level_9_3"},
        {"agal_vs", Target(kGfxRendererOpenGLCore, 11), kGpuSourceNone, 0, nullptr},
    };
    for (const auto& c : cases)
    {
        made.clear();
        CreateGpuProgramOutput output;
        GpuProgram* program = CreateGpuProgramFromSource(c.text, output, c.target, factory);
        // A text the device skips must end before the factory, not merely return null after it.
        if (c.kind == kGpuSourceNone)
        {
            EXPECT_EQ(program, nullptr) << c.text;
            EXPECT_TRUE(made.empty()) << c.text;
            continue;
        }
        // This must stop the test on failure, because the first entry is read right after it.
        ASSERT_EQ(made.size(), 1u) << c.text;
        EXPECT_EQ(made[0].kind, c.kind) << c.text;
        EXPECT_EQ(made[0].type, c.type) << c.text;
        EXPECT_EQ(made[0].text, c.handed) << c.text;
        delete program;
    }

    // Entries and messages from the table are dropped so that the checks below see only what the
    // bad texts cause.
    made.clear();
    log.Clear();
    CreateGpuProgramOutput output;
    EXPECT_EQ(CreateGpuProgramFromSource("", output, Target(kGfxRendererOpenGLCore, 11), factory), nullptr);
    EXPECT_TRUE(log.Has("GpuProgram creation error: empty shader string"));
    // Sixteen characters go in and the message quotes the first ten.
    EXPECT_EQ(
        CreateGpuProgramFromSource("0123456789ABCDEF", output, Target(kGfxRendererOpenGLCore, 11), factory),
        nullptr);
    EXPECT_TRUE(log.Has("(starts with '0123456789')")) << "at most ten characters are quoted";
    // A text shorter than the quoting limit is quoted in full.
    EXPECT_EQ(CreateGpuProgramFromSource("abc", output, Target(kGfxRendererOpenGLCore, 11), factory),
              nullptr);
    EXPECT_TRUE(log.Has("(starts with 'abc')"));
    EXPECT_TRUE(made.empty());
}

TEST(GpuProgramSource, IfdefBlocksAreSplitFromTheRest)
{
    // The text between the directives goes to the blocks with its leading newline. The directives
    // and the newline after "#endif" vanish from both outputs, so "A" and "B" join as "AB".
    const struct
    {
        const char* source;
        const char* blocks;
        const char* rest;
    } cases[] = {
        {"A#ifdef VERTEX\nv\n#endif\nB", "\nv\n", "AB"},
        // Nested conditionals stay inside the block.
        {"#ifdef VERTEX\n#if X\nx\n#endif\nv\n#endif\n!", "\n#if X\nx\n#endif\nv\n", "!"},
        // Two blocks; the longer symbol does not match.
        {"#ifdef VERTEXX\n#endif\n#ifdef VERTEX a#endif\n#ifdef VERTEX b#endif\nZ", " a b",
         "#ifdef VERTEXX\n#endif\nZ"},
        // No "#endif": the block stays in the rest.
        {"pre#ifdef VERTEX\nunterminated", "", "pre#ifdef VERTEX\nunterminated"},
        {"nothing here", "", "nothing here"},
        {"#ifdef VERTEX", "", "#ifdef VERTEX"},
    };
    for (const auto& c : cases)
    {
        // The old content must be replaced, even when no block is found; appending would leave
        // "stale" in front.
        std::string rest = "stale";
        EXPECT_EQ(ExtractIfdefBlocks("VERTEX", c.source, &rest), c.blocks) << c.source;
        EXPECT_EQ(rest, c.rest) << c.source;
    }
}

TEST(GpuProgramSource, ArrayUniformNames)
{
    // Each call rewrites the flag, including one that returns false: the too short "[0]" turns it
    // from true to false.
    bool zero = true;
    EXPECT_TRUE(IsArrayUniformName("a[0]", 4, 1, &zero));
    EXPECT_TRUE(zero);
    EXPECT_FALSE(IsArrayUniformName("[0]", 3, 1, &zero)) << "shorter than 4 characters";
    EXPECT_FALSE(zero);
    // An element count above 1 makes the name an array without any brackets.
    EXPECT_TRUE(IsArrayUniformName("lights", 6, 4, &zero));
    EXPECT_FALSE(zero);
    // An index other than zero does not mark an array when the count is 1. The flag pointer may be
    // null.
    EXPECT_FALSE(IsArrayUniformName("a[1]", 4, 1, nullptr));
}

// A built-in id is a kind tag in the high bits with the slot in the low ones. The three helpers
// differ only in the tag.
int Vector(int slot)
{
    return int(ShaderLab::FastPropertyName::kBuiltinVectorBits | uint32_t(slot));
}
int Matrix(int slot)
{
    return int(ShaderLab::FastPropertyName::kBuiltinMatrixBits | uint32_t(slot));
}
int TexEnv(int slot)
{
    return int(ShaderLab::FastPropertyName::kBuiltinTexEnvBits | uint32_t(slot));
}

TEST(GpuProgramParameters, SizesOrderAndNameIndex)
{
    GpuProgramParameters params;
    SortedIntVector used;
    // Four floats take 16 bytes, recorded under name 7 in both the parameter set and the used
    // list.
    params.AddValueParam(0, 0, 4, 7, -1, &used);
    EXPECT_EQ(params.AddMatrixParam(1, 0, 9, 4, 4, -1, &used, "_Object2World"), nullptr)
        << "a per-object matrix only fills its binding";
    // A matrix takes 68 bytes: a 4-byte count and 16 floats of 4 bytes each.
    params.AddMatrixParam(2, 0, 5, 4, 4, -1, &used, "myMatrix");
    params.AddTextureParam(0, 1, 11, kTexDim2D, &used);
    params.AddTextureParam(1, 2, TexEnv(3), kTexDimCube, &used);
    params.AddBufferParam(0, 13, &used);
    // The sum is one vector, one matrix, two textures of 12 bytes each and one buffer of 4 bytes,
    // 112 in all. The per-object matrix adds nothing.
    EXPECT_EQ(params.GetValuesSize(), 16 + 68 + 24 + 4);
    EXPECT_EQ(params.GetStatus(), GpuProgramParameters::kStatusChanged);
    EXPECT_EQ(params.GetInstanceMatrixBindings().entries[2].location, 1);
    EXPECT_EQ(used.ids, (std::vector<int32_t>{5, 7, 11, 13})) << "built-ins are not recorded";
    // This is 12 bytes less than the values size, because the built-in texture is left out of the
    // used names.
    EXPECT_EQ(used.byteCount, 16 + 68 + 12 + 4);
    // Name 7 is added a second time at another index. The parameter list keeps both entries, while
    // the used list does not grow.
    params.AddValueParam(3, 0, 1, 7, -1, &used);
    EXPECT_EQ(used.byteCount, 16 + 68 + 12 + 4) << "a name is counted once";

    // The size of 20 is rounded up to the next multiple of 16, which is 32.
    params.AddConstantBuffer(40, 20, 0);
    EXPECT_EQ(params.GetConstantBuffers()[0].size, 32);
    // The names go in as 3 and then 2, so the buffer's list is out of order until the set is made
    // ready.
    params.AddValueParam(16, 0, 4, 3, 0);
    params.AddValueParam(0, 0, 4, 2, 0);
    EXPECT_EQ(params.FindParam(3, nullptr), nullptr) << "the name index is built by MakeReady";
    params.EnsureReady();
    EXPECT_TRUE(params.IsReady());
    // Global list sorted: 5, 7, 7; the buffer: 2, 3.
    const auto& global = params.GetValueParams();
    ASSERT_EQ(global.size(), 3u);
    EXPECT_EQ(global[0].nameId, 5);
    EXPECT_EQ(global[1].nameId, 7);
    // The starting value is neither -1 nor a valid buffer index, so a lookup that failed to write
    // its result would show.
    int buffer = -7;
    const GpuProgramParameters::ValueParameter* p = params.FindParam(3, &buffer);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(buffer, 0);
    EXPECT_EQ(p->index, 16);
    p = params.FindParam(5, &buffer);
    ASSERT_NE(p, nullptr);
    // A buffer index of -1 means the parameter is in the global list. Matrices share that list
    // with the vectors and are told apart by isMatrix.
    EXPECT_EQ(buffer, -1);
    EXPECT_TRUE(p->isMatrix);
    EXPECT_EQ(params.FindParam(99, nullptr), nullptr);
    // A texture is found only when both name and dimension match.
    EXPECT_NE(params.FindTextureParam(TexEnv(3), kTexDimCube), nullptr);
    EXPECT_EQ(params.FindTextureParam(TexEnv(3), kTexDim2D), nullptr);
}

TEST(GpuProgramParameters, PackedValuesAndPatchesFromTheBuiltins)
{
    BuiltinShaderParamValues builtins;
    builtins.SetVectorParam(36, Vector4f(1, 2, 3, 4));
    Matrix4x4f m;
    // The elements run from 1 to 16, so the first and last packed floats reveal a shifted or
    // truncated copy.
    for (int i = 0; i < 16; ++i)
        m.m_Data[i] = float(i + 1);
    builtins.SetMatrixParam(4, m);
    BuiltinTexEnv& env = builtins.GetWritableTexEnvParam(9);
    env.words[0] = kTexDim2D;
    env.words[2] = 21;
    env.words[3] = 21;

    GpuProgramParameters params;
    params.AddValueParam(0, 0, 1, Vector(36)); // a float takes the x
    params.AddMatrixParam(1, 0, Matrix(4), 4, 4);
    params.AddValueParam(2, 0, 4, 17); // found nowhere: zero
    params.AddTextureParam(3, 4, TexEnv(9), kTexDim2D);
    params.AddTextureParam(5, 6, TexEnv(9), kTexDim3D); // wrong dimension: none
    params.AddBufferParam(2, 19);
    // Eight spare bytes in front make the write position differ from the buffer start, which
    // exposes offsets measured from the wrong one. The 0xAB fill ensures that expected zeros were
    // really written.
    std::vector<uint8_t> buffer(size_t(params.GetValuesSize()) + 8, 0xAB);
    GpuProgramParamPatches patches;
    bool missing = false;
    uint8_t* end = params.PrepareValues(builtins, buffer.data() + 8, buffer.data(), &patches, &missing);
    // The single float still occupies 16 bytes, like a full vector.
    ASSERT_EQ(end - buffer.data(), 8 + 16 + 68 + 16 + 24 + 4);

    // Packed in name-id order as signed words: the matrix (0x80...) first, then the vector
    // (0x40...) after the ordinary name 17.
    const uint8_t* at = buffer.data() + 8;
    int32_t count = 0;
    std::memcpy(&count, at, 4);
    EXPECT_EQ(count, 16);
    float f[16];
    std::memcpy(f, at + 4, 64);
    EXPECT_EQ(f[0], 1.0f);
    EXPECT_EQ(f[15], 16.0f);
    // The matrix fills bytes 0 to 67, so name 17 starts at 68, the built-in vector at 84 and the
    // textures at 100.
    std::memcpy(f, at + 68, 16);
    EXPECT_EQ(f[0], 0.0f);
    EXPECT_EQ(f[3], 0.0f);
    std::memcpy(f, at + 84, 16);
    EXPECT_EQ(f[0], 1.0f);
    EXPECT_EQ(f[1], 0.0f) << "a float fills only the first component";
    GfxTextureParam bindings[2];
    std::memcpy(bindings, at + 100, 24);
    EXPECT_EQ(bindings[0].nameIndex, 3);
    EXPECT_EQ(bindings[0].samplerUnit, 4);
    EXPECT_EQ(bindings[0].textureID, 21);
    // A dimension mismatch still produces a binding, with texture 0, so the packed size does not
    // depend on what was found.
    EXPECT_EQ(bindings[1].textureID, 0);
    EXPECT_TRUE(missing);

    typedef GpuProgramParamPatches P;
    ASSERT_EQ(patches.lists[P::kMatrix].size(), 1u);
    EXPECT_EQ(patches.lists[P::kMatrix][0].source, 4);
    // The added 4 skips the count word that precedes the matrix floats.
    EXPECT_EQ(patches.lists[P::kMatrix][0].offset, 8 + 4)
        << "offset of the matrix data, from the buffer start";
    ASSERT_EQ(patches.lists[P::kVector].size(), 1u);
    // A value with no source still gets its patch, marked with -1.
    EXPECT_EQ(patches.lists[P::kVector][0].source, -1);
    ASSERT_EQ(patches.lists[P::kFloat].size(), 1u);
    EXPECT_EQ(patches.lists[P::kFloat][0].offset, 8 + 84);
    // Two textures were added but only the one with the matching dimension has a patch; extra0
    // carries its name index, 3.
    ASSERT_EQ(patches.lists[P::kTexture].size(), 1u);
    EXPECT_EQ(patches.lists[P::kTexture][0].nameId, TexEnv(9));
    EXPECT_EQ(patches.lists[P::kTexture][0].extra0, 3);
    ASSERT_EQ(patches.lists[P::kBuffer].size(), 1u);
    patches.Clear();
    for (const auto& list : patches.lists)
        EXPECT_TRUE(list.empty());
}
class CountingDeclarations : public VertexDeclarationCache
{
public:
    // Clearing has to happen in this destructor: once the base destructor runs, the virtual call
    // no longer reaches DestroyVertexDeclaration of this class.
    ~CountingDeclarations() override { Clear(); }
    int created = 0;
    int destroyed = 0;

protected:
    // The layout is ignored and each call returns a new object, so equal pointers prove that the
    // cache reused an entry.
    VertexDeclaration* CreateVertexDeclaration(const VertexChannelsLayout&) override
    {
        ++created;
        return new VertexDeclaration();
    }
    void DestroyVertexDeclaration(VertexDeclaration* declaration) override
    {
        ++destroyed;
        delete declaration;
    }
};

TEST(VertexDeclarationCache, OneDeclarationPerLayoutBytes)
{
    // A comparison that stopped short of byte 31 would give both layouts the same declaration.
    uint8_t a[32] = {}, b[32] = {};
    b[31] = 1; // differs only in the last byte
    CountingDeclarations cache;
    const auto& layoutA = *reinterpret_cast<const VertexChannelsLayout*>(a);
    const auto& layoutB = *reinterpret_cast<const VertexChannelsLayout*>(b);
    VertexDeclaration* first = cache.GetVertexDecl(layoutA);
    EXPECT_EQ(cache.GetVertexDecl(layoutA), first);
    EXPECT_NE(cache.GetVertexDecl(layoutB), first);
    // Three lookups create two declarations, since the repeated layout is served from the cache.
    EXPECT_EQ(cache.created, 2);
    cache.Clear();
    EXPECT_EQ(cache.destroyed, 2);
    EXPECT_EQ(cache.GetCount(), 0u);
    // Clearing deleted the object behind the first pointer, so the same layout must be created
    // anew, raising the count to 3.
    EXPECT_NE(cache.GetVertexDecl(layoutA), nullptr);
    EXPECT_EQ(cache.created, 3);
}
} // namespace
