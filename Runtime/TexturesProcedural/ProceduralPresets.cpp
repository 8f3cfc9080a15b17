// Presets: the XML text that records a procedural material's input values, written in one
// fixed layout and read back by a line scanner that only understands that layout.

#include "Runtime/Foundation/Math/MathUtility.h"
#include "Runtime/Foundation/Strings/StringUtility.h"
#include "Runtime/TexturesProcedural/ProceduralMaterial.h"

#include <cstdlib>

namespace
{
// Writes a material's input values as text, one presetinput line per input, and applies such text
// again. GetPreset fills each line's value with ValueText; SetPreset walks the lines with
// ReadPresetLine, picks attributes out with ParsePresetAttribute and hands accepted values to
// SetProceduralVector. Writer and reader share no layout constants, so a change of layout has to
// be made in both.
std::string ValueText(const SubstanceInput& input)
{
    const int count = InputComponentCount(input.internalType);
    if (count <= 0)
        return std::string();
    std::string text;
    for (int c = 0; c < count; ++c)
    {
        if (c != 0)
            text += ",";
        if (IsIntegerInputType(input.internalType))
            text += Format("%d", SaturatedFloatToInt(input.value.scalar[c]));
        else
            text += Format("%f", double(input.value.scalar[c]));
    }
    return text;
}
} // namespace

// Returns the text up to the next newline and moves position past it. A blank line and the end of
// the text both give an empty string, so the caller tells them apart by position.
std::string ReadPresetLine(const std::string& text, size_t& position)
{
    if (position >= text.size())
        return std::string();
    const size_t end = text.find('\n', position);
    std::string line = text.substr(position, end == std::string::npos ? std::string::npos : end - position);
    position = end == std::string::npos ? text.size() : end + 1;
    return line;
}

// Splits the quoted value after the first match of attribute at its commas and returns the number
// of pieces: "1,,2" gives 3 with an empty middle one, "1," gives 1. An absent, unquoted or empty
// value gives 0.
int ParsePresetAttribute(std::vector<std::string>& values, const std::string& attribute,
                         const std::string& line)
{
    values.clear();
    const size_t at = line.find(attribute);
    if (at == std::string::npos)
        return 0;
    const std::string rest = line.substr(at + attribute.size());
    if (rest.size() <= 2 || rest[0] != '=' || rest[1] != '"')
        return 0;
    std::string current;
    for (size_t i = 2; i < rest.size() && rest[i] != '"'; ++i)
    {
        if (rest[i] == ',')
        {
            values.push_back(current);
            current.clear();
        }
        else
            current += rest[i];
    }
    if (!current.empty())
        values.push_back(current);
    return int(values.size());
}

std::string ProceduralMaterial::GetPreset() const
{
    std::string text = "<sbspresets formatversion=\"1.0\" count=\"1\">\n";
    text += " <sbspreset pkgurl=\"\" description=\"\" label=\"\">\n";
    for (const SubstanceInput& input : m_Data.inputs)
    {
        text += " <presetinput identifier=\"";
        text += input.name;
        text += "\" uid=\"";
        text += Format("%d", int(input.internalIdentifier));
        text += "\" type=\"";
        text += Format("%d", input.internalType);
        text += "\" value=\"";
        text += ValueText(input);
        text += "\"/>\n";
    }
    text += " </sbspreset>\n";
    text += "</sbspresets>\n";
    return text;
}

bool ProceduralMaterial::SetPreset(const std::string& text)
{
    size_t position = 0;
    std::string line = ReadPresetLine(text, position);
    if (line.find("formatversion=\"1.0\"") == std::string::npos)
        return false;
    std::vector<std::string> values;
    while (true)
    {
        // Text that ends without a closing tag also finishes here: the values applied so far stay,
        // and one rebuild covers them all.
        if (position >= text.size() || line.find("/sbspreset") != std::string::npos)
        {
            RebuildTextures();
            return true;
        }
        line = ReadPresetLine(text, position);
        if (line.find("presetinput") == std::string::npos)
            continue;
        if (ParsePresetAttribute(values, "identifier", line) != 1)
            continue;
        const std::string name = values[0];
        SubstanceInput* input = FindInput(name);
        // These two inputs keep their current values even though GetPreset writes them out.
        if (input == nullptr || name == "$normalformat" || name == "$outputsize")
            continue;
        if (ParsePresetAttribute(values, "type", line) != 1)
            continue;
        const int type = std::atoi(values[0].c_str());
        // An input whose internal type differs from the recorded one keeps its value.
        if (type != input->internalType || type == 5)
            continue;
        const int count = InputComponentCount(type);
        // A value with too few or too many components is skipped whole, never applied in part.
        if (count <= 0 || ParsePresetAttribute(values, "value", line) != count)
            continue;
        float components[4] = {0.0f, 0.0f, 0.0f, 0.0f};
        for (int c = 0; c < count; ++c)
            components[c] = float(std::atof(values[size_t(c)].c_str()));
        SetProceduralVector(name, components);
    }
}
