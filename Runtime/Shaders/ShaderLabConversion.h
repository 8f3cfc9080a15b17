#pragma once
// The steps of turning a ShaderLab parse tree into the runtime shader for the running
// device (ParseShader in ShaderLabParser.h runs them after a successful parse).

#include <string>

class ShaderErrors;
struct SortedIntVector;

namespace ShaderLab
{
class ParsedShader;
class Pass;
class Program;
class PropertySheet;
class SubProgram;
class SubShader;
struct ParserPass;
struct ParserProgram;
struct ParserShader;
struct ParserSubProgram;
struct ParserSubShader;

// The runtime shader, or null when no sub-shader is usable here (a warning says why unless
// the source turned its fallback off). `persistentShader`: the shader was loaded from a file.
ParsedShader* BuildParsedShader(const ParserShader& source, ShaderErrors& errors, bool persistentShader);
SubShader* ConvertSubShader(const ParserSubShader& source, ShaderErrors& errors);
// Null for a deferred pass on a device without deferred shading.
Pass* ConvertPass(const ParserPass& source);
Pass* ConvertGrabPass(const ParserPass& source);
// Appends the named passes of the other shader's first sub-shader; false when none.
bool ResolveUsePass(const std::string& text, SubShader& target, ShaderErrors& errors);
Program* ConvertProgram(const ParserProgram& source, int slot, int gpuProgramID,
                        SortedIntVector& propertyUsage);
SubProgram* ConvertSubProgram(const ParserSubProgram& source, SortedIntVector& propertyUsage);
void BuildDefaultProperties(const ParserShader& source, PropertySheet& sheet);
// True when the tag value's text equals the text without regard to case.
bool StrICmpTagValue(int valueId, const char* text);
} // namespace ShaderLab
