/*
 * Checks the tables that link shader names and vertex channels to numbers, and the values a new
 * device starts with. The name lookups are tried with near misses as well as with exact names,
 * since an unknown name has to be reported and not matched loosely. The binding containers are
 * checked for what a call leaves untouched as much as for what it stores.
 */
#include "Runtime/GfxDevice/BuiltinShaderParamValues.h"
#include "Runtime/GfxDevice/ChannelAssigns.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"

#include <gtest/gtest.h>

#include <memory>

// Case does not matter, but the whole name has to match: the trailing space in "NORMAL " and the 0
// in "TEXCOORD0" both lead to -1.
TEST(ShaderChannelNames, UpperCasesOnlyAsciiLettersAndNeedsAnExactName)
{
    const struct
    {
        const char* name;
        int channel;
    } cases[] = {
        {"texcoord2", 5}, {"TexCoord", 3}, {"TEXCOORD0", -1}, {"Tangent", 7},    {"vertex", 0},
        {"COLOR", 2},     {"NORMAL ", -1}, {"", -1},          {"TEXCOORD4", -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GetShaderChannelFromName(c.name), c.channel) << c.name;
    // The byte \xe4 lies outside ASCII and has to come back unchanged, where a conversion that
    // follows the locale could alter it.
    EXPECT_EQ(ToUpper("a-z_\xe4Z09"), "A-Z_\xe4Z09");
}

TEST(ChannelAssigns, BindWithoutTargetMarksOnlyTheSource)
{
    ChannelAssigns assigns;
    EXPECT_EQ(assigns.GetTargetMap(), 0u);
    EXPECT_EQ(assigns.GetSourceMap(), 0u);
    for (int t = 0; t < kVertexCompCount; ++t)
        EXPECT_EQ(assigns.GetSourceForTarget(t), -1);

    // A target of -1 means no target: source bit 2 is set and the target map stays 0.
    assigns.Bind(2, -1);
    EXPECT_EQ(assigns.GetSourceMap(), 1u << 2);
    EXPECT_EQ(assigns.GetTargetMap(), 0u);

    assigns.Bind(kShaderChannelTexCoord1, 5);
    EXPECT_EQ(assigns.GetSourceForTarget(5), kShaderChannelTexCoord1);
    EXPECT_EQ(assigns.GetTargetMap(), 1u << 5);
    // Sources add up over calls: bit 2 from the first Bind and bit 4 from the second give 20.
    EXPECT_EQ(assigns.GetSourceMap(), (1u << 2) | (1u << 4));
}

TEST(InstanceMatrixBindings, OnlyTheSixPerObjectMatricesAreStored)
{
    const char* names[] = {
        "glstate_matrix_mvp", "glstate_matrix_modelview0",           "_Object2World",
        "_World2Object",      "glstate_matrix_transpose_modelview0", "glstate_matrix_invtrans_modelview0"};
    // The array is in slot order, so the index doubles as the expected slot.
    for (int i = 0; i < kBuiltinInstanceMatrixCount; ++i)
    {
        int slot = -1;
        EXPECT_TRUE(FindBuiltinInstanceMatrixParam(names[i], &slot)) << names[i];
        EXPECT_EQ(slot, i);
        EXPECT_STREQ(GetBuiltinInstanceMatrixName(i), names[i]);
    }
    // Unlike channel names, matrix names are matched with their case. The slot pointer may be
    // null.
    EXPECT_FALSE(FindBuiltinInstanceMatrixParam("_object2world", nullptr));
    EXPECT_FALSE(FindBuiltinInstanceMatrixParam(nullptr, nullptr));

    BuiltinInstanceMatrixBindings bindings;
    for (const auto& e : bindings.entries)
    {
        EXPECT_EQ(e.location, -1);
        EXPECT_EQ(e.rows, 0);
        EXPECT_EQ(e.columns, 0);
        EXPECT_EQ(e.constantBufferKey, 0);
    }
    EXPECT_TRUE(bindings.Set("_Object2World", 4, 4, 4, 0));
    EXPECT_EQ(bindings.entries[2].location, 4);
    EXPECT_EQ(bindings.entries[2].rows, 4);
    EXPECT_EQ(bindings.entries[2].columns, 4);
    EXPECT_FALSE(bindings.Set("zelva_MatrixV", 7, 4, 4, 0));
    // The refused Set must leave the entries alone, so slot 2 is still the one that differs from
    // -1.
    for (int i = 0; i < kBuiltinInstanceMatrixCount; ++i)
        EXPECT_EQ(bindings.entries[i].location, i == 2 ? 4 : -1);
    bindings.Clear();
    EXPECT_EQ(bindings.entries[2].location, -1);
}

TEST(BuiltinShaderParamValues, NewDeviceHoldsTheDefaults)
{
    std::unique_ptr<GfxDevice> device(CreateNullGfxDevice());
    const BuiltinShaderParamValues& values = device->GetBuiltinParamValues();
    for (int slot = 0; slot < kBuiltinVectorParamCount; ++slot)
    {
        const Vector4f& v = values.GetVectorParam(slot);
        const float x = slot >= 8 && slot < 16 ? 1.0f : 0.0f; // the eight light positions
        EXPECT_EQ(v.x, x) << slot;
        EXPECT_EQ(v.y, 0.0f);
        EXPECT_EQ(v.z, 0.0f);
        EXPECT_EQ(v.w, 0.0f);
    }
    // An unset matrix slot holds zeros, not the identity.
    for (int slot = 0; slot < kBuiltinMatrixParamCount; ++slot)
        for (float f : values.GetMatrixParam(slot).m_Data)
            EXPECT_EQ(f, 0.0f);
    const BuiltinTexEnv& env = values.GetTexEnvParam(23);
    EXPECT_EQ(env.words[1], 5);
    EXPECT_EQ(env.words[2], 0);
    EXPECT_EQ(env.words[5], -1);
    EXPECT_EQ(env.words[12], -1);
}
