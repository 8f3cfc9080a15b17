#pragma once
// The scanner of ShaderLab source text: longest match over nine lexical states, where a
// state decides which keywords exist and some keywords switch the state. Keywords are
// matched without regard to case and win over an identifier only when they are the whole
// longest match. It also skips comments (block comments nest), counts lines and handles
// the "#LINE", "#WARNING" and "#ERROR" directives.

#include <cstddef>
#include <cstdint>
#include <string>

class ShaderErrors;

namespace ShaderLab
{
// Single characters are tokens of their own code (1 to 255); 0 ends the stream.
enum LexerToken
{
    kTokEnd = 0,
    kTokIdentifier = 256,
    kTokNumber,
    kTokString,
    kTokBracketName,
    // General keywords.
    kTokShader,
    kTokProperties,
    kTokSubShader,
    kTokCategory,
    kTokPass,
    kTokGrabPass,
    kTokUsePass,
    kTokFallback,
    kTokDependency,
    kTokCustomEditor,
    kTokTags,
    kTokName,
    kTokLOD,
    kTokRange,
    kTokBindChannels,
    kTokBind,
    kTokProgram,
    kTokSubProgram,
    kTokGpuProgramID,
    kTokTrue,  // "ON", "TRUE"
    kTokFalse, // "OFF", "FALSE"
    kTokZWrite,
    kTokZTest,
    kTokAlphaTest,
    kTokFog,
    kTokStencil,
    kTokColorMask,
    kTokColorMaterial,
    kTokAlphaToMask,
    kTokCull,
    kTokOffset,
    kTokSeparateSpecular,
    kTokLighting,
    kTokColor,
    kTokMaterial,
    kTokAmbient,
    kTokDiffuse,
    kTokSpecular,
    kTokEmission,
    kTokShininess,
    kTokBlend,
    kTokBlendOp,
    kTokCullMode,     // value 1 front, 2 back
    kTokBlendFactor,  // value 0..10
    kTokBlendOpValue, // value 0..35
    // Texture keywords.
    kTokSetTexture,
    kTokTexDimension, // value 2..5
    // Program keywords.
    kTokFloat, // "FLOAT", "INT"
    kTokVector,
    kTokMatrix,
    kTokMatrixHalf,
    kTokKeywords,
    kTokConstBuffer,
    kTokBindCB,
    kTokSetBuffer,
    kTokVectorInt,
    kTokScalarInt,
    kTokVectorBool,
    kTokScalarBool,
    kTokVectorHalf,
    kTokScalarHalf,
    kTokVectorShort,
    kTokScalarShort,
    // Texture stage words.
    kTokConstantColor,
    kTokCombine,
    kTokCombinerSource, // value 0..7
    kTokOne,
    kTokQuad,
    kTokDouble,
    kTokLerp,
    kTokDot3,
    kTokDot3RGBA,
    kTokLightmapMode,
    kTokTexGen,
    kTokTexGenMode, // value 0
    // Fog words.
    kTokMode,
    kTokDensity,
    kTokFogMode, // value -1..3
    // Stencil words.
    kTokRef,
    kTokReadMask,
    kTokWriteMask,
    kTokComp,
    kTokCompFront,
    kTokCompBack,
    kTokStencilPass,
    kTokFail,
    kTokZFail,
    kTokPassFront,
    kTokFailFront,
    kTokZFailFront,
    kTokPassBack,
    kTokFailBack,
    kTokZFailBack,
    kTokStencilOp,         // value 0..7
    kTokComparison,        // value 1..8
    kTokColorMaterialMode, // value 1 emission, 2 ambient and diffuse
    kTokChannel,           // value 0..27
    kTokMask,              // value: A 1, B 2, G 4, R 8
    kTokCount
};

enum LexerState
{
    kLexMain = 0,
    kLexTexStage,
    kLexFog,
    kLexColorMaterial,
    kLexStencil,
    kLexTexGen,
    kLexBindChannel,
    kLexCompare,
    kLexColorMask,
    kLexStateCount
};

struct LexerTokenValue
{
    int type = kTokEnd;
    int intValue = 0;
    float floatValue = 0.0f;
    std::string text; // identifiers, strings and bracketed names
    int line = 1;     // the line the token ends on
};

class ShaderLabLexer
{
public:
    // The text is copied; a zero byte ends it. Errors and "#WARNING"/"#ERROR" messages go
    // to `errors`.
    ShaderLabLexer(const char* text, size_t length, ShaderErrors& errors);

    // The next token; kTokEnd at the end or after an error that ends the stream.
    int Next(LexerTokenValue& token);
    int GetLine() const { return m_Line; }
    LexerState GetState() const { return m_State; }
    // "Parse error: <message>" as an error at the current line.
    void ReportError(const std::string& message);
    // True once a "#ERROR" directive or a lexing error was recorded.
    bool HadError() const { return m_HadError; }

private:
    char Peek(size_t ahead = 0) const;
    bool SkipLineBreak();
    bool SkipBlockComment();
    bool ReadLineDirective();
    bool ReadMessageDirective(bool isError);
    int MatchColorMaterial(LexerTokenValue& token);
    // Next's readers at the current position. NumberLength is the length of the number
    // starting here (0: none); the others take the token they match, the Read*Name and
    // ReadString ones answering false (nothing taken) when it does not close.
    size_t NumberLength() const;
    int ReadColorMask(LexerTokenValue& token, size_t length);
    int ReadNumber(LexerTokenValue& token, size_t length);
    bool ReadBracketName(LexerTokenValue& token);
    bool ReadString(LexerTokenValue& token);

    std::string m_Text;
    size_t m_Pos = 0;
    int m_Line = 1;
    LexerState m_State = kLexMain;
    ShaderErrors& m_Errors;
    bool m_Ended = false;
    bool m_HadError = false;
};
} // namespace ShaderLab
