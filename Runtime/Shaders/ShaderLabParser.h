#pragma once
// The ShaderLab parse tree and the parser that builds it from source text: a recursive
// descent over the scanner's tokens. A stack of render states carries state commands from
// an enclosing Category or SubShader into the passes inside it. Syntax and scanner errors
// fail the parse ("Parse error: " entries at their lines); semantic errors are recorded
// and make ParseShader give no runtime shader although a tree exists.

#include "Runtime/GfxDevice/ChannelAssigns.h"
#include "Runtime/Shaders/ShaderKeywords.h"

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class ShaderErrors;

namespace ShaderLab
{
class ParsedShader;

// A literal (property -1) or a property name id.
struct ParserValue
{
    float value = 0.0f;
    int32_t propertyId = -1;
    static ParserValue Literal(float value) { return ParserValue{value, -1}; }
};

struct ParserColor
{
    std::string name;
    ParserValue r, g, b, a = ParserValue::Literal(1.0f);
    int32_t propertyId = -1;
};

struct ParserStencilFace
{
    ParserValue passOp, failOp, depthFailOp;
    ParserValue comparison = ParserValue::Literal(8.0f);
};

struct ParserRenderState
{
    std::string name;
    ParserValue depthTest = ParserValue::Literal(4.0f);
    ParserValue depthWrite = ParserValue::Literal(1.0f);
    int alphaTestFunction = 0;
    ParserValue alphaTestReference;
    ParserValue shininess;
    ParserValue cull = ParserValue::Literal(2.0f);
    ParserValue offsetFactor, offsetUnits;
    bool lighting = false;
    ParserValue alphaToMask;
    ParserValue srcBlend = ParserValue::Literal(1.0f), dstBlend;
    ParserValue srcBlendAlpha = ParserValue::Literal(1.0f), dstBlendAlpha;
    ParserValue blendOp, blendOpAlpha;
    ParserValue colorMask = ParserValue::Literal(15.0f);
    ParserColor constantColor;
    ParserColor diffuse, ambient, specular, emission;
    bool separateSpecular = false;
    ParserStencilFace stencilBoth, stencilFront, stencilBack;
    ParserValue stencilReadMask = ParserValue::Literal(255.0f);
    ParserValue stencilWriteMask = ParserValue::Literal(255.0f);
    ParserValue stencilRef;
    ParserValue fogStart, fogEnd, fogDensity;
    ParserColor fogColor;
    int fogMode = -1;
    int gpuProgramID = -1;
    int colorMaterialMode = 0;
    ChannelAssigns channels;
    std::map<int, int> tags;
    int lod = 0;

    ParserRenderState();
};

struct ParserProperty
{
    enum Type
    {
        kColor = 0,
        kVector,
        kFloat,
        kRange,
        kTexture
    };
    std::string name;
    std::string description;
    std::vector<std::string> attributes;
    int type = kFloat;
    int flags = 0; // 1 HideInInspector, 2 PerRendererData, 4 NoScaleOffset, 8 Normal, 16 HDR, 32 Gamma
    float defaultValue[4] = {};
    std::string defaultTextureName;
    int textureDimension = 5;
};

struct ParserTextureStage
{
    int32_t textureNameId = -1;
    uint32_t colorCombiner = 0x01010000u; // scale 1, source 1, operator 0, source 0
    uint32_t alphaCombiner = 0x01050004u; // scale 1, source 5, operator 0, source 4
    ParserColor constantColor;
    bool hasConstantColor = false;
    bool usesLightmapMatrix = false;
};

struct ParserValueParam
{
    std::string name;
    int type = 0; // 0 float, 1 int, 2 bool, 3 half, 4 short
    int index = 0;
    int count = 1; // columns, or rows of a matrix
};

struct ParserTextureParam
{
    std::string name;
    int index = 0;
    int samplerIndex = 0;
    int dimension = 2;
};

struct ParserConstantBuffer
{
    std::string name;
    int size = 0;
    std::vector<ParserValueParam> values;
    std::vector<ParserValueParam> matrices;
};

struct ParserSubProgram
{
    std::string text;
    ChannelAssigns channels;
    ShaderKeywordSet keywords;
    std::vector<ParserValueParam> values;
    std::vector<ParserValueParam> matrices;
    std::vector<ParserTextureParam> textures;
    std::vector<std::pair<std::string, int>> buffers;
    std::vector<ParserConstantBuffer> constantBuffers;
    std::vector<std::pair<std::string, int>> constantBufferBindings;
};

struct ParserProgram
{
    std::vector<std::unique_ptr<ParserSubProgram>> subPrograms;
};

struct ParserPass
{
    enum Kind
    {
        kNormal = 0,
        kUsePass = 1,
        kGrabPass = 2
    };
    int kind = kNormal;
    ParserRenderState state;
    std::vector<ParserTextureStage> textureStages;
    std::unique_ptr<ParserProgram> programs[6];
    std::string usePass;
    std::string grabName;
    std::string grabTextureName;
    std::map<int, int> grabTags;
};

struct ParserSubShader
{
    std::vector<std::unique_ptr<ParserPass>> passes;
    std::map<int, int> tags;
    int lod = 0;
};

struct ParserShader
{
    std::vector<ParserProperty> properties;
    std::vector<std::unique_ptr<ParserSubShader>> subShaders;
    std::string name;
    std::string customEditor;
    std::string fallback;
    std::vector<std::pair<std::string, std::string>> dependencies;
    bool fallbackOff = false;
};

// True when a sub-program with this platform text is skipped for the renderer (no text
// never skips).
bool IsSubProgramForRenderer(int rendererType, const char* platformText);
// The platform names of GPU programs the running OpenGL core/ES context takes.
std::vector<std::string> GetGLPlatformNames();
// The running Direct3D 11 device's feature-level value (0 without such a device).
int GetD3D11FeatureLevel();

// The tree of the text for the renderer, or null after a syntax or scanner error (a
// leading UTF-8 byte-order mark is skipped when the text is longer than 2 bytes).
std::unique_ptr<ParserShader> ParseShaderText(const char* text, size_t length, int rendererType,
                                              ShaderErrors& errors);

// Clears the errors the list does not keep, parses and, when the tree exists and no error
// was recorded, converts it for the running device (null otherwise). The tree is handed to
// the caller. `persistentShader`: the shader was loaded from a file (not made from a script's
// source text), which decides the message of a shader left without sub-shaders.
ParsedShader* ParseShader(const char* text, size_t length, std::unique_ptr<ParserShader>& parseTree,
                          ShaderErrors& errors, int rendererType, bool persistentShader = true);
} // namespace ShaderLab
