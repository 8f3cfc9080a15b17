// Property sheets: sections and offsets, texture environments with their companion vectors,
// the scale and offset snapping, dimension checks, copying, interpolation and the
// resolution of program parameters.

#include "Runtime/Shaders/PropertySheet.h"

#include "Runtime/Foundation/Log/LogControl.h"
#include "Runtime/GfxDevice/BuiltinShaderParamValues.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Textures/Texture.h"

#include "Runtime/Foundation/Tests/CapturedLogLines.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

using ShaderLab::PropertySheet;
using ShaderLab::TexEnv;

namespace
{
// Gives the tests one shared list of captured log lines. SetUp empties it, and the dimension test
// empties it again just before the calls it measures, so the indices 0 and 1 there refer to lines
// from that one assignment.
std::vector<std::string>& SheetTestMessages()
{
    return logcapture::Lines();
}

// A texture with fixed facts; never registered with the object system.
class SheetTestTexture : public Texture
{
public:
    // The texel size is derived from the dimensions, so a 64 by 32 texture carries 1/64 and 1/32.
    // These two numbers come back as x and y of the _TexelSize companion, with 64 and 32 as z and
    // w. Width and height must not be zero because both are divisors.
    SheetTestTexture(TextureDimension dimension, int width, int height)
        : Texture(kMemTexture, kCreateObjectDefault), m_Dimension(dimension), m_Width(width), m_Height(height)
    {
        SetTexelSize(1.0f / float(width), 1.0f / float(height));
    }
    TextureDimension GetDimension() const override { return m_Dimension; }
    int GetDataWidth() const override { return m_Width; }
    int GetDataHeight() const override { return m_Height; }
    // Unloading and uploading do nothing, so a texture can be bound to a sheet without a graphics
    // device. Apart from the last test of the fixture, the tests here create no device.
    void UnloadFromGfxDevice(bool) override {}
    void UploadToGfxDevice() override {}
    // Writes the usage mode directly, without reloading anything. It must be set before the
    // texture is bound, because the binding is what computes the _HDR companion: usage 4 gives (2,
    // 0.01, -1, 0) and usage 1 gives (2, 0.01, 0, 0).
    void SetUsage(TextureUsageMode usage) { m_UsageMode = usage; }

private:
    TextureDimension m_Dimension;
    int m_Width;
    int m_Height;
};

// Reads a vector by name and reports a failed lookup together with the name. The check is an
// EXPECT because gtest's ASSERT macros return without a value and so can't be used in a function
// that returns one. The -7 start values match no expected vector in these tests, so an unwritten
// result also fails the caller's comparison.
Vector4f SheetVectorOf(const PropertySheet& sheet, const char* name)
{
    Vector4f value(-7, -7, -7, -7);
    EXPECT_TRUE(sheet.GetVector(PropertyNameToID(name), value)) << name;
    return value;
}

// Compares the components exactly, not within a tolerance. The snapping tests depend on this:
// 1.0000005f and 1.0f differ by a few float steps, and a tolerant comparison would accept a
// snapped value where the raw one is expected.
void ExpectSheetVector(const Vector4f& value, float x, float y, float z, float w)
{
    EXPECT_EQ(value.x, x);
    EXPECT_EQ(value.y, y);
    EXPECT_EQ(value.z, z);
    EXPECT_EQ(value.w, w);
}

class PropertySheetTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The name table has to exist before the first PropertyNameToID call of a test. Building
        // it anew for each test also means that property ids must not be kept from one test to the
        // next.
        InitializePropertyNameTable(nullptr);
        SheetTestMessages().clear();
    }
    void TearDown() override
    {
        // Tests may install a sheet that lives on their own stack as the global one. The pointer
        // is process-wide, so it is reset here before a later test can look anything up through
        // it.
        ShaderLab::SetGlobalPropertySheet(nullptr);
        CleanupPropertyNameTable(nullptr);
    }
};

TEST_F(PropertySheetTest, SectionsStayInOrderAndOffsetsStayValidAsTheBufferGrows)
{
    PropertySheet sheet;
    const int a = PropertyNameToID("_A");
    sheet.SetFloat(a, 0.25f);
    // The same name is used for a float and a vector. Both are kept, because sections are
    // separate: a lookup by type finds its own value, while GetPropertyIndex returns the first
    // match over the sections, here the float at 0.
    sheet.SetVector(a, Vector4f(1, 2, 3, 4));
    Matrix4x4f matrix;
    matrix.m_Data[7] = 9.0f;
    sheet.SetMatrix(PropertyNameToID("_M"), matrix);
    sheet.SetComputeBuffer(PropertyNameToID("_Buf"), 77);
    // Grow the float section after the others: offsets of the old values stay right.
    sheet.SetFloat(PropertyNameToID("_B"), 0.5f);
    // Overwriting must reuse the slot. The count of 5 checked below is made up of two floats, one
    // vector, one matrix and one buffer; a second entry for _A would make it 6.
    sheet.SetFloat(a, 0.75f); // overwrite, no new property

    EXPECT_EQ(sheet.GetPropertyCount(), 5);
    EXPECT_EQ(sheet.GetSectionEnd(PropertySheet::kFloats), 2);
    // The vectors begin where the floats end. Adding _B moved this border from 1 to 2, so a
    // property index taken before an insertion may name another property afterwards.
    EXPECT_EQ(sheet.GetSectionBegin(PropertySheet::kVectors), 2);
    EXPECT_EQ(sheet.GetPropertyName(0), a);
    EXPECT_EQ(sheet.GetPropertyName(1), PropertyNameToID("_B"));
    EXPECT_EQ(sheet.GetPropertyIndex(a), 0) << "the first property of the name in any section";
    EXPECT_EQ(sheet.GetPropertyIndex(PropertyNameToID("_Absent")), -1);

    float f = 0;
    EXPECT_TRUE(sheet.GetFloat(a, f));
    EXPECT_EQ(f, 0.75f);
    ExpectSheetVector(SheetVectorOf(sheet, "_A"), 1, 2, 3, 4);
    Matrix4x4f readMatrix;
    EXPECT_TRUE(sheet.GetMatrix(PropertyNameToID("_M"), readMatrix));
    EXPECT_EQ(readMatrix.m_Data[7], 9.0f);
    uint32_t buffer = 0;
    EXPECT_TRUE(sheet.GetBuffer(PropertyNameToID("_Buf"), buffer));
    EXPECT_EQ(buffer, 77u);
    for (int i = 0; i < sheet.GetPropertyCount(); ++i)
        EXPECT_EQ(sheet.GetPropertyOffset(i) % 4, 0) << i;
    // 5 names, 5 offsets, 5 flags and 4 + 16 + 64 + 4 + 4 value bytes, plus 100.
    EXPECT_EQ(sheet.GetMemoryUsage(), 5 + 5 + 5 + 92 + 100);
    sheet.SetPropertyFlag(1);
    // There are 5 properties, so index 99 is past the end and the call must leave the sheet
    // unchanged. Index 1 is _B, whose flag is then read back.
    sheet.SetPropertyFlag(99); // outside: ignored
    EXPECT_EQ(sheet.GetPropertyFlags(1), PropertySheet::kPropFlagGamma);
}

TEST_F(PropertySheetTest, ATextureAddsItsThreeCompanionsBeforeItself)
{
    PropertySheet sheet;
    sheet.SetFloat(PropertyNameToID("_Cutoff"), 0.5f);
    const int mainTex = PropertyNameToID("_MainTex");
    // Setting a null texture still creates the property with its environment and its companion
    // vectors. The returned environment belongs to the sheet, which it names as its owner.
    TexEnv* env = sheet.SetTexture(mainTex, nullptr);
    ASSERT_NE(env, nullptr);
    EXPECT_EQ(env->GetOwner(), &sheet);

    ASSERT_EQ(sheet.GetSectionEnd(PropertySheet::kVectors) - sheet.GetSectionBegin(PropertySheet::kVectors),
              3);
    // The companions are read relative to the start of the vector section, which is 1 here because
    // of the _Cutoff float. Their order is fixed: _ST, _TexelSize, _HDR.
    const int first = sheet.GetSectionBegin(PropertySheet::kVectors);
    EXPECT_EQ(sheet.GetPropertyName(first), PropertyNameToID("_MainTex_ST"));
    EXPECT_EQ(sheet.GetPropertyName(first + 1), PropertyNameToID("_MainTex_TexelSize"));
    EXPECT_EQ(sheet.GetPropertyName(first + 2), PropertyNameToID("_MainTex_HDR"));
    for (int i = first; i < first + 3; ++i)
        EXPECT_EQ(sheet.GetPropertyFlags(i), PropertySheet::kPropFlagTextureCompanion);
    EXPECT_EQ(sheet.GetPropertyName(sheet.GetSectionBegin(PropertySheet::kTexEnvs)), mainTex);
    // The texture value is the record: the environment and the companions' offsets.
    ShaderLab::TexEnvRecord record;
    // The record is found by its byte offset in the value buffer, not by a property index. It
    // stores the offsets of the companions, so they have to agree with what a lookup by name
    // returns. Passing the offset of a vector must be refused instead of reading its floats as a
    // record.
    ASSERT_TRUE(sheet.GetTexEnvRecordAt(sheet.FindTexEnvOffset(mainTex), record));
    EXPECT_EQ(record.env, env);
    EXPECT_EQ(record.stOffset, sheet.FindVectorOffset(PropertyNameToID("_MainTex_ST")));
    EXPECT_EQ(record.hdrOffset, sheet.FindVectorOffset(PropertyNameToID("_MainTex_HDR")));
    EXPECT_FALSE(sheet.GetTexEnvRecordAt(record.stOffset, record)) << "a vector is no texture record";

    // These are the values of an unbound texture: scale 1 and offset 0, a texel size of ones, and
    // neutral decode values.
    ExpectSheetVector(SheetVectorOf(sheet, "_MainTex_ST"), 1, 1, 0, 0);
    ExpectSheetVector(SheetVectorOf(sheet, "_MainTex_TexelSize"), 1, 1, 1, 1);
    ExpectSheetVector(SheetVectorOf(sheet, "_MainTex_HDR"), 1, 0.01f, 0, 0);
    // Setting again adds nothing.
    EXPECT_EQ(sheet.SetTexture(mainTex, nullptr), env);
    EXPECT_EQ(sheet.GetPropertyCount(), 5);
    // On 64-bit the record is the pointer, three offsets and padding: 24 bytes after the
    // float (4) and the three companions (48).
    EXPECT_EQ(sizeof(ShaderLab::TexEnvRecord), 24u);
    EXPECT_EQ(sheet.FindTexEnvOffset(mainTex), 52);
    // The buffer holds 4 bytes of float, 48 of companion vectors and 24 of record, so 76 in total.
    // With 5 names, 5 offsets, 5 flags and the constant 100 the reported usage becomes 191.
    EXPECT_EQ(sheet.GetValueStorage().size(), 76u);
    EXPECT_EQ(sheet.GetMemoryUsage(), 5 + 5 + 5 + 76 + 100);
}

TEST_F(PropertySheetTest, BindingATextureWritesItsTexelSizeAndDecodeValues)
{
    PropertySheet sheet;
    SheetTestTexture texture(kTexDim2D, 64, 32);
    texture.SetUsage(4); // normal map
    const int name = PropertyNameToID("_BumpMap");
    // The y scale of 1.0000005 lies within the snapping range, but x is 2, so the pair is stored
    // as given.
    TexEnv* env = sheet.SetTextureWithScaleAndOffset(name, &texture, 2.0f, 1.0000005f, 0.5f, 0.0f);
    EXPECT_EQ(env->GetGivenTextureID(), texture.GetTextureID());
    EXPECT_EQ(env->GetEffectiveTextureID(), texture.GetTextureID());
    EXPECT_EQ(env->GetDimension(), kTexDim2D);
    ExpectSheetVector(SheetVectorOf(sheet, "_BumpMap_TexelSize"), 1.0f / 64, 1.0f / 32, 64, 32);
    ExpectSheetVector(SheetVectorOf(sheet, "_BumpMap_HDR"), 2, 0.01f, -1, 0);
    // The scale snaps only when both components are near 1.
    ExpectSheetVector(SheetVectorOf(sheet, "_BumpMap_ST"), 2, 1.0000005f, 0.5f, 0);

    // A texel scale multiplies into the scale and marks the owning material dirty.
    bool dirty = false;
    // The environment reports changes through its owning sheet to this flag. The sheet keeps just
    // the pointer, so the flag has to outlive the changes made through the sheet.
    sheet.SetOwnerPropertiesDirtyFlag(&dirty);
    // The texel scale is multiplied into the stored scale: x becomes 2 * 0.5 = 1 and y becomes
    // 1.0000005 * 4. The offset of 0.5 is not scaled.
    env->SetTexelScale(0.5f, 4.0f);
    ExpectSheetVector(SheetVectorOf(sheet, "_BumpMap_ST"), 1, 1.0000005f * 4.0f, 0.5f, 0);
    EXPECT_TRUE(dirty);

    // Null clears the binding and resets the companions.
    sheet.SetTexture(name, nullptr);
    EXPECT_EQ(env->GetGivenTextureID(), 0);
    EXPECT_EQ(env->GetEffectiveTextureID(), 0);
    ExpectSheetVector(SheetVectorOf(sheet, "_BumpMap_TexelSize"), 1, 1, 1, 1);
    ExpectSheetVector(SheetVectorOf(sheet, "_BumpMap_HDR"), 1, 0.01f, 0, 0);
    // The texture is cleaned up explicitly before its destructor runs at the end of the scope. By
    // now the sheet has dropped its binding, as the zero ids above show.
    texture.MainThreadCleanup();
}

TEST_F(PropertySheetTest, ScaleAndOffsetSnapInTheEnvironmentButNotInTheSTVector)
{
    TexEnv env;
    // Both components differ from 1 by about 0.0000005, one above and one below, so both snap to
    // exactly 1. The next call uses 1.00001, which is too far away, and keeps its value.
    env.SetScale(1.0000005f, 0.9999995f);
    EXPECT_EQ(env.GetScaleX(), 1.0f);
    EXPECT_EQ(env.GetScaleY(), 1.0f);
    env.SetScale(1.00001f, 1.0f);
    EXPECT_EQ(env.GetScaleX(), 1.00001f);
    env.SetOffset(0.0000009f, -0.0000009f);
    EXPECT_EQ(env.GetOffsetX(), 0.0f);
    EXPECT_EQ(env.GetOffsetY(), 0.0f);
    // Component 3 is the y offset. Written alone it keeps 0.0000009, a value that SetOffset turned
    // into 0 three lines earlier.
    env.SetScaleAndOffsetComponent(3, 0.0000009f);
    EXPECT_EQ(env.GetOffsetY(), 0.0000009f) << "components are stored unsnapped";

    PropertySheet sheet;
    const int name = PropertyNameToID("_MainTex");
    // The same input ends up in two places with two results: the environment holds the snapped 0,
    // while the _ST vector holds the raw 0.0000009. Code that compares the two must expect this
    // difference.
    sheet.SetTextureOffset(name, 0.0000009f, -0.0000009f);
    EXPECT_EQ(sheet.GetTexEnv(name)->GetOffsetX(), 0.0f);
    ExpectSheetVector(SheetVectorOf(sheet, "_MainTex_ST"), 1, 1, 0.0000009f, -0.0000009f);
    sheet.SetTextureScale(name, 1.0000005f, 3.0f);
    ExpectSheetVector(SheetVectorOf(sheet, "_MainTex_ST"), 1.0000005f, 3.0f, 0.0000009f, -0.0000009f);
    // Components 0 and 1 are the scale and 2 and 3 the offset, so this changes the x offset in
    // both the environment and the _ST vector. Index 4 is outside and must change neither.
    sheet.SetTextureScaleAndOffsetComponent(name, 2, 0.25f);
    sheet.SetTextureScaleAndOffsetComponent(name, 4, 9.0f); // no such component
    ExpectSheetVector(SheetVectorOf(sheet, "_MainTex_ST"), 1.0000005f, 3.0f, 0.25f, -0.0000009f);
    EXPECT_EQ(sheet.GetTexEnv(name)->GetOffsetX(), 0.25f);
}

TEST_F(PropertySheetTest, ACubeInA2DPropertyLogsBothErrorsAndIsBound)
{
    PropertySheet sheet;
    const int name = PropertyNameToID("_X");
    // Declares the property as 2D before anything is bound. Without such a declaration the
    // property accepts any dimension, as _Y does further down.
    sheet.AddTexEnv(name, TexEnv(nullptr, kTexDim2D));
    SheetTestTexture cube(kTexDimCube, 16, 16);
    SheetTestMessages().clear();
    // The assignment logs two lines, one without and one with the property name, in this order. It
    // isn't rejected: afterwards the environment carries the cube's id and reports the cube
    // dimension instead of the declared one.
    TexEnv* env = sheet.SetTexture(name, &cube);
    ASSERT_EQ(SheetTestMessages().size(), 2u);
    EXPECT_NE(SheetTestMessages()[0].find(
                  "Error assigning cubemap texture to 2D texture property: Dimensions must match"),
              std::string::npos)
        << SheetTestMessages()[0];
    EXPECT_NE(SheetTestMessages()[1].find(
                  "Error assigning cubemap texture to 2D texture property '_X': Dimensions must match"),
              std::string::npos)
        << SheetTestMessages()[1];
    EXPECT_EQ(env->GetEffectiveTextureID(), cube.GetTextureID());
    EXPECT_EQ(env->GetDimension(), kTexDimCube);

    // An undeclared ("any") property takes every dimension silently.
    SheetTestMessages().clear();
    sheet.SetTexture(PropertyNameToID("_Y"), &cube);
    EXPECT_TRUE(SheetTestMessages().empty());
    cube.MainThreadCleanup();
}

TEST_F(PropertySheetTest, AnEmptyEnvironmentFallsBackToItsDefaultTexture)
{
    // The default name looked up in the global sheet.
    PropertySheet global;
    // Stores texture 41 under the name that the other sheet's property uses as its default.
    global.SetTextureWithTexelSize(PropertyNameToID("_GlobalNoise"), 41, 8, 8, 0.125f, 0.125f, 1, 1);
    ShaderLab::SetGlobalPropertySheet(&global);
    PropertySheet sheet;
    const int name = PropertyNameToID("_Detail");
    TexEnv* env = sheet.AddTexEnv(name, TexEnv("_GlobalNoise", kTexDim2D));
    sheet.SetTexture(name, nullptr);
    // The given and the effective texture differ here: nothing was assigned, so the given id is 0,
    // while the effective id 41 comes from the global sheet. The texel size stays at ones and does
    // not take over the 8 by 8 size of the fallback.
    EXPECT_EQ(env->GetGivenTextureID(), 0);
    EXPECT_EQ(env->GetEffectiveTextureID(), 41);
    ExpectSheetVector(SheetVectorOf(sheet, "_Detail_TexelSize"), 1, 1, 1, 1);

    // Without a default there is nothing; binding then takes the engine's default texture.
    TexEnv plain;
    plain.SetTexture(0, kTexDimNone, nullptr, -1);
    EXPECT_EQ(plain.GetEffectiveTextureID(), 0);
    // Sets a process-wide default that PrepareData uses when an environment has no texture.
    // PrepareData passes name index 3 and sampler unit 4 through, fills in id 90 and leaves the
    // environment with a 2D dimension. The default is put back to 0 at the end so that later tests
    // don't see it.
    ShaderLab::SetDefaultTextureID(kTexDimAny, 90);
    GfxTextureParam binding;
    plain.PrepareData(3, 4, &binding);
    EXPECT_EQ(binding.nameIndex, 3);
    EXPECT_EQ(binding.samplerUnit, 4);
    EXPECT_EQ(binding.textureID, 90);
    EXPECT_EQ(plain.GetDimension(), kTexDim2D);
    ShaderLab::SetDefaultTextureID(kTexDimAny, 0);
}

TEST_F(PropertySheetTest, TexelSizeTargetsOfRenderLoops)
{
    PropertySheet sheet;
    const int name = PropertyNameToID("_ShadowMap");
    // Binds a bare texture id with sizes supplied by the caller, so no texture object is needed.
    // The last two arguments are the texel scale, which shows up in _ST as 0.5 and 2 because the
    // scale itself is 1.
    TexEnv* env = sheet.SetTextureWithTexelSize(name, 12, 256, 128, 1.0f / 256, 1.0f / 128, 0.5f, 2.0f);
    EXPECT_EQ(env->GetEffectiveTextureID(), 12);
    EXPECT_EQ(env->GetDimension(), kTexDim2D);
    ExpectSheetVector(SheetVectorOf(sheet, "_ShadowMap_TexelSize"), 1.0f / 256, 1.0f / 128, 256, 128);
    ExpectSheetVector(SheetVectorOf(sheet, "_ShadowMap_ST"), 0.5f, 2.0f, 0, 0);
    // Id 0 unbinds. The sizes and the texel scale passed along are disregarded: the dimension
    // becomes none, and both _TexelSize and the scale in _ST return to ones.
    sheet.SetTextureWithTexelSize(name, 0, 256, 128, 1.0f / 256, 1.0f / 128, 0.5f, 2.0f);
    EXPECT_EQ(env->GetDimension(), kTexDimNone);
    ExpectSheetVector(SheetVectorOf(sheet, "_ShadowMap_TexelSize"), 1, 1, 1, 1);
    // Binding resets the texel scale.
    ExpectSheetVector(SheetVectorOf(sheet, "_ShadowMap_ST"), 1, 1, 0, 0);
}

TEST_F(PropertySheetTest, CopiesOwnTheirEnvironments)
{
    PropertySheet source;
    const int name = PropertyNameToID("_MainTex");
    source.SetTextureWithTexelSize(name, 5, 4, 4, 0.25f, 0.25f, 1, 1);
    source.SetFloat(PropertyNameToID("_F"), 2.0f);
    bool dirty = false;
    source.SetOwnerPropertiesDirtyFlag(&dirty);

    PropertySheet copy(kMemShader, source);
    // The dirty flag belongs to the owner of the source, so a copy starts without one. Otherwise
    // changes to the copy would mark the wrong owner.
    EXPECT_EQ(copy.GetOwnerPropertiesDirtyFlag(), nullptr);
    ASSERT_NE(copy.GetTexEnv(name), nullptr);
    // The copy needs environments of its own with itself as their owner. A shared environment
    // would write the companions of the wrong sheet; the scale of 3 set below on the copy must
    // leave the source at 1.
    EXPECT_NE(copy.GetTexEnv(name), source.GetTexEnv(name));
    EXPECT_EQ(copy.GetTexEnv(name)->GetOwner(), &copy);
    EXPECT_EQ(copy.GetTexEnv(name)->GetEffectiveTextureID(), 5);
    copy.SetTextureScale(name, 3.0f, 3.0f);
    EXPECT_EQ(source.GetTexEnv(name)->GetScaleX(), 1.0f);
    ExpectSheetVector(SheetVectorOf(source, "_MainTex_ST"), 1, 1, 0, 0);
    ExpectSheetVector(SheetVectorOf(copy, "_MainTex_ST"), 3, 3, 0, 0);

    PropertySheet assigned;
    assigned.SetTexture(PropertyNameToID("_Other"), nullptr);
    // Assignment replaces the content instead of merging it: _Other, set just before, is gone, and
    // the environment of _MainTex is a new one rather than the one in the copy.
    assigned = copy;
    EXPECT_EQ(assigned.GetTexEnv(PropertyNameToID("_Other")), nullptr);
    EXPECT_EQ(assigned.GetTexEnv(name)->GetScaleX(), 3.0f);
    EXPECT_NE(assigned.GetTexEnv(name), copy.GetTexEnv(name));
    const ShaderLab::PropertySheet& self = assigned;
    // The reference names the same object, so this is a self-assignment. The environments must
    // survive it and still name this sheet as their owner.
    assigned = self;
    EXPECT_EQ(assigned.GetTexEnv(name)->GetOwner(), &assigned);

    // Shared ownership: the last release deletes.
    PropertySheet* shared = new PropertySheet(kMemShader, source);
    // A new sheet starts with one reference, so this makes two. The first Release goes back to one
    // and the second deletes the sheet, after which the pointer must not be used.
    shared->Retain();
    EXPECT_EQ(shared->GetRefCount(), 2);
    shared->Release();
    EXPECT_EQ(shared->GetRefCount(), 1);
    shared->Release();
}

TEST_F(PropertySheetTest, LerpMixesFloatsAndVectorsOfTheFirstSheet)
{
    PropertySheet a, b, target;
    const int f = PropertyNameToID("_F"), onlyA = PropertyNameToID("_OnlyA"), v = PropertyNameToID("_V");
    a.SetFloat(f, 2.0f);
    a.SetFloat(onlyA, 5.0f);
    a.SetVector(v, Vector4f(0, 2, 4, 8));
    b.SetFloat(f, 4.0f);
    b.SetVector(v, Vector4f(4, 2, 0, 0));
    // Present in the second sheet only, so it must not appear in the result: the names are taken
    // from the first sheet.
    b.SetFloat(PropertyNameToID("_OnlyB"), 1.0f);
    a.SetMatrix(PropertyNameToID("_Mat"), Matrix4x4f());

    struct Case
    {
        float t;
        float f, onlyA;
        Vector4f v;
    };
    // A name that the second sheet lacks is mixed with 0. For _OnlyA at 0.5 that gives 5 * 0.5 =
    // 2.5, and at 1 it gives 0. For _F, found in both, 0.5 gives (2 + 4) / 2 = 3.
    const Case cases[] = {
        {0.0f, 2.0f, 5.0f, Vector4f(0, 2, 4, 8)},
        {0.5f, 3.0f, 2.5f, Vector4f(2, 2, 2, 4)},
        {1.0f, 4.0f, 0.0f, Vector4f(4, 2, 0, 0)},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.t);
        // The same target is filled again for each row, so values of the previous row have to be
        // overwritten and not added to.
        target.LerpProperties(a, b, test.t);
        float value = -1;
        EXPECT_TRUE(target.GetFloat(f, value));
        EXPECT_EQ(value, test.f);
        EXPECT_TRUE(target.GetFloat(onlyA, value));
        EXPECT_EQ(value, test.onlyA);
        ExpectSheetVector(SheetVectorOf(target, "_V"), test.v.x, test.v.y, test.v.z, test.v.w);
    }
    float onlyB = 0;
    EXPECT_FALSE(target.GetFloat(PropertyNameToID("_OnlyB"), onlyB)) << "only a's names";
    EXPECT_EQ(target.FindMatrixOffset(PropertyNameToID("_Mat")), -1) << "matrices are not touched";
}

TEST_F(PropertySheetTest, ParametersResolveLocalThenGlobalThenDefaults)
{
    BuiltinShaderParamValues builtins;
    builtins.SetVectorParam(3, Vector4f(7, 8, 9, 10));
    PropertySheet local, global;
    const int both = PropertyNameToID("_Both"), onlyGlobal = PropertyNameToID("_G"),
              none = PropertyNameToID("_N");
    local.SetFloat(both, 1.0f);
    global.SetFloat(both, 2.0f);
    global.SetFloat(onlyGlobal, 3.0f);
    // A name with the built-in vector bits set carries the slot in its low part, here 3. It is
    // answered from the built-in table, and asking for a float yields the x component, 7.
    const int builtinVector = int(ShaderLab::FastPropertyName::kBuiltinVectorBits | 3);

    struct Case
    {
        int name;
        float value;
        int source;
    };
    const Case cases[] = {
        {both, 1.0f, ShaderLab::kPropertySourceLocal},
        {onlyGlobal, 3.0f, ShaderLab::kPropertySourceGlobal},
        {none, 0.0f, ShaderLab::kPropertySourceNotFound},
        {-1, 0.0f, ShaderLab::kPropertySourceInvalidName},
        {builtinVector, 7.0f, ShaderLab::kPropertySourceBuiltin},
    };
    for (const Case& test : cases)
    {
        // The value -9 is a marker: a resolver that didn't write the source would leave it there
        // and fail the comparison.
        int source = -9;
        EXPECT_EQ(PropertySheet::ResolveFloat(test.name, &local, &global, builtins, &source), test.value)
            << test.name;
        EXPECT_EQ(source, test.source) << test.name;
    }
    int source = -9;
    // Built-in names need neither sheet, so both may be null.
    ExpectSheetVector(PropertySheet::ResolveVector(builtinVector, nullptr, nullptr, builtins, &source), 7, 8,
                      9, 10);
    // A matrix found nowhere resolves to the identity, whereas a float in the same situation
    // resolves to 0. Two of the diagonal elements are checked.
    const Matrix4x4f identity = PropertySheet::ResolveMatrix(none, &local, &global, builtins, &source);
    EXPECT_EQ(identity.m_Data[0], 1.0f);
    EXPECT_EQ(identity.m_Data[5], 1.0f);
    EXPECT_EQ(source, ShaderLab::kPropertySourceNotFound);

    // A zero buffer handle in the local sheet counts as absent.
    local.SetComputeBuffer(both, 0);
    global.SetComputeBuffer(both, 6);
    EXPECT_EQ(PropertySheet::ResolveBuffer(both, &local, &global, &source), 6u);
    EXPECT_EQ(source, ShaderLab::kPropertySourceGlobal);
}

TEST_F(PropertySheetTest, TexturesResolveByDimensionWithBuiltInAndDefaultFallbacks)
{
    BuiltinShaderParamValues builtins;
    const int whiteSlot = 0; // "white"
    BuiltinTexEnv& white = builtins.GetWritableTexEnvParam(whiteSlot);
    white.words[0] = kTexDim2D;
    white.words[2] = 501;
    white.words[3] = 501;
    PropertySheet local, global;
    const int tex = PropertyNameToID("_Tex"), declared = PropertyNameToID("_Declared");
    // Both sheets bind a 2D texture under the same name, 11 locally and 22 globally. The id in the
    // result therefore tells which sheet answered.
    local.SetTextureWithTexelSize(tex, 11, 4, 4, 0.25f, 0.25f, 1, 1); // a 2D binding
    global.SetTextureWithTexelSize(tex, 22, 4, 4, 0.25f, 0.25f, 1, 1);
    local.AddTexEnv(declared, TexEnv("white", kTexDim2D));

    struct Case
    {
        const char* what;
        int name;
        TextureDimension wanted;
        TextureID id;
        int source;
    };
    // A binding is taken if its dimension equals the wanted one or if any dimension is wanted. For
    // 3D both 2D bindings are passed over and the id is 0. The declared but empty local property
    // goes on to its default name and takes 501 from the built-in slot.
    const Case cases[] = {
        {"local 2D", tex, kTexDim2D, 11, ShaderLab::kPropertySourceLocal},
        {"any dimension", tex, kTexDimAny, 11, ShaderLab::kPropertySourceLocal},
        {"wrong dimension falls to the default", tex, kTexDim3D, 0, ShaderLab::kPropertySourceNotFound},
        {"empty local uses its built-in default", declared, kTexDim2D, 501,
         ShaderLab::kPropertySourceBuiltin},
        {"built-in name", PropertyNameToID("white"), kTexDimAny, 501, ShaderLab::kPropertySourceBuiltin},
        {"invalid name", -1, kTexDimCube, 0, ShaderLab::kPropertySourceInvalidName},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.what);
        const ShaderLab::ResolvedTexEnv resolved =
            PropertySheet::ResolveTexEnv(test.name, test.wanted, &local, &global, builtins);
        EXPECT_EQ(resolved.textureID, test.id);
        EXPECT_EQ(resolved.source, test.source);
        if (test.source >= ShaderLab::kPropertySourceInvalidName)
        {
            // An unresolved texture still yields an environment, namely the shared default for the
            // wanted dimension, so callers get a pointer they can use.
            EXPECT_EQ(resolved.env, &ShaderLab::GetDefaultTexEnv(test.wanted));
        }
    }
    // Without a local sheet the global one answers.
    EXPECT_EQ(PropertySheet::ResolveTexEnv(tex, kTexDim2D, nullptr, &global, builtins).textureID, 22);
    EXPECT_EQ(ShaderLab::GetDefaultTexEnv(kTexDimCube).GetDimension(), kTexDimCube);
    EXPECT_EQ(ShaderLab::GetDefaultTexEnv(kTexDimCube).GetExpectedDimension(), kTexDimCube);
}

TEST_F(PropertySheetTest, BuiltInDefaultsAndBuiltInEnvironmentsUseTheDeviceTables)
{
    // The built-in tables belong to the device. It must exist before GetGfxDevice is called, and
    // the reference taken below ends with DestroyGfxDevice.
    ASSERT_TRUE(InitializeGfxDevice(true));
    BuiltinShaderParamValues& builtins = GetGfxDevice().GetBuiltinParamValues();
    // The slot is taken from the name instead of being written as a number. Word 3 of the slot is
    // what the effective id of the empty property shows below.
    const int whiteSlot = ShaderLab::FastPropertyName("white").BuiltinIndex();
    builtins.GetWritableTexEnvParam(whiteSlot).words[3] = 77;

    // An empty property declared with the built-in default takes the device's texture.
    PropertySheet sheet;
    const int name = PropertyNameToID("_Mask");
    TexEnv* env = sheet.AddTexEnv(name, TexEnv("white", kTexDim2D));
    sheet.SetTexture(name, nullptr);
    EXPECT_EQ(env->GetEffectiveTextureID(), 77);

    // Filling a built-in environment writes the texel size and decode values into the
    // device's vectors at the given slots.
    SheetTestTexture texture(kTexDim2D, 8, 4);
    texture.SetUsage(1); // double-LDR
    TexEnv builtinEnv;
    Vector4f texelSize, decode;
    // The results go to two places: the caller's vectors and the device's slots 5 and 6. The
    // environment is part of no sheet, so it has no _ST vector and its offset is -1.
    builtinEnv.SetBuiltinTexture(&texture, &texelSize, 5, &decode, 6);
    ExpectSheetVector(texelSize, 0.125f, 0.25f, 8, 4);
    ExpectSheetVector(builtins.GetVectorParam(5), 0.125f, 0.25f, 8, 4);
    ExpectSheetVector(decode, 2, 0.01f, 0, 0);
    ExpectSheetVector(builtins.GetVectorParam(6), 2, 0.01f, 0, 0);
    EXPECT_EQ(builtinEnv.GetEffectiveTextureID(), texture.GetTextureID());
    EXPECT_EQ(builtinEnv.GetSTOffset(), -1);
    builtinEnv.SetBuiltinTexture(nullptr, &texelSize, 5, &decode, 6);
    EXPECT_EQ(builtinEnv.GetDimension(), kTexDimNone);
    EXPECT_EQ(builtinEnv.GetGivenTextureID(), 0);
    // The texture is cleaned up while the device still exists.
    texture.MainThreadCleanup();
    DestroyGfxDevice();
}
} // namespace
