// Materials: the serialized stream (field order, names sorted by text, first of equal names
// kept, tag overrides as texts), the defaults of a new material, the runtime sheet built
// from the shader's defaults and the saved values with colour-space conversion, and what
// survives a rebuild.

#include "Runtime/Foundation/Math/ColorConversions.h"
#include "Runtime/Serialization/Tests/StreamRoundTrip.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/Tests/MaterialTestSupport.h"
#include "Runtime/Shaders/Tests/ShaderLabTestDevice.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace
{
using materialtest::MaterialByteBuilder;
using materialtest::MaterialHolder;
using materialtest::MaterialTestName;
using materialtest::MaterialTestShaderHolder;

// Tests a material as three linked parts: the serialized stream, the saved sheet that the stream
// fills, and the runtime sheet built from shader defaults and saved values. Some tests compare the
// bytes written or feed hand-built ones, others set a shader and compare the saved and runtime
// sheets after each change. The runtime sheet depends on the active colour space and on the shader
// or the default shader, both process-wide, so tests that change them put them back. The shader
// text declares a colour, a vector, a range and a texture, and its queue tag gives 3000.
const char* const kMaterialStreamShader = R"(
Shader "Test/MaterialProps" {
  Properties {
    _Color ("Color", Color) = (0.5, 0.25, 1, 0.5)
    _Tint ("Tint", Vector) = (1, 2, 3, 4)
    _Gloss ("Gloss", Range(0, 1)) = 0.75
    _MainTex ("Base", 2D) = "white" {}
  }
  SubShader {
    Tags { "Queue" = "Transparent" }
    Pass {
      Program "vp" { SubProgram "d3d11 " { "vertex" } }
      Program "fp" { SubProgram "d3d11 " { "fragment" } }
    }
  }
}
)";

// A stored saved sheet with only its floats.
struct MaterialStoredSheetFloatsOnly
{
    ZelvaPropertySheet::FloatMap floats;
    // The type name is the one the material's own m_SavedProperties field carries, so the stored
    // tree describes the same kind of field with fewer maps inside.
    static const char* GetTypeString() { return "ZelvaPropertySheet"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        // The map goes through the same helper as real saved maps, so names are written as texts;
        // both conversions pass the float through unchanged.
        materialserialize::TransferSavedMap<TransferFunction, ZelvaPropertySheet::FloatMap, float>(
            transfer, floats, "m_Floats", [](float value) { return value; },
            [](float value) { return value; });
    }
};

// Stored material data holding only the name and the saved floats.
struct MaterialStoredFloatsOnly
{
    std::string name = "Old";
    MaterialStoredSheetFloatsOnly saved;
    const char* GetClassName() const { return "Material"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        // The tolerant read matches fields by name, so these two strings must equal the material's
        // own field names.
        transfer.Transfer(name, "m_Name");
        transfer.Transfer(saved, "m_SavedProperties");
    }
};

// Makes the active colour space report the given value (1 is linear in these tests) until the
// object goes out of scope. The value sits in a static because the query lambda captures nothing,
// so instances must not overlap.
struct MaterialColorSpace
{
    explicit MaterialColorSpace(int space)
    {
        static int s_Space = 0;
        s_Space = space;
        SetActiveColorSpaceQuery([] { return s_Space; });
    }
    ~MaterialColorSpace() { SetActiveColorSpaceQuery(nullptr); }
};
} // namespace

TEST(MaterialTest, NewMaterialHasItsDefaultsAndIsClass21)
{
    materialtest::MaterialTestNames names;
    MaterialHolder material;
    ASSERT_NE(material.object, nullptr);
    EXPECT_EQ(material->GetClassID(), 21);
    EXPECT_STREQ(Object::ClassIDToString(21), "Material");
    EXPECT_EQ(Object::GetSuperClassID(21), 130);
    EXPECT_EQ(material->GetCustomRenderQueue(), -1);
    EXPECT_EQ(material->GetGlobalIlluminationFlags(), 5u);
    // The runtime sheet is built on demand, and nothing above has asked for it.
    EXPECT_EQ(material->GetRuntimeMemorySize(), 0) << "no runtime sheet yet";
    EXPECT_TRUE(material->GetShaderPPtr().IsNull());
}

TEST(MaterialTest, StreamWritesFieldsInOrderAndSavedNamesSortedByText)
{
    materialtest::MaterialTestNames names;
    MaterialHolder material;
    // "_Color" is interned before "_BumpMap", so its ID is smaller; the text order wins.
    const ShaderLab::FastPropertyName color = MaterialTestName("_Color");
    const ShaderLab::FastPropertyName bump = MaterialTestName("_BumpMap");
    // Guards the premise of the test: if the IDs were already in text order, sorting by ID would
    // pass as well and prove nothing.
    ASSERT_LT(color.index, bump.index);
    material->SetName("M");
    material->SetShaderKeywords("KW");
    material->SetCustomRenderQueue(3000);
    ZelvaPropertySheet& saved = material->GetSavedProperties();
    saved.m_Colors[color] = ColorRGBAf(0.25f, 0.5f, 0.75f, 1.0f);
    saved.m_Colors[bump] = ColorRGBAf(1.0f, 2.0f, 3.0f, 4.0f);
    saved.m_Floats[bump] = 2.5f;
    ZelvaTexEnv env;
    env.m_Scale = Vector2f(2.0f, 3.0f);
    env.m_Offset = Vector2f(0.5f, 0.25f);
    saved.m_TexEnvs[color] = env;
    material->GetTagOverrides()[GetShaderTagID("RenderType")] = GetShaderTagID("Opaque");
    // The tag's name is known but its value has no text; writing must still produce a string, and
    // a placeholder is expected.
    material->GetTagOverrides()[GetShaderTagID("AQueueTag")] = 0x7ffffff0; // no text has this ID

    MaterialByteBuilder expected;
    // Text writes a length, the characters and zeros up to a multiple of 4, so "M" takes 4 + 1 + 3
    // = 8 bytes.
    expected.Text("M");
    expected.U32(0).U64(0); // null shader reference: file index (instance ID) and path ID
    expected.Text("KW");
    // The untouched default flags, 5, then the custom queue.
    expected.U32(5).U32(3000);
    // A count precedes the pairs. "AQueueTag" comes first although it was inserted second, since
    // the keys are sorted by text.
    expected.U32(2).Text("AQueueTag").Text("<unknown tag>").Text("RenderType").Text("Opaque");
    // A texture entry is its name, a null reference, then scale (2, 3) and offset (0.5, 0.25).
    expected.U32(1).Text("_Color").U32(0).U64(0).F32(2.0f).F32(3.0f).F32(0.5f).F32(0.25f);
    expected.U32(1).Text("_BumpMap").F32(2.5f);
    // "_BumpMap" comes before "_Color" although its ID is larger, so the file does not depend on
    // the order in which names were interned.
    expected.U32(2).Text("_BumpMap").F32(1.0f).F32(2.0f).F32(3.0f).F32(4.0f);
    expected.Text("_Color").F32(0.25f).F32(0.5f).F32(0.75f).F32(1.0f);
    EXPECT_EQ(materialtest::WriteMaterialBytes<false>(*material), expected.bytes);

    // Read back, in both byte orders.
    for (bool swapped : {false, true})
    {
        // The bytes are written in the same order in which they are read, so a mismatch here
        // points to a field that does not take part in swapping.
        const std::vector<uint8_t> bytes = swapped ? materialtest::WriteMaterialBytes<true>(*material)
                                                   : materialtest::WriteMaterialBytes<false>(*material);
        MaterialHolder copy;
        if (swapped)
            materialtest::ReadMaterialBytes<true>(*copy, bytes);
        else
            materialtest::ReadMaterialBytes<false>(*copy, bytes);
        EXPECT_STREQ(copy->GetName(), "M");
        EXPECT_EQ(copy->GetShaderKeywords(), "KW");
        EXPECT_EQ(copy->GetCustomRenderQueue(), 3000);
        const ZelvaPropertySheet& read = copy->GetSavedProperties();
        ASSERT_EQ(read.m_Colors.size(), 2u);
        EXPECT_EQ(read.m_Colors.at(bump).a, 4.0f);
        EXPECT_EQ(read.m_Floats.at(bump), 2.5f);
        EXPECT_EQ(read.m_TexEnvs.at(color).m_Scale.y, 3.0f);
        EXPECT_EQ(copy->GetTagOverrides().at(GetShaderTagID("RenderType")), GetShaderTagID("Opaque"));
        EXPECT_EQ(copy->GetTagOverrides().at(GetShaderTagID("AQueueTag")), GetShaderTagID("<unknown tag>"));
    }
}

TEST(MaterialTest, ReadingKeepsTheFirstOfEqualNames)
{
    materialtest::MaterialTestNames names;
    MaterialByteBuilder stream;
    // The fields before the maps: name, null shader, empty keywords, flags 5 and queue -1.
    stream.Text("D").U32(0).U64(0).Text("").U32(5).U32(uint32_t(-1));
    stream.U32(2).Text("Tag").Text("First").Text("Tag").Text("Second");
    stream.U32(2);
    // The two entries differ in each scale and offset value, so a mix of first and second would
    // show up below.
    stream.Text("_DupTex").U32(0).U64(0).F32(2.0f).F32(2.0f).F32(0.1f).F32(0.1f);
    stream.Text("_DupTex").U32(0).U64(0).F32(9.0f).F32(9.0f).F32(0.9f).F32(0.9f);
    stream.U32(2).Text("_DupFloat").F32(1.0f).Text("_DupFloat").F32(2.0f);
    // No colours. The count must still be there, because this read has no type tree to tell it
    // that a map is absent.
    stream.U32(0);

    MaterialHolder material;
    materialtest::ReadMaterialBytes<false>(*material, stream.bytes);
    const ZelvaPropertySheet& saved = material->GetSavedProperties();
    ASSERT_EQ(saved.m_TexEnvs.size(), 1u);
    // The first entry holds 2 and the second 9; inserting by overwriting would leave 9.
    EXPECT_EQ(saved.m_TexEnvs.begin()->second.m_Scale.x, 2.0f);
    EXPECT_EQ(saved.m_TexEnvs.begin()->second.m_Offset.y, 0.1f);
    ASSERT_EQ(saved.m_Floats.size(), 1u);
    EXPECT_EQ(saved.m_Floats.begin()->second, 1.0f);
    ASSERT_EQ(material->GetTagOverrides().size(), 1u);
    EXPECT_EQ(material->GetTagOverrides().begin()->second, GetShaderTagID("First"));
}

TEST(MaterialTest, TolerantReadWithoutTagMapEmptiesTheOverridesAndKeepsAbsentMaps)
{
    materialtest::MaterialTestNames names;
    MaterialStoredFloatsOnly stored;
    stored.saved.floats[MaterialTestName("_StoredOnly")] = 4.0f;

    TypeTree tree;
    {
        // The proxy records the layout of the reduced data in the tree; no values are stored
        // there. The tolerant read later uses this tree to find its way through the bytes.
        ProxyTransfer proxy(tree, 0, nullptr, 0);
        TransferObjectRootTypeTree(proxy, stored);
    }
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    ASSERT_TRUE(streamtest::WriteStreamed(stored, bytes));

    MaterialHolder material;
    // The target is filled beforehand so that a field left alone can be told from one that was
    // reset.
    material->GetTagOverrides()[GetShaderTagID("RenderType")] = GetShaderTagID("Opaque");
    material->GetSavedProperties().m_Colors[MaterialTestName("_KeptColor")] = ColorRGBAf(1, 1, 1, 1);
    material->SetCustomRenderQueue(2500);
    streamtest::ReadSafeBinary(*material, tree.Root(), bytes);

    EXPECT_STREQ(material->GetName(), "Old");
    // The tag map differs from the other absent fields: it is emptied, while the queue and the
    // colours set above survive.
    EXPECT_TRUE(material->GetTagOverrides().empty()) << "no stored tag map: no overrides";
    EXPECT_EQ(material->GetCustomRenderQueue(), 2500) << "an absent field keeps its value";
    EXPECT_EQ(material->GetSavedProperties().m_Floats.at(MaterialTestName("_StoredOnly")), 4.0f);
    EXPECT_EQ(material->GetSavedProperties().m_Colors.size(), 1u) << "an absent map keeps its content";
}

TEST(MaterialTest, TypeTreeNamesTheFieldsAndMapElements)
{
    materialtest::MaterialTestNames names;
    MaterialHolder material;
    TypeTree tree;
    ProxyTransfer proxy(tree, 0, nullptr, 0);
    // Running the material's own transfer with the proxy yields the tree from the code that reads
    // and writes it, so the two cannot drift apart.
    material->VirtualRedirectTransfer(proxy);
    const TypeTreeIterator root = tree.Root();
    ASSERT_FALSE(root.IsNull());
    EXPECT_STREQ(root.Type(), "Material");
    std::vector<std::pair<std::string, std::string>> fields;
    for (TypeTreeIterator child = root.Children(); !child.IsNull(); child = child.Next())
        fields.emplace_back(child.Name(), child.Type());
    // Order is part of the expectation, since a plain stream holds no field names. The tag map is
    // called stringTagMap, without the usual prefix.
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"m_Name", "string"},
        {"m_Shader", "PPtr<Shader>"},
        {"m_ShaderKeywords", "string"},
        {"m_LightmapFlags", "unsigned int"},
        {"m_CustomRenderQueue", "int"},
        {"stringTagMap", "map"},
        {"m_SavedProperties", "ZelvaPropertySheet"}};
    EXPECT_EQ(fields, expected);
    // Six steps from the first child reach the seventh field, m_SavedProperties; adding a field
    // before it means adding a step here.
    const TypeTreeIterator saved = root.Children().Next().Next().Next().Next().Next().Next();
    ASSERT_FALSE(saved.Children().IsNull());
    EXPECT_STREQ(saved.Children().Name(), "m_TexEnvs");
    EXPECT_STREQ(saved.Children().Type(), "map");
}

TEST(MaterialTest, RuntimeSheetConvertsGammaValuesInLinearSpaceOnly)
{
    materialtest::MaterialTestNames names;
    shaderlabtest::ShaderLabRecordingDevice device(kGfxRendererNull);
    MaterialTestShaderHolder shader(kMaterialStreamShader, kGfxRendererNull);
    const ShaderLab::FastPropertyName color = MaterialTestName("_Color");
    const ShaderLab::FastPropertyName tint = MaterialTestName("_Tint");
    const ColorRGBAf given(0.5f, 0.25f, 0.75f, 0.5f);
    for (int space : {0, 1})
    {
        // The colour space is set before the material exists, because conversion happens when
        // values enter the runtime sheet.
        MaterialColorSpace colorSpace(space);
        MaterialHolder material;
        material->SetShader(shader.object);
        EXPECT_EQ(material->GetCustomRenderQueue(), 3000) << "the shader's queue";
        // The saved sheet learned the defaults, as given.
        EXPECT_EQ(material->GetSavedProperties().m_Colors.at(color).g, 0.25f);
        EXPECT_EQ(material->GetSavedProperties().m_TexEnvs.count(MaterialTestName("_MainTex")), 1u);
        // The scale and offset of a texture are kept in its m_TexEnvs entry, so a separate saved
        // vector would store them twice.
        EXPECT_EQ(material->GetSavedProperties().m_Colors.count(MaterialTestName("_MainTex_ST")), 0u)
            << "texture companions are not saved";

        // Blue changes from the default 1 to 0.75, so the read-back below cannot be satisfied by
        // the shader's default.
        material->SetColor(color, given);
        Vector4f stored;
        ASSERT_TRUE(material->GetProperties()->GetVector(color.index, stored));
        const float expectedRed = space == 1 ? GammaToLinearSpace(0.5f) : 0.5f;
        EXPECT_FLOAT_EQ(stored.x, expectedRed) << space;
        EXPECT_EQ(stored.w, 0.5f) << "SetColor keeps alpha";
        const ColorRGBAf back = material->GetColor(color);
        EXPECT_NEAR(back.r, 0.5f, 1e-5f);
        EXPECT_NEAR(back.b, 0.75f, 1e-5f);
        // The saved sheet keeps the value as given in both spaces; saving the converted one would
        // convert it again at the next rebuild.
        EXPECT_EQ(material->GetSavedProperties().m_Colors.at(color).r, 0.5f) << "saved unconverted";

        material->SetColorIndexed(color, 3, 0.5f);
        ASSERT_TRUE(material->GetProperties()->GetVector(color.index, stored));
        // Index 3 is alpha. SetColor leaves it alone, but the indexed call converts it in linear
        // space, so the two ways of setting alpha store different values.
        EXPECT_FLOAT_EQ(stored.w, space == 1 ? GammaToLinearSpace(0.5f) : 0.5f) << "indexed alpha converts";

        // A vector property has no gamma flag.
        material->SetColor(tint, ColorRGBAf(0.5f, 0.5f, 0.5f, 0.5f));
        ASSERT_TRUE(material->GetProperties()->GetVector(tint.index, stored));
        EXPECT_EQ(stored.x, 0.5f);
    }
}

TEST(MaterialTest, UnsavedValuesAreLostAtRebuildAndSetShaderOverwritesTheQueue)
{
    materialtest::MaterialTestNames names;
    shaderlabtest::ShaderLabRecordingDevice device(kGfxRendererNull);
    MaterialTestShaderHolder shader(kMaterialStreamShader, kGfxRendererNull);
    MaterialHolder material;
    material->SetShader(shader.object);
    const ShaderLab::FastPropertyName gloss = MaterialTestName("_Gloss");
    const ShaderLab::FastPropertyName extra = MaterialTestName("_NotDeclared");
    material->SetFloat(gloss, 0.125f);
    // The shader does not declare this name, so the saved sheet has no entry for it and the value
    // lives in the runtime sheet alone.
    material->SetFloat(extra, 7.0f);
    EXPECT_EQ(material->GetFloat(extra), 7.0f);
    EXPECT_TRUE(material->HasProperty(extra));
    material->SetCustomRenderQueue(1234);

    // Setting the same shader again still rebuilds the runtime sheet, which is what separates
    // saved values from unsaved ones.
    material->SetShader(shader.object);
    EXPECT_EQ(material->GetFloat(gloss), 0.125f) << "a saved value survives";
    EXPECT_EQ(material->GetFloat(extra), 0.0f) << "an unsaved value is lost";
    EXPECT_FALSE(material->HasProperty(extra));
    EXPECT_EQ(material->GetCustomRenderQueue(), 3000) << "the shader's queue replaces the custom one";

    material->SetShader(nullptr);
    EXPECT_TRUE(material->GetShaderPPtr().IsNull());
    EXPECT_EQ(material->GetCustomRenderQueue(), 3000) << "a null shader changes only the reference";
    EXPECT_TRUE(material->ShaderHasErrors());

    // Texture scale and offset: the runtime sheet answers, else the saved entry, else defaults.
    material->SetShader(shader.object);
    const ShaderLab::FastPropertyName mainTex = MaterialTestName("_MainTex");
    material->SetTextureScale(mainTex, Vector2f(2.0f, 4.0f));
    // Index 3 is the y offset; scale y keeps the 4 set just before.
    material->SetTextureScaleAndOffsetIndexed(mainTex, 3, 0.5f);
    EXPECT_EQ(material->GetTextureScale(mainTex).y, 4.0f);
    EXPECT_EQ(material->GetTextureOffset(mainTex).y, 0.5f);
    EXPECT_EQ(material->GetSavedProperties().m_TexEnvs.at(mainTex).m_Offset.y, 0.5f);
    // An unknown texture name yields scale 1, and an unknown matrix yields identity, so callers
    // get a neutral value and no error.
    EXPECT_EQ(material->GetTextureScale(MaterialTestName("_Missing")).x, 1.0f);
    EXPECT_EQ(std::memcmp(material->GetMatrix(MaterialTestName("_Missing")).m_Data,
                          Matrix4x4f::identity.m_Data, sizeof(Matrix4x4f::identity.m_Data)),
              0);
    EXPECT_GT(material->GetRuntimeMemorySize(), 0);
}

TEST(MaterialTest, AwakeFromLoadParsesKeywordsAndAppliesSavedValues)
{
    materialtest::MaterialTestNames names;
    shaderlabtest::ShaderLabRecordingDevice device(kGfxRendererNull);
    MaterialTestShaderHolder shader(kMaterialStreamShader, kGfxRendererNull);
    MaterialHolder material;
    material->SetShader(shader.object);
    // Written straight into the saved sheet, past SetFloat, as loading would do; the runtime sheet
    // does not know the value until AwakeFromLoad.
    material->GetSavedProperties().m_Floats[MaterialTestName("_Gloss")] = 0.375f;
    material->SetShaderKeywords("MAT_KW_ONE MAT_KW_TWO");
    material->AwakeFromLoad(kDidLoadFromDisk);
    // The second word is tested, which shows that the string is split at the space into separate
    // keywords.
    EXPECT_TRUE(material->GetShaderKeywordSet().IsEnabled(FindOrCreateShaderKeyword("MAT_KW_TWO")));
    EXPECT_EQ(material->GetFloat(MaterialTestName("_Gloss")), 0.375f);
    // Loading leaves the properties marked as changed but the hashes up to date, so the two flags
    // must not be treated as one.
    EXPECT_TRUE(material->ArePropertiesDirty());
    EXPECT_FALSE(material->AreHashesDirty());

    // Reset keeps the shader and empties the saved sheet, then learns the defaults again.
    material->Reset();
    // 0.75 is the shader's default; the 0.375 saved before is gone.
    EXPECT_EQ(material->GetFloat(MaterialTestName("_Gloss")), 0.75f);
    // Reset leaves the queue at -1, whereas SetShader would have taken 3000 from the shader.
    EXPECT_EQ(material->GetCustomRenderQueue(), -1);
}

namespace
{
// Adds 1000 to every reference it is shown and records the references in visit order.
struct MaterialRemapFunctor : GenerateIDFunctor
{
    std::vector<int32_t> seen;
    int32_t GenerateInstanceID(int32_t oldInstanceID, TransferMetaFlags) override
    {
        seen.push_back(oldInstanceID);
        // The fixed step makes a rewritten reference recognisable: 7 becomes 1007, and a reference
        // rewritten twice would show 2007.
        return oldInstanceID + 1000;
    }
};

struct MaterialMarkState
{
    std::vector<int32_t> marked;
    static void MarkInstanceID(int32_t instanceID, MaterialMarkState& state)
    {
        // ID 0 means no object, so empty references do not enter the list.
        if (instanceID != 0)
            state.marked.push_back(instanceID);
    }
};
} // namespace

TEST(MaterialTest, RemappingRewritesTheShaderAndTextureReferencesAndMarkingReachesThem)
{
    materialtest::MaterialTestNames names;
    MaterialHolder material;
    ZelvaTexEnv env;
    env.m_Texture.SetInstanceID(42);
    env.m_Scale = Vector2f(3.0f, 3.0f);
    material->GetSavedProperties().m_TexEnvs[MaterialTestName("_RemapTex")] = env;
    material->GetSavedProperties().m_TexEnvs[MaterialTestName("_RemapEmpty")] = ZelvaTexEnv();
    // The shader reference is read back from a stream holding instance ID 7.
    MaterialByteBuilder stream;
    // The reference is given as instance ID 7 with path ID 0; the final zero is the empty tag map.
    stream.Text("R").U32(7).U64(0).Text("").U32(5).U32(uint32_t(-1)).U32(0);
    stream.U32(1).Text("_RemapTex").U32(42).U64(0).F32(3.0f).F32(3.0f).F32(0.0f).F32(0.0f);
    // Empty float and colour maps close the stream.
    stream.U32(0).U32(0);
    materialtest::ReadMaterialBytes<false>(*material, stream.bytes);
    ASSERT_EQ(material->GetShaderPPtr().GetInstanceID(), 7);

    MaterialMarkState state;
    material->MarkDependencies(state);
    // The shader is marked before the texture; the comparison is on a vector, so a changed order
    // would fail as well.
    EXPECT_EQ(state.marked, (std::vector<int32_t>{7, 42}));

    MaterialRemapFunctor functor;
    RemapPPtrTransfer remap(0, true);
    remap.SetGenerateIDFunctor(&functor);
    // The same transfer that serializes the fields shows its references to the functor and takes
    // back the new IDs.
    material->VirtualRedirectTransfer(remap);
    EXPECT_EQ(material->GetShaderPPtr().GetInstanceID(), 1007);
    const ZelvaTexEnv& remapped = material->GetSavedProperties().m_TexEnvs.at(MaterialTestName("_RemapTex"));
    EXPECT_EQ(remapped.m_Texture.GetInstanceID(), 1042);
    EXPECT_EQ(remapped.m_Scale.x, 3.0f) << "values stay";
}

TEST(MaterialTest, ErrorsPassCountAndReleasingEverySheet)
{
    materialtest::MaterialTestNames names;
    shaderlabtest::ShaderLabRecordingDevice device(kGfxRendererNull);
    MaterialTestShaderHolder shader(kMaterialStreamShader, kGfxRendererNull);
    MaterialHolder material;
    EXPECT_TRUE(material->ShaderHasErrors()) << "no shader";
    // This holds because the default shader is null at this point; it is set further down.
    EXPECT_EQ(material->GetPassCount(), 0) << "no shader and no default shader";
    EXPECT_EQ(material->GetFloat(MaterialTestName("_Gloss")), 0.0f);
    material->SetShader(shader.object);
    EXPECT_FALSE(material->ShaderHasErrors());
    EXPECT_EQ(material->GetPassCount(), 1);
    // The flag is read through the installed shader access on each query, so the change takes
    // effect without setting the shader again.
    shader->supported = false;
    EXPECT_TRUE(material->ShaderHasErrors()) << "an unsupported shader";
    shader->supported = true;

    material->GetProperties();
    material->InvalidateDisplayLists();
    // GetPropertiesIfBuilt does not build a sheet, so it can show the release below; GetProperties
    // would create a new sheet and hide it.
    ASSERT_NE(material->GetPropertiesIfBuilt(), nullptr);
    Zelva::Material::ReleaseAllMaterialsPropertySheets();
    EXPECT_EQ(material->GetPropertiesIfBuilt(), nullptr);
    EXPECT_TRUE(material->ArePropertiesDirty());
    EXPECT_EQ(material->GetFloat(MaterialTestName("_Gloss")), 0.75f) << "built again on use";

    // Without a shader of its own the material builds from the default shader.
    materialtest::MaterialTestDefaultShader() = shader.object;
    // Never given a shader, so its pass count and values can only come from the default shader set
    // just above.
    MaterialHolder unbound;
    EXPECT_EQ(unbound->GetPassCount(), 1);
    EXPECT_EQ(unbound->GetFloat(MaterialTestName("_Gloss")), 0.75f);
    EXPECT_TRUE(unbound->ShaderHasErrors()) << "the fallback does not count as a shader";
    EXPECT_EQ(unbound->GetStateKeyHash(), 0u) << "hashes do not fall back";

    // A stored reference to a shader that does not exist loads as the default shader's values.
    MaterialByteBuilder stream;
    // The ID refers to no object. The four zeros at the end are empty tag, texture, float and
    // colour maps, so any value read later comes from the default shader.
    stream.Text("Dangling").U32(987654).U64(0).Text("").U32(5).U32(uint32_t(-1)).U32(0).U32(0).U32(0).U32(0);
    MaterialHolder dangling;
    materialtest::ReadMaterialBytes<false>(*dangling, stream.bytes);
    dangling->AwakeFromLoad(kDidLoadFromDisk);
    // The unresolved ID is kept rather than replaced by the default shader's, so the original
    // reference is not lost.
    EXPECT_EQ(dangling->GetShaderPPtr().GetInstanceID(), 987654);
    EXPECT_TRUE(dangling->ShaderHasErrors());
    EXPECT_EQ(dangling->GetFloat(MaterialTestName("_Gloss")), 0.75f);
    // The default shader is a static that outlives this test, while its object dies with the
    // holder; left set, it would dangle for later tests.
    materialtest::MaterialTestDefaultShader() = nullptr;
}
