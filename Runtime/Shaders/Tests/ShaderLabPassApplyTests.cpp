// Applying a pass on a call-recording device: variant retries after device failures, the
// error shader's stand-in programs and the failure queues, state keys and the stencil
// switch.

#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/ShaderLabObjects.h"
#include "Runtime/Shaders/ShaderLabPassApply.h"
#include "Runtime/Shaders/Tests/ShaderLabTestDevice.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// A program of the slot with one variant per (text, keyword) pair; a null keyword is the
// empty set.
ShaderLab::Program* MakeApplyProgram(int slot,
                                     const std::vector<std::pair<std::string, const char*>>& variants)
{
    // The count and slot go to the constructor, and the variants are then added in the order
    // given, so index i in the program is entry i of the list.
    ShaderLab::Program* program = new ShaderLab::Program(int(variants.size()), slot);
    for (const auto& variant : variants)
    {
        ShaderLab::SubProgram* subProgram = new ShaderLab::SubProgram(variant.first, nullptr);
        ShaderKeywordSet keywords;
        if (variant.second)
            keywords.Enable(FindOrCreateShaderKeyword(variant.second));
        subProgram->SetKeywords(keywords);
        // The program takes the variant over and destroys it when its own last reference goes,
        // which is why nothing here deletes it.
        program->AddSubProgram(subProgram);
    }
    return program;
}

// Builds a normal pass whose vertex program has the given variants and whose fragment program has
// a single variant without keywords. Failures set up by a test therefore concern the vertex stage
// alone. The caller owns the returned reference.
ShaderLab::Pass* MakeApplyPass(const std::vector<std::pair<std::string, const char*>>& vertexVariants)
{
    ShaderLab::Pass* pass = new ShaderLab::Pass(ShaderLab::Pass::kPassNormal);
    ShaderLab::Program* vertex = MakeApplyProgram(ShaderLab::kProgramSlotVertex, vertexVariants);
    ShaderLab::Program* fragment = MakeApplyProgram(ShaderLab::kProgramSlotFragment, {{"fragment", nullptr}});
    pass->SetProgram(ShaderLab::kProgramSlotVertex, vertex);
    pass->SetProgram(ShaderLab::kProgramSlotFragment, fragment);
    // The pass holds its own references by now. Dropping the two local ones leaves it the sole
    // owner, so releasing the pass also ends its programs.
    vertex->Release();
    fragment->Release();
    return pass;
}

// The provider passed to SetErrorShaderProvider is a lambda without captures, so it can reach a
// test's local shader only through this global.
ShaderLab::ParsedShader* g_ApplyErrorShader = nullptr;
} // namespace

// The request for APPLY_A picks "vertex-a" first, the device fails it, and the same ApplyPass call
// goes on to the plain variant. The caller sees a normal result.
TEST(ShaderLabPassApplyTest, FailedVariantIsRetriedWithoutItsKeywords)
{
    shaderlabtest::ShaderLabRecordingDevice device;
    device.failingTexts.insert("vertex-a");
    ShaderLab::Pass* pass = MakeApplyPass({{"vertex", nullptr}, {"vertex-a", "APPLY_A"}});
    ShaderKeywordSet requested;
    requested.Enable(FindOrCreateShaderKeyword("APPLY_A"));
    int owner = 0;
    const ChannelAssigns* channels = ShaderLab::ApplyPass(*pass, 0, nullptr, nullptr, requested, &owner);
    EXPECT_NE(channels, nullptr);
    // One bind means the failed attempt was not bound before the retry. The inner index is the
    // shader stage: 1 is vertex and 2 is fragment.
    ASSERT_EQ(device.boundPrograms.size(), 1u);
    EXPECT_EQ(device.boundPrograms[0][1], "vertex") << "the plain variant stands in for the failed one";
    EXPECT_EQ(device.boundPrograms[0][2], "fragment");
    EXPECT_EQ(pass->GetProgram(1)->GetSubProgramCount(), 1u) << "the failed variant is removed";
    // A pass that still found a working variant is queued neither for pass removal nor for
    // replacement.
    EXPECT_EQ(ShaderLab::TakeShadersQueuedForPassRemoval(), std::vector<const void*>{});
    EXPECT_TRUE(ShaderLab::TakeShadersQueuedForReplacement().empty());
    pass->Release();
}

TEST(ShaderLabPassApplyTest, TenFailuresFallBackToTheErrorShaderAndQueueThePassRemoval)
{
    shaderlabtest::ShaderLabRecordingDevice device;
    std::vector<std::pair<std::string, const char*>> variants;
    // Twelve names are more than the ten tries expected below, so the retries end because of their
    // limit and not because the variants run out.
    static const char* const keywordNames[] = {"FAIL_0", "FAIL_1", "FAIL_2", "FAIL_3", "FAIL_4",  "FAIL_5",
                                               "FAIL_6", "FAIL_7", "FAIL_8", "FAIL_9", "FAIL_10", "FAIL_11"};
    for (const char* name : keywordNames)
    {
        variants.emplace_back(std::string("bad-") + name, name);
        device.failingTexts.insert(std::string("bad-") + name);
    }
    ShaderLab::Pass* pass = MakeApplyPass(variants);

    ShaderLab::ParsedShader errorShader;
    ShaderLab::SubShader* errorSub = new ShaderLab::SubShader();
    errorSub->AddPass(MakeApplyPass({{"error-vertex", nullptr}}));
    errorShader.AddSubShader(errorSub);
    g_ApplyErrorShader = &errorShader;
    ShaderLab::SetErrorShaderProvider([] { return g_ApplyErrorShader; });

    int owner = 0;
    // With an empty request each of these variants has one keyword too many, so they all score the
    // same and none is preferred for its keywords.
    ShaderLab::ApplyPass(*pass, 0, nullptr, nullptr, ShaderKeywordSet(), &owner);
    ASSERT_EQ(device.boundPrograms.size(), 1u);
    // Only the vertex stage, which ran out of tries, takes its program from the error shader. The
    // fragment stage keeps the pass's own.
    EXPECT_EQ(device.boundPrograms[0][1], "error-vertex");
    EXPECT_EQ(device.boundPrograms[0][2], "fragment");
    int tried = 0;
    // The device also made "fragment" and "error-vertex", so only texts that start with "bad-"
    // count. Each comparison adds 1 or 0 to the sum.
    for (const std::string& text : device.createdTexts)
        tried += text.rfind("bad-", 0) == 0;
    EXPECT_EQ(tried, 10) << "ten variants were tried on the device";
    // The queue identifies the shader by the owner pointer handed to ApplyPass. The test compares
    // just the address, so the address of a plain int will do.
    EXPECT_EQ(ShaderLab::TakeShadersQueuedForPassRemoval(), std::vector<const void*>{&owner});
    EXPECT_TRUE(ShaderLab::TakeShadersQueuedForReplacement().empty());

    // Without a vertex program the pass is replaced, not repaired.
    ShaderLab::Pass* fragmentOnly = new ShaderLab::Pass(ShaderLab::Pass::kPassNormal);
    EXPECT_EQ(ShaderLab::ApplyPass(*fragmentOnly, 0, nullptr, nullptr, ShaderKeywordSet(), &owner), nullptr);
    fragmentOnly->Release();
    // The provider and the global outlive this test but errorShader is a local. Left in place,
    // they would hand a dangling pointer to a later test that needs the error shader.
    ShaderLab::SetErrorShaderProvider(nullptr);
    g_ApplyErrorShader = nullptr;
    pass->Release();
}

TEST(ShaderLabPassApplyTest, StencilSwitchAndStateKeys)
{
    shaderlabtest::ShaderLabRecordingDevice device;
    // The name table is shared by the whole process. The test takes it down at the end only if it
    // was not up before, so IDs already held elsewhere stay valid.
    const bool ownsNames = !IsPropertyNameTableInitialized();
    InitializePropertyNameTable(nullptr);
    const int refName = PropertyNameToID("_ApplyRef");
    const int blendName = PropertyNameToID("_ApplyBlend");
    ShaderLab::Pass* pass = MakeApplyPass({{"vertex", nullptr}});
    pass->GetState().state.stencilRef = ShaderLab::StateValuePair::Property(refName);
    pass->GetState().state.srcBlend = ShaderLab::StateValuePair::Property(blendName);
    // Entry 0 is made here without a sheet, and it must exist before the applies below, which pass
    // 0 as the state key.
    pass->GetState().CreateStateEntry(0, nullptr, nullptr);
    ShaderLab::PropertySheet sheet;
    sheet.SetFloat(refName, 300.0f); // clamped to 255
    sheet.SetFloat(blendName, 5.0f);
    int owner = 0;

    ShaderLab::ApplyPass(*pass, 0, &sheet, nullptr, ShaderKeywordSet(), &owner);
    ASSERT_EQ(device.stencilRefs.size(), 1u);
    EXPECT_EQ(device.stencilRefs[0], 255);
    // This compares pointers: the device must receive the very stencil object that entry 0 holds,
    // not an equal copy.
    EXPECT_EQ(device.stencilStatesSet[0], pass->GetState().GetEntries()[0].stencil);

    ShaderLab::SetPassStencilSwitch(false);
    // 7.9 reaches the device as 7 below, so the reference value is truncated, not rounded.
    sheet.SetFloat(refName, 7.9f);
    ShaderLab::ApplyPass(*pass, 0, &sheet, nullptr, ShaderKeywordSet(), &owner);
    // The switch is global, so it is turned on again right after the one apply that needs it off.
    ShaderLab::SetPassStencilSwitch(true);
    EXPECT_EQ(device.stencilRefs.size(), 1u) << "with the switch off no stencil state is set";
    EXPECT_EQ(device.stencilRefsOnly, std::vector<int>{7});

    // A declared property uses the given key (the first entry here); an undeclared one
    // hashes the current values and makes an entry for them.
    EXPECT_EQ(device.blendStatesSet.back()->sourceState.srcBlend, 0) << "entry 0 was made without the sheet";
    std::vector<int32_t> shaderList;
    // Collecting against a null property list leaves _ApplyRef and _ApplyBlend undeclared, which
    // changes how the next apply finds its state entry.
    pass->CollectStateProperties(nullptr, shaderList);
    EXPECT_TRUE(pass->HasUndeclaredStateProperties());
    // The key is still 0, but it is no longer used as it stands. The sheet's blend value of 5
    // leads to a second entry, and entry 0 remains.
    ShaderLab::ApplyPass(*pass, 0, &sheet, nullptr, ShaderKeywordSet(), &owner);
    EXPECT_EQ(pass->GetState().GetEntries().size(), 2u);
    EXPECT_EQ(device.blendStatesSet.back()->sourceState.srcBlend, 5);
    pass->Release();
    if (ownsNames)
        CleanupPropertyNameTable(nullptr);
}

TEST(ShaderLabPassApplyTest, ParameterHashFollowsKeywordsValuesAndThePass)
{
    shaderlabtest::ShaderLabRecordingDevice device;
    const bool ownsNames = !IsPropertyNameTableInitialized();
    InitializePropertyNameTable(nullptr);
    const int colorName = PropertyNameToID("_HashColor");
    ShaderLab::Pass* first = MakeApplyPass({{"vertex", nullptr}});
    ShaderLab::Pass* second = MakeApplyPass({{"vertex", nullptr}});
    // Two passes built in the same way still get different serials.
    EXPECT_NE(first->GetSerial(), second->GetSerial());
    // The vertex variant reads _HashColor.
    first->GetProgram(1)->GetSubProgram(0)->GetParams().AddValueParam(0, 0, 4, colorName);

    ShaderLab::PropertySheet red, blue;
    red.SetVector(colorName, Vector4f(1, 0, 0, 1));
    blue.SetVector(colorName, Vector4f(0, 0, 1, 1));
    ShaderKeywordSet none, withA;
    withA.Enable(FindOrCreateShaderKeyword("HASH_A"));
    // The later hashes are compared with this one, each with a single argument changed. The
    // repeated call first shows that equal input gives an equal hash.
    const int base = ShaderLab::ComputePassParameterHash(*first, none, &red, nullptr);
    EXPECT_EQ(ShaderLab::ComputePassParameterHash(*first, none, &red, nullptr), base);
    EXPECT_NE(ShaderLab::ComputePassParameterHash(*first, none, &blue, nullptr), base);
    // The vertex program has just one variant, so both requests would end at the same program. The
    // hash differs all the same, because the requested keywords themselves take part in it.
    EXPECT_NE(ShaderLab::ComputePassParameterHash(*first, withA, &red, nullptr), base);
    EXPECT_NE(ShaderLab::ComputePassParameterHash(*second, none, &red, nullptr), base);
    first->Release();
    second->Release();
    if (ownsNames)
        CleanupPropertyNameTable(nullptr);
}
