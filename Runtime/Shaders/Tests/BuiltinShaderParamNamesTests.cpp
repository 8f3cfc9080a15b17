/*
 * Tests the look-up of built-in shader parameters: names to slots, slots back to names, aliases,
 * misses, and the life cycle of the tables behind them. The fixture builds the tables before each
 * of its tests and removes them afterwards, while the lifecycle tests do both themselves. The
 * tables are shared by the whole process, so each lifecycle test begins with a clean-up to reach a
 * known state.
 */
#include "Runtime/GfxDevice/BuiltinShaderParamNames.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
class BuiltinShaderParamNamesTest : public ::testing::Test
{
protected:
    void SetUp() override { InitializeBuiltinParamNames(); }
    void TearDown() override { CleanupBuiltinParamNames(); }
};

// Common signatures for the three categories, so that the test data can name the look-up to call.
typedef bool (*FindFunction)(const char*, int*);
typedef const char* (*NameFunction)(int);

struct Category
{
    const char* label;
    FindFunction find;
    NameFunction name;
    int count;
};

const Category kCategories[] = {
    {"vector", FindBuiltinVectorParam, GetBuiltinVectorParamName, kBuiltinVectorParamCount},
    {"matrix", FindBuiltinMatrixParam, GetBuiltinMatrixParamName, kBuiltinMatrixParamCount},
    {"texenv", FindBuiltinTexEnvParam, GetBuiltinTexEnvParamName, kBuiltinTexEnvParamCount},
};

// The round trip also shows that names are unique within a category: if two slots shared a name,
// at least one would come back with the wrong number.
TEST_F(BuiltinShaderParamNamesTest, EverySlotNameFindsItsOwnSlot)
{
    for (const Category& category : kCategories)
        for (int slot = 0; slot < category.count; ++slot)
        {
            // No slot is -1, so a look-up that reports success without writing the slot fails the
            // second check.
            int found = -1;
            EXPECT_TRUE(category.find(category.name(slot), &found)) << category.label << " " << slot;
            EXPECT_EQ(found, slot) << category.label << " " << category.name(slot);
        }
}

TEST_F(BuiltinShaderParamNamesTest, NamesAliasesAndMisses)
{
    struct Case
    {
        const char* name;
        FindFunction find;
        bool found;
        int slot;
    };
    // The numbered names step by one slot per index: zelva_World2Shadow3 is 5 + 3 = 8, and
    // glstate_light2_position is 8 + 2 = 10, slot 8 being zelva_LightPosition0.
    const Case cases[] = {
        {"zelva_LightColor0", FindBuiltinVectorParam, true, 0},
        {"glstate_light0_diffuse", FindBuiltinVectorParam, true, 0},
        {"glstate_light2_position", FindBuiltinVectorParam, true, 10},
        {"glstate_light3_attenuation", FindBuiltinVectorParam, true, 27},
        {"glstate_light1_spotDirection", FindBuiltinVectorParam, true, 17},
        {"zelva_SpecCube1_ProbePosition", FindBuiltinVectorParam, true, 115},
        {"zelva_LODFade", FindBuiltinVectorParam, true, 60},
        {"zelva_lodfade", FindBuiltinVectorParam, false, 0}, // case-sensitive
        {"_World2Shadow", FindBuiltinMatrixParam, true, 5},
        {"zelva_World2Shadow", FindBuiltinMatrixParam, true, 5},
        {"zelva_World2Shadow0", FindBuiltinMatrixParam, true, 5},
        {"zelva_World2Shadow3", FindBuiltinMatrixParam, true, 8},
        {"zelva_CameraInvProjection", FindBuiltinMatrixParam, true, 16},
        {"white", FindBuiltinTexEnvParam, true, 0},
        {"_PlanarReflectionTex2", FindBuiltinTexEnvParam, true, 23},
        {"white", FindBuiltinVectorParam, false, 0},         // another category's name
        {"zelva_MatrixV", FindBuiltinTexEnvParam, false, 0}, // another category's name
        {"", FindBuiltinVectorParam, false, 0},
        {"zelva_LightColor", FindBuiltinVectorParam, false, 0}, // a prefix only
        {"zelva_LightColor00", FindBuiltinVectorParam, false, 0},
        {"_MainTex", FindBuiltinTexEnvParam, false, 0},
    };
    for (const Case& c : cases)
    {
        // A value that no look-up should produce, so an untouched output can be told from a
        // written one.
        int slot = -7;
        EXPECT_EQ(c.find(c.name, &slot), c.found) << c.name;
        EXPECT_EQ(slot, c.found ? c.slot : -7) << c.name; // a miss leaves the slot alone
        // The output pointer is optional, and leaving it out must not change the result.
        EXPECT_EQ(c.find(c.name, nullptr), c.found) << c.name;
    }
    EXPECT_FALSE(FindBuiltinVectorParam(nullptr, nullptr));
}

// Several names can lead to one slot, but the slot gives back just one: slot 5 is also found as
// zelva_World2Shadow and zelva_World2Shadow0, yet reads back as _World2Shadow.
TEST_F(BuiltinShaderParamNamesTest, AliasSlotsReadBackTheirUnaliasedNames)
{
    EXPECT_STREQ(GetBuiltinVectorParamName(8), "zelva_LightPosition0");
    EXPECT_STREQ(GetBuiltinMatrixParamName(5), "_World2Shadow");
    EXPECT_STREQ(GetBuiltinTexEnvParamName(6), "greyscaleRamp");
}

TEST(BuiltinShaderParamNamesLifecycle, LookupsFailWhileTablesAreAbsent)
{
    // Tables may be left from an earlier test; if there are none, the clean-up has to cope with
    // that.
    CleanupBuiltinParamNames();
    EXPECT_FALSE(FindBuiltinVectorParam("zelva_LightColor0", nullptr));
    EXPECT_FALSE(FindBuiltinMatrixParam("_World2Shadow", nullptr));
    EXPECT_FALSE(FindBuiltinTexEnvParam("white", nullptr));
    InitializeBuiltinParamNames();
    InitializeBuiltinParamNames(); // a second build is harmless
    EXPECT_TRUE(FindBuiltinTexEnvParam("white", nullptr));
    CleanupBuiltinParamNames();
}

// A kept name finds what the look-up by text finds, aliases and misses included, before and
// after it has kept its slot, and nothing while the tables are absent.
TEST(BuiltinShaderParamNamesLifecycle, AKeptNameFindsWhatItsTextFinds)
{
    CleanupBuiltinParamNames();
    // Built while the tables are absent, so each name has to find its slot later, when it is used.
    const BuiltinParamName color(BuiltinParamName::kVector, "_LightColor0");
    const BuiltinParamName alias(BuiltinParamName::kVector, "glstate_light2_position");
    const BuiltinParamName matrix(BuiltinParamName::kMatrix, "zelva_World2Shadow3");
    const BuiltinParamName miss(BuiltinParamName::kVector, "_World2Shadow"); // a matrix's name
    const BuiltinParamName* const names[] = {&color, &alias, &matrix, &miss};
    int slot = -7;
    for (const BuiltinParamName* name : names)
        EXPECT_FALSE(name->Find(&slot)) << name->GetName() << " before the tables";
    EXPECT_EQ(slot, -7);
    // The second round uses the same name objects after the tables were removed and rebuilt, so a
    // slot kept in the first round must still give the right answer.
    for (int round = 0; round < 2; ++round)
    {
        InitializeBuiltinParamNames();
        // The first use may look the text up; the second one covers a slot already kept.
        for (int use = 0; use < 2; ++use)
            for (const BuiltinParamName* name : names)
            {
                int expected = -1;
                // Only the matrix entry goes to the matrix look-up. The miss carries a matrix's
                // name but is asked for as a vector, so both sides must fail and leave slot at -7.
                const bool known = name == &matrix ? FindBuiltinMatrixParam(name->GetName(), &expected)
                                                   : FindBuiltinVectorParam(name->GetName(), &expected);
                slot = -7;
                EXPECT_EQ(name->Find(&slot), known) << name->GetName();
                EXPECT_EQ(slot, known ? expected : -7) << name->GetName();
            }
        CleanupBuiltinParamNames();
        EXPECT_FALSE(color.Find(&slot)) << "a kept slot is not found while the tables are absent";
    }
    // The tables stay built when this test ends, so a test that needs them absent must clean up
    // first, as both lifecycle tests do.
    InitializeBuiltinParamNames();
}
} // namespace
