// Visibility expressions of inputs and presets of input values.

#include "Runtime/TexturesProcedural/Tests/ProceduralTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

using proctest::CountLines;
using proctest::ProceduralTest;

namespace
{
// Fills only the first two scalars and leaves the rest as SubstanceInput sets them. In the cases
// below, type 0 evaluates as a boolean and type 1 as a float, while internalType 1 gives an input
// a y component that internalType 0 lacks.
SubstanceInput Input(const char* name, int type, int internalType, float x, float y = 0.0f)
{
    SubstanceInput input;
    input.name = name;
    input.type = type;
    input.internalType = internalType;
    input.value.scalar[0] = x;
    input.value.scalar[1] = y;
    return input;
}
} // namespace

// Each expression is stored on input A itself and evaluated through the material, so a case that
// names input.A reads the very input whose visibility is being asked for, with its value 1.
TEST_F(ProceduralTest, VisibleIfExpressionsEvaluateAgainstTheInputs)
{
    ProceduralMaterial* material = MakeMaterial(kSubstanceDoNothing, 0, nullptr, 1, false);
    std::vector<SubstanceInput>& inputs = material->GetData().inputs;
    inputs.clear();
    inputs.push_back(Input("A", 1, 0, 1.0f));
    inputs.push_back(Input("B", 1, 0, 0.25f));
    inputs.push_back(Input("V", 1, 1, 0.25f, 0.75f));
    inputs.push_back(Input("Flag", 0, 0, 0.0f));
    struct Case
    {
        const char* expression;
        bool visible;
        const char* message; // a line the evaluation logs, or null for none
        int count;
    };
    // Some traces: in "2 - -1 == 3" the second minus follows an operator and so negates, giving 3
    // == 3. The unknown input in "input.Missing == 3" counts as true, that is 1, and 1 == 3 hides
    // A. "1 / 0" is a float division that gives infinity, which is above 1000. "(1 > 0" and "(0 >
    // 1" show that an unclosed parenthesis is reported but the comparison still decides. "1 > 0 @"
    // logs two spaces before the sign because the message quotes the unread text with its leading
    // blank.
    const Case cases[] = {
        {"input[\"A\"] == 1", true, nullptr, 0},
        {"input.A == 2", false, nullptr, 0},
        {"input.V.y > 0.5 && input.A != 0", true, nullptr, 0},
        {"input.Missing == 3", false, nullptr, 0},
        {"-1 < 0", true, nullptr, 0},
        {"2 - -1 == 3", true, nullptr, 0},
        {"2 * (1 + 2) == 6 || false", true, nullptr, 0},
        {"!input.Flag", true, nullptr, 0},
        {"1 / 0 > 1000", true, nullptr, 0},
        {"   ", true, nullptr, 0},
        {"input.B.y > 0", true,
         "ProceduralInput VisibleIf evaluator error: component y does not exist for input B.", 1},
        {"(1 > 0", true,
         "ProceduralInput VisibleIf evaluator error: unrecognized operand during RPN evaluation.", 2},
        {"1 > 0)", true, "ProceduralInput VisibleIf evaluator error: mismatched parentheses.", 1},
        {"(0 > 1", false, "unrecognized operand during RPN evaluation.", 2},
        {"1 2", true, "too many operands left in the stack at the end of RPN evaluation.", 1},
        {"1 >", true, "not enough operands during RPN evaluation.", 1},
        {"1 > 0 @", true, "unrecognized token at the end of the visibleIf expression:  @", 1},
    };
    for (const Case& c : cases)
    {
        // Without this, lines logged by earlier cases would add to the count of this one.
        logcapture::Lines().clear();
        inputs[0].visibleIf = c.expression;
        EXPECT_EQ(material->IsProceduralPropertyVisible("A"), c.visible) << c.expression;
        // A null message demands an empty log. The front line is streamed only if that check
        // fails, so it is not read from an empty list.
        if (c.message != nullptr)
            EXPECT_EQ(CountLines(c.message), c.count) << c.expression;
        else
            EXPECT_TRUE(logcapture::Lines().empty()) << c.expression << ": " << logcapture::Lines().front();
    }
    // An empty expression and an unknown input name both mean visible, and neither reaches the
    // parser.
    inputs[0].visibleIf.clear();
    EXPECT_TRUE(material->IsProceduralPropertyVisible("A"));
    EXPECT_TRUE(material->IsProceduralPropertyVisible("NoSuchInput"));
}

// Builds a preset text from five inputs, edits that text and applies it, then checks which values
// were taken over and how many builds were requested.
TEST_F(ProceduralTest, PresetsWriteTheValuesAndApplyThemBack)
{
    ProceduralMaterial* material = MakeMaterial(kSubstanceGenerate, 0, nullptr, 1, false);
    std::vector<SubstanceInput>& inputs = material->GetData().inputs;
    inputs.clear();
    inputs.push_back(Input("Roughness", 1, 0, 0.5f));
    // Written as the uid attribute; the other inputs here are written with uid 0.
    inputs.back().internalIdentifier = 7;
    inputs.push_back(Input("Seed", 1, 4, 3.0f));
    inputs.push_back(Input("Offset", 1, 1, 1.0f, 2.0f));
    inputs.push_back(Input("$outputsize", 1, 8, 9.0f, 9.0f));
    inputs.push_back(Input("$randomseed", 1, 4, 1.0f));
    const std::string preset = material->GetPreset();
    // The 49 characters end five characters into the nested tag, so the attributes that follow it
    // are left unchecked.
    EXPECT_EQ(preset.substr(0, 49), "<sbspresets formatversion=\"1.0\" count=\"1\">\n <sbsp");
    EXPECT_NE(
        preset.find(" <presetinput identifier=\"Roughness\" uid=\"7\" type=\"0\" value=\"0.500000\"/>\n"),
        std::string::npos)
        << preset;
    // Internal type 4 is written as a whole number, while types 0 and 1 get six decimals, with a
    // comma between components.
    EXPECT_NE(preset.find("identifier=\"Seed\" uid=\"0\" type=\"4\" value=\"3\"/>"), std::string::npos);
    EXPECT_NE(preset.find("value=\"1.000000,2.000000\""), std::string::npos);
    // The two closing lines take 14 characters each with their line breaks, hence 28.
    EXPECT_EQ(preset.substr(preset.size() - 28), " </sbspreset>\n</sbspresets>\n");

    std::string changed = preset;
    // Changes the first match only. A failed ASSERT_NE leaves just this lambda, so the test would
    // go on with the text unchanged.
    auto replace = [&](const std::string& from, const std::string& to)
    {
        const size_t at = changed.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        changed.replace(at, from.size(), to);
    };
    replace("value=\"0.500000\"", "value=\"0.750000\"");
    replace("value=\"3\"", "value=\"3,4\""); // wrong count: this line is skipped
    // This edit is well formed, yet the value must stay 9: the output size is not taken from a
    // preset.
    replace("value=\"9,9\"", "value=\"5,5\"");
    replace("\"$randomseed\" uid=\"0\" type=\"4\" value=\"1\"",
            "\"$randomseed\" uid=\"0\" type=\"4\" value=\"6\"");
    // Read before SetPreset so that the check below can tell that two accepted values, Roughness
    // and $randomseed, lead to one build request and not two.
    const int pending = material->GetPendingBuildCount();
    EXPECT_TRUE(material->SetPreset(changed));
    EXPECT_EQ(material->GetProceduralFloat("Roughness"), 0.75f);
    // Seed holds one value and the edited line offers two, so it keeps 3 while SetPreset as a
    // whole still returns true.
    EXPECT_EQ(material->GetProceduralFloat("Seed"), 3.0f);
    EXPECT_EQ(material->GetProceduralFloat("$outputsize"), 9.0f) << "never set from a preset";
    EXPECT_EQ(material->GetProceduralFloat("$randomseed"), 6.0f);
    EXPECT_EQ(material->GetPendingBuildCount(), pending + 1) << "a rebuild was asked for";

    std::string unversioned = preset;
    // 19 is the length of the replaced attribute: 13 letters, the equals sign and five characters
    // for the quoted version.
    unversioned.replace(unversioned.find("formatversion=\"1.0\""), 19, "formatversion=\"2.0\"");
    // Another format version and an empty text are both refused by the return value alone, with no
    // build and no log line.
    EXPECT_FALSE(material->SetPreset(unversioned));
    EXPECT_FALSE(material->SetPreset(""));
    EXPECT_EQ(material->GetPendingBuildCount(), pending + 1) << "nothing rebuilt";
    EXPECT_TRUE(logcapture::Lines().empty());

    // Writing and reading back keeps every value (floats to six decimals).
    EXPECT_TRUE(material->SetPreset(material->GetPreset()));
    EXPECT_EQ(material->GetProceduralFloat("Roughness"), 0.75f);
    EXPECT_EQ(material->GetGeneratedTexture("Fill_diffuse"), TextureOf(material));
    // The look-up of generated textures respects case, so a lower-case first letter finds nothing.
    EXPECT_EQ(material->GetGeneratedTexture("fill_diffuse"), nullptr);
}

TEST_F(ProceduralTest, StoredIntegerValuesOutsideTheIntegersWriteSaturatedPresetValues)
{
    // Stored values of integer and enumeration inputs that no integer holds (damaged data):
    // the preset, the enumeration look-up and the snapping convert them without undefined
    // conversions, NaN to 0 and values beyond either end to that end.
    ProceduralMaterial* stored = MakeMaterial(kSubstanceGenerate, 0, nullptr, 1, false);
    std::vector<SubstanceInput>& inputs = stored->GetData().inputs;
    inputs.clear();
    inputs.push_back(Input("NotANumber", 1, 4, std::nanf("")));
    // As a float this is far above 2147483647, and converting it directly to int would be
    // undefined in C++.
    inputs.push_back(Input("Huge", 1, 4, 1e20f));
    inputs.push_back(Input("Tiny", 1, 4, -1e20f));
    inputs.push_back(Input("Choice", 7, 4, std::nanf("")));
    // The value 0 stands second on purpose: a result of index 1 proves that the value was matched,
    // since a fallback would give index 0.
    inputs.back().enumValues = {{2, "two"}, {0, "zero"}};
    // Writing one material and reading it into another sends the values through serialization, as
    // for damaged data that comes from storage.
    ProceduralMaterial* loaded = Make<ProceduralMaterial>();
    proctest::ReadObject(*loaded, proctest::WriteObject(*stored));
    const std::string preset = loaded->GetPreset();
    EXPECT_NE(preset.find("identifier=\"NotANumber\" uid=\"0\" type=\"4\" value=\"0\"/>"), std::string::npos)
        << preset;
    EXPECT_NE(preset.find("identifier=\"Huge\" uid=\"0\" type=\"4\" value=\"2147483647\"/>"), std::string::npos)
        << preset;
    EXPECT_NE(preset.find("identifier=\"Tiny\" uid=\"0\" type=\"4\" value=\"-2147483648\"/>"), std::string::npos)
        << preset;
    EXPECT_EQ(loaded->GetProceduralEnum("Choice"), 1) << "NaN reads as 0, the second item";
    // Saturates to 2147483647, which equals neither 2 nor 0.
    float huge[4] = {1e20f, 0.0f, 0.0f, 0.0f};
    loaded->SetProceduralVector("Choice", huge);
    EXPECT_EQ(loaded->GetProceduralEnum("Choice"), 0) << "no item: snapped to the first";
}
