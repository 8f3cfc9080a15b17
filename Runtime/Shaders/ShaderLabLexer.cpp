/*
 * Cuts ShaderLab source into tokens, one per call of Next. Each lexer state has its own keyword
 * table, and a matched keyword can name the state for the text after it, so the same word may give
 * different tokens in different places. Next skips blanks and comments, handles # directives
 * itself, and then lets the longest match among colour mask, keyword, identifier and number win.
 * The tables are built once and shared by all lexers, while position, line and state belong to the
 * single lexer. Errors go to the ShaderErrors given to the constructor.
 */
#include "Runtime/Shaders/ShaderLabLexer.h"

#include "Runtime/Shaders/ShaderLabObjects.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace ShaderLab
{
namespace
{
// Not a state but a mark in nextState that the current one is kept. It differs from kLexMain,
// which actively leaves a special state.
constexpr int kLexStay = -1;

// One table entry. The word has to be in upper case, because the source text is upper-cased before
// the look-up and a lower-case entry could never match. Only the pointer is stored, so the
// characters must live as long as the tables.
struct LexerKeyword
{
    const char* word;
    int token;
    int value;
    int nextState;
};

// Words of the main state, also loaded into several special states. That is why words such as PASS
// and BLEND name kLexMain explicitly: they end a special state that was still open. The
// constant-colour blend factors share the values of the plain ones, CONSTANTCOLOR giving 1 like
// ONE and ONEMINUSCONSTANTCOLOR giving 0 like ZERO.
const LexerKeyword kGeneralKeywords[] = {
    {"SHADER", kTokShader, 0, kLexStay},
    {"PROPERTIES", kTokProperties, 0, kLexStay},
    {"SUBSHADER", kTokSubShader, 0, kLexStay},
    {"CATEGORY", kTokCategory, 0, kLexStay},
    {"PASS", kTokPass, 0, kLexMain},
    {"GRABPASS", kTokGrabPass, 0, kLexMain},
    {"USEPASS", kTokUsePass, 0, kLexMain},
    {"FALLBACK", kTokFallback, 0, kLexStay},
    {"DEPENDENCY", kTokDependency, 0, kLexStay},
    {"CUSTOMEDITOR", kTokCustomEditor, 0, kLexStay},
    {"TAGS", kTokTags, 0, kLexStay},
    {"NAME", kTokName, 0, kLexStay},
    {"LOD", kTokLOD, 0, kLexStay},
    {"RANGE", kTokRange, 0, kLexStay},
    {"BINDCHANNELS", kTokBindChannels, 0, kLexStay},
    {"BIND", kTokBind, 0, kLexBindChannel},
    {"PROGRAM", kTokProgram, 0, kLexMain},
    {"SUBPROGRAM", kTokSubProgram, 0, kLexMain},
    {"GPUPROGRAMID", kTokGpuProgramID, 0, kLexStay},
    {"ON", kTokTrue, 1, kLexStay},
    {"TRUE", kTokTrue, 1, kLexStay},
    {"OFF", kTokFalse, 0, kLexStay},
    {"FALSE", kTokFalse, 0, kLexStay},
    {"ZWRITE", kTokZWrite, 0, kLexStay},
    {"ZTEST", kTokZTest, 0, kLexCompare},
    {"ALPHATEST", kTokAlphaTest, 0, kLexCompare},
    {"FOG", kTokFog, 0, kLexFog},
    {"STENCIL", kTokStencil, 0, kLexStencil},
    {"COLORMASK", kTokColorMask, 0, kLexColorMask},
    {"COLORMATERIAL", kTokColorMaterial, 0, kLexColorMaterial},
    {"ALPHATOMASK", kTokAlphaToMask, 0, kLexStay},
    {"CULL", kTokCull, 0, kLexStay},
    {"OFFSET", kTokOffset, 0, kLexStay},
    {"SEPARATESPECULAR", kTokSeparateSpecular, 0, kLexStay},
    {"LIGHTING", kTokLighting, 0, kLexStay},
    {"COLOR", kTokColor, 0, kLexStay},
    {"MATERIAL", kTokMaterial, 0, kLexStay},
    {"AMBIENT", kTokAmbient, 0, kLexStay},
    {"DIFFUSE", kTokDiffuse, 0, kLexStay},
    {"SPECULAR", kTokSpecular, 0, kLexStay},
    {"EMISSION", kTokEmission, 0, kLexStay},
    {"SHININESS", kTokShininess, 0, kLexStay},
    {"BLEND", kTokBlend, 0, kLexMain},
    {"BLENDOP", kTokBlendOp, 0, kLexMain},
    {"FRONT", kTokCullMode, 1, kLexStay},
    {"BACK", kTokCullMode, 2, kLexStay},
    {"ZERO", kTokBlendFactor, 0, kLexStay},
    {"ONE", kTokBlendFactor, 1, kLexStay},
    {"DSTCOLOR", kTokBlendFactor, 2, kLexStay},
    {"SRCCOLOR", kTokBlendFactor, 3, kLexStay},
    {"ONEMINUSDSTCOLOR", kTokBlendFactor, 4, kLexStay},
    {"SRCALPHA", kTokBlendFactor, 5, kLexStay},
    {"ONEMINUSSRCCOLOR", kTokBlendFactor, 6, kLexStay},
    {"DSTALPHA", kTokBlendFactor, 7, kLexStay},
    {"ONEMINUSDSTALPHA", kTokBlendFactor, 8, kLexStay},
    {"SRCALPHASATURATE", kTokBlendFactor, 9, kLexStay},
    {"ONEMINUSSRCALPHA", kTokBlendFactor, 10, kLexStay},
    {"CONSTANTCOLOR", kTokBlendFactor, 1, kLexStay},
    {"ONEMINUSCONSTANTCOLOR", kTokBlendFactor, 0, kLexStay},
    {"CONSTANTALPHA", kTokBlendFactor, 1, kLexStay},
    {"ONEMINUSCONSTANTALPHA", kTokBlendFactor, 0, kLexStay},
};

// The position is the token's value: ADD is 0, MAX is 4, MULTIPLY is 21. New words belong at the
// end, since an insertion renumbers those behind it.
const char* const kBlendOperationWords[] = {
    "ADD",
    "SUB",
    "REVSUB",
    "MIN",
    "MAX",
    "LOGICALCLEAR",
    "LOGICALSET",
    "LOGICALCOPY",
    "LOGICALCOPYINVERTED",
    "LOGICALNOOP",
    "LOGICALINVERT",
    "LOGICALAND",
    "LOGICALNAND",
    "LOGICALOR",
    "LOGICALNOR",
    "LOGICALXOR",
    "LOGICALEQUIV",
    "LOGICALANDREVERSE",
    "LOGICALANDINVERTED",
    "LOGICALORREVERSE",
    "LOGICALORINVERTED",
    "MULTIPLY",
    "SCREEN",
    "OVERLAY",
    "DARKEN",
    "LIGHTEN",
    "COLORDODGE",
    "COLORBURN",
    "HARDLIGHT",
    "SOFTLIGHT",
    "DIFFERENCE",
    "EXCLUSION",
    "HSLHUE",
    "HSLSATURATION",
    "HSLCOLOR",
    "HSLLUMINOSITY",
};

// These words also lead into the texture-stage state when met in the main state. After a 2D in a
// property declaration the lexer therefore stays in that state until a closing brace. 2D and RECT
// give the same dimension.
const LexerKeyword kTextureKeywords[] = {
    {"SETTEXTURE", kTokSetTexture, 0, kLexTexStage}, {"2D", kTokTexDimension, 2, kLexTexStage},
    {"RECT", kTokTexDimension, 2, kLexTexStage},     {"3D", kTokTexDimension, 3, kLexTexStage},
    {"CUBE", kTokTexDimension, 4, kLexTexStage},     {"ANY", kTokTexDimension, 5, kLexTexStage},
};

// FLOAT and INT yield the same token, so the parser cannot tell them apart.
const LexerKeyword kProgramKeywords[] = {
    {"FLOAT", kTokFloat, 0, kLexStay},
    {"INT", kTokFloat, 0, kLexStay},
    {"VECTOR", kTokVector, 0, kLexStay},
    {"MATRIX", kTokMatrix, 0, kLexStay},
    {"MATRIXHALF", kTokMatrixHalf, 0, kLexStay},
    {"KEYWORDS", kTokKeywords, 0, kLexStay},
    {"CONSTBUFFER", kTokConstBuffer, 0, kLexStay},
    {"BINDCB", kTokBindCB, 0, kLexStay},
    {"SETBUFFER", kTokSetBuffer, 0, kLexStay},
    {"VECTORINT", kTokVectorInt, 0, kLexStay},
    {"SCALARINT", kTokScalarInt, 0, kLexStay},
    {"VECTORBOOL", kTokVectorBool, 0, kLexStay},
    {"SCALARBOOL", kTokScalarBool, 0, kLexStay},
    {"VECTORHALF", kTokVectorHalf, 0, kLexStay},
    {"SCALARHALF", kTokScalarHalf, 0, kLexStay},
    {"VECTORSHORT", kTokVectorShort, 0, kLexStay},
    {"SCALARSHORT", kTokScalarShort, 0, kLexStay},
};

// Some entries contain a blank and are matched as one word, with exactly one blank between the
// parts. BIND and CONSTANTCOLOR mean something else here than in the general table, so that table
// is not loaded into this state.
const LexerKeyword kTexStageKeywords[] = {
    {"BIND", kTokBind, 0, kLexStay},
    {"CONSTANTCOLOR", kTokConstantColor, 0, kLexStay},
    {"COMBINE", kTokCombine, 0, kLexStay},
    {"PREVIOUS", kTokCombinerSource, 0, kLexStay},
    {"TEXTURE", kTokCombinerSource, 1, kLexStay},
    {"CONSTANT", kTokCombinerSource, 2, kLexStay},
    {"PRIMARY", kTokCombinerSource, 3, kLexStay},
    {"PREVIOUS ALPHA", kTokCombinerSource, 4, kLexStay},
    {"TEXTURE ALPHA", kTokCombinerSource, 5, kLexStay},
    {"CONSTANT ALPHA", kTokCombinerSource, 6, kLexStay},
    {"PRIMARY ALPHA", kTokCombinerSource, 7, kLexStay},
    {"ONE", kTokOne, 0, kLexStay},
    {"QUAD", kTokQuad, 0, kLexStay},
    {"DOUBLE", kTokDouble, 0, kLexStay},
    {"LERP", kTokLerp, 0, kLexStay},
    {"DOT3", kTokDot3, 0, kLexStay},
    {"DOT3RGBA", kTokDot3RGBA, 0, kLexStay},
    {"LIGHTMAPMODE", kTokLightmapMode, 0, kLexStay},
    {"TEXGEN", kTokTexGen, 0, kLexTexGen},
};

const char* const kTexGenModeWords[] = {"SPHEREMAP", "EYELINEAR", "CUBEREFLECT", "CUBENORMAL",
                                        "OBJECTLINEAR"};

// OFF is a fog mode here and not the false token of the general table; GLOBAL carries -1 to stand
// apart from the real modes 0 to 3.
const LexerKeyword kFogKeywords[] = {
    {"COLOR", kTokColor, 0, kLexStay},     {"MODE", kTokMode, 0, kLexStay},
    {"DENSITY", kTokDensity, 0, kLexStay}, {"RANGE", kTokRange, 0, kLexStay},
    {"OFF", kTokFogMode, 0, kLexStay},     {"LINEAR", kTokFogMode, 1, kLexStay},
    {"EXP", kTokFogMode, 2, kLexStay},     {"EXP2", kTokFogMode, 3, kLexStay},
    {"GLOBAL", kTokFogMode, -1, kLexStay},
};

// PASS and ZERO have meanings of their own inside a stencil block. PASS keeps the state here,
// whereas the general PASS would switch back to the main one.
const LexerKeyword kStencilKeywords[] = {
    {"REF", kTokRef, 0, kLexStay},
    {"READMASK", kTokReadMask, 0, kLexStay},
    {"WRITEMASK", kTokWriteMask, 0, kLexStay},
    {"COMP", kTokComp, 0, kLexStay},
    {"COMPFRONT", kTokCompFront, 0, kLexStay},
    {"COMPBACK", kTokCompBack, 0, kLexStay},
    {"PASS", kTokStencilPass, 0, kLexStay},
    {"FAIL", kTokFail, 0, kLexStay},
    {"ZFAIL", kTokZFail, 0, kLexStay},
    {"PASSFRONT", kTokPassFront, 0, kLexStay},
    {"FAILFRONT", kTokFailFront, 0, kLexStay},
    {"ZFAILFRONT", kTokZFailFront, 0, kLexStay},
    {"PASSBACK", kTokPassBack, 0, kLexStay},
    {"FAILBACK", kTokFailBack, 0, kLexStay},
    {"ZFAILBACK", kTokZFailBack, 0, kLexStay},
    {"KEEP", kTokStencilOp, 0, kLexStay},
    {"ZERO", kTokStencilOp, 1, kLexStay},
    {"REPLACE", kTokStencilOp, 2, kLexStay},
    {"INCRSAT", kTokStencilOp, 3, kLexStay},
    {"DECRSAT", kTokStencilOp, 4, kLexStay},
    {"INVERT", kTokStencilOp, 5, kLexStay},
    {"INCRWRAP", kTokStencilOp, 6, kLexStay},
    {"DECRWRAP", kTokStencilOp, 7, kLexStay},
};

// The token value is the position plus one: NEVER is 1, LEQUAL is 4 and ALWAYS is 8.
const char* const kComparisonWords[] = {"NEVER",   "LESS",     "EQUAL",  "LEQUAL",
                                        "GREATER", "NOTEQUAL", "GEQUAL", "ALWAYS"};

using LexerKeywordTable = std::unordered_map<std::string, LexerKeyword>;

// Assigns rather than inserts, so when two lists hold the same word the one added later wins. The
// order of the calls in LexerTables can therefore matter.
void AddLexerKeywords(LexerKeywordTable& table, const LexerKeyword* begin, const LexerKeyword* end)
{
    for (const LexerKeyword* keyword = begin; keyword != end; ++keyword)
        table[keyword->word] = *keyword;
}

template <size_t N> void AddLexerKeywords(LexerKeywordTable& table, const LexerKeyword (&keywords)[N])
{
    AddLexerKeywords(table, keywords, keywords + N);
}

void AddGeneralLexerKeywords(LexerKeywordTable& table)
{
    AddLexerKeywords(table, kGeneralKeywords);
    for (size_t i = 0; i < sizeof(kBlendOperationWords) / sizeof(kBlendOperationWords[0]); ++i)
        table[kBlendOperationWords[i]] =
            LexerKeyword{kBlendOperationWords[i], kTokBlendOpValue, int(i), kLexStay};
}

// The following state is a parameter because a comparison ends the compare state but leaves a
// stencil block open.
void AddComparisonLexerKeywords(LexerKeywordTable& table, int nextState)
{
    for (size_t i = 0; i < sizeof(kComparisonWords) / sizeof(kComparisonWords[0]); ++i)
        table[kComparisonWords[i]] = LexerKeyword{kComparisonWords[i], kTokComparison, int(i) + 1, nextState};
}

// One table per state, indexed by LexerState. The colour-material state gets no entries, since
// Next hands it to MatchColorMaterial before looking at a table.
struct LexerTables
{
    LexerKeywordTable states[kLexStateCount];
    size_t longestWord = 0;

    LexerTables()
    {
        LexerKeywordTable& main = states[kLexMain];
        AddGeneralLexerKeywords(main);
        AddLexerKeywords(main, kTextureKeywords);
        AddLexerKeywords(main, kProgramKeywords);

        // General words are not loaded here: BLEND, for example, is an ordinary identifier until a
        // closing brace brings back the main state.
        LexerKeywordTable& texStage = states[kLexTexStage];
        AddLexerKeywords(texStage, kTexStageKeywords);
        AddLexerKeywords(texStage, kTextureKeywords);
        AddLexerKeywords(texStage, kProgramKeywords);

        AddLexerKeywords(states[kLexFog], kFogKeywords);

        AddLexerKeywords(states[kLexStencil], kStencilKeywords);
        AddComparisonLexerKeywords(states[kLexStencil], kLexStay);

        const LexerKeyword programWords[] = {{"PROGRAM", kTokProgram, 0, kLexMain},
                                             {"SUBPROGRAM", kTokSubProgram, 0, kLexMain},
                                             {"GPUPROGRAMID", kTokGpuProgramID, 0, kLexStay}};
        LexerKeywordTable& texGen = states[kLexTexGen];
        AddGeneralLexerKeywords(texGen);
        AddLexerKeywords(texGen, programWords);
        // TEXGEN occurs within a texture stage, so its mode word returns there and not to the main
        // state. The five modes share the value 0.
        for (const char* word : kTexGenModeWords)
            texGen[word] = LexerKeyword{word, kTokTexGenMode, 0, kLexTexStage};

        LexerKeywordTable& bind = states[kLexBindChannel];
        AddGeneralLexerKeywords(bind);
        // COLOR names a vertex channel in this state, so the general colour token has to give way
        // to the entry added below.
        bind.erase("COLOR");
        AddLexerKeywords(bind, programWords);
        static const char* const channelWords[] = {"VERTEX", "COLOR", "COLOR0", "NORMAL", "TEXCOORD"};
        static const int channelValues[] = {0, 1, 1, 2, 3};
        for (int i = 0; i < 5; ++i)
            bind[channelWords[i]] = LexerKeyword{channelWords[i], kTokChannel, channelValues[i], kLexMain};
        // Static because the entries keep c_str() pointers into these strings. All 24 names are
        // pushed before the first pointer is taken, as a growing vector would move the strings.
        static std::vector<std::string> numberedChannels;
        numberedChannels.clear();
        for (int i = 0; i < 8; ++i)
            numberedChannels.push_back("TEXCOORD" + std::to_string(i));
        for (int i = 0; i < 16; ++i)
            numberedChannels.push_back("ATTR" + std::to_string(i));
        // Numbered channels follow the plain ones: TEXCOORD0 to TEXCOORD7 get 4 to 11, and ATTR0
        // to ATTR15 get 12 to 27.
        for (size_t i = 0; i < numberedChannels.size(); ++i)
            bind[numberedChannels[i]] =
                LexerKeyword{numberedChannels[i].c_str(), kTokChannel, int(i) + 4, kLexMain};

        // The general words are needed here too. ZTEST may be followed by a property in brackets,
        // which does not change the state, and the next command must still be recognised. The
        // colour-mask state below has the same need.
        LexerKeywordTable& compare = states[kLexCompare];
        AddGeneralLexerKeywords(compare);
        AddLexerKeywords(compare, programWords);
        AddComparisonLexerKeywords(compare, kLexMain);

        LexerKeywordTable& mask = states[kLexColorMask];
        AddGeneralLexerKeywords(mask);
        AddLexerKeywords(mask, programWords);

        // Runs after the tables are filled. The result, 21 for ONEMINUSCONSTANTCOLOR, limits how
        // far Next scans for a keyword.
        for (const LexerKeywordTable& table : states)
            for (const auto& entry : table)
                longestWord = std::max(longestWord, entry.first.size());
    }
};

// Built on the first call; the language guarantees that a local static is initialised once even
// with several threads. Afterwards the tables are only read.
const LexerTables& GetLexerTables()
{
    static const LexerTables tables;
    return tables;
}

// The # counts as a letter so that directives such as #line are read as one identifier. The cast
// matters because isalpha is undefined for negative char values.
bool IsLexIdentifierStart(char c)
{
    return std::isalpha(static_cast<unsigned char>(c)) || c == '_' || c == '#';
}

bool IsLexIdentifierChar(char c)
{
    return IsLexIdentifierStart(c) || std::isdigit(static_cast<unsigned char>(c));
}

bool IsLexDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool IsLexBlank(char c)
{
    return c == ' ' || c == '\t';
}

// The 0 belongs here so that a mask of 0, which writes no channel, is read as a mask.
bool IsLexMaskChar(char c)
{
    switch (c)
    {
    case 'R':
    case 'G':
    case 'B':
    case 'A':
    case 'r':
    case 'g':
    case 'b':
    case 'a':
    case '0':
        return true;
    default:
        return false;
    }
}

// Only the text is upper-cased, so the prefix must be given in upper case.
bool StartsWithNoCase(std::string_view text, std::string_view prefix)
{
    if (text.size() < prefix.size())
        return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(text[i])) != prefix[i])
            return false;
    return true;
}

std::string UpperCaseWord(std::string_view text)
{
    std::string upper(text);
    for (char& c : upper)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    return upper;
}
} // namespace

// Copies the text, so the caller's buffer need not outlive the constructor. It stops at the first
// zero byte, which lets Peek use '\0' purely as the sign of the end. A null text gives an empty
// source.
ShaderLabLexer::ShaderLabLexer(const char* text, size_t length, ShaderErrors& errors) : m_Errors(errors)
{
    if (text)
    {
        size_t end = 0;
        while (end < length && text[end] != '\0')
            ++end;
        m_Text.assign(text, end);
    }
}

char ShaderLabLexer::Peek(size_t ahead) const
{
    return m_Pos + ahead < m_Text.size() ? m_Text[m_Pos + ahead] : '\0';
}

void ShaderLabLexer::ReportError(const std::string& message)
{
    m_Errors.AddError("Parse error: " + message, m_Line, false);
    m_HadError = true;
}

// Takes "\r\n" and "\n\r" as one break, but "\n\n" as two. The line number is left to the caller,
// because not every caller counts the break.
bool ShaderLabLexer::SkipLineBreak()
{
    const char c = Peek();
    if (c == '\r')
    {
        m_Pos += Peek(1) == '\n' ? 2 : 1;
        return true;
    }
    if (c == '\n')
    {
        m_Pos += Peek(1) == '\r' ? 2 : 1;
        return true;
    }
    return false;
}

bool ShaderLabLexer::SkipBlockComment()
{
    m_Pos += 2;
    int depth = 1;
    while (depth > 0)
    {
        const char c = Peek();
        if (c == '\0')
        {
            ReportError("Block comment not closed (EOF in comment)");
            return false;
        }
        if (c == '/' && Peek(1) == '*')
        {
            ++depth;
            m_Pos += 2;
        }
        else if (c == '*' && Peek(1) == '/')
        {
            --depth;
            m_Pos += 2;
        }
        else if (SkipLineBreak())
            m_Line = m_Line < INT_MAX ? m_Line + 1 : INT_MAX; // saturates as the directive does
        else
            ++m_Pos;
    }
    return true;
}

bool ShaderLabLexer::ReadLineDirective()
{
    long long value = 0;
    int digits = 0;
    for (;;)
    {
        const char c = Peek();
        if (IsLexBlank(c))
        {
            ++m_Pos;
            continue;
        }
        if (IsLexDigit(c) && digits < 255)
        {
            // Saturates: a line number beyond the int range cannot wrap around.
            value = std::min<long long>(value * 10 + (c - '0'), INT_MAX);
            ++digits;
            ++m_Pos;
            continue;
        }
        break;
    }
    // The character ending the digits is consumed without being counted.
    if (Peek() != '\0')
    {
        if (!SkipLineBreak())
            ++m_Pos;
    }
    m_Line = int(value);
    return true;
}

// The message must not be empty and must be followed by a line break; the end of the text right
// after it is also an error. A well-formed #error is recorded as an error but returns true, so
// tokens keep coming, while a malformed directive ends them.
bool ShaderLabLexer::ReadMessageDirective(bool isError)
{
    while (IsLexBlank(Peek()))
        ++m_Pos;
    const size_t begin = m_Pos;
    while (Peek() != '\0' && Peek() != '\r' && Peek() != '\n')
        ++m_Pos;
    if (m_Pos == begin || Peek() == '\0')
    {
        ReportError(isError ? "#error not terminated" : "#warning not terminated");
        return false;
    }
    // The last argument marks a warning, so #warning does not count as an error of the parse.
    m_Errors.AddError(m_Text.substr(begin, m_Pos - begin), m_Line, !isError);
    if (isError)
        m_HadError = true;
    SkipLineBreak();
    return true;
}

// Moves forward one character at a time until a mode word fits. The steps of 17 and 8 are the
// lengths of the two words. If neither turns up before the end, the token stream is over.
int ShaderLabLexer::MatchColorMaterial(LexerTokenValue& token)
{
    // Only the two modes exist here; everything else is skipped without counting lines.
    while (Peek() != '\0')
    {
        const std::string_view rest(m_Text.data() + m_Pos, m_Text.size() - m_Pos);
        if (StartsWithNoCase(rest, "AMBIENTANDDIFFUSE"))
        {
            m_Pos += 17;
            token.intValue = 2;
        }
        else if (StartsWithNoCase(rest, "EMISSION"))
        {
            m_Pos += 8;
            token.intValue = 1;
        }
        else
        {
            ++m_Pos;
            continue;
        }
        m_State = kLexMain;
        token.type = kTokColorMaterialMode;
        token.line = m_Line;
        return token.type;
    }
    m_Ended = true;
    token.type = kTokEnd;
    return kTokEnd;
}

// Measures without moving the position; 0 means no number starts here. "-1.5" gives 4, "1." gives
// 2, "-.5" gives 3 and a lone "-" gives 0. Exponents are not part of a number, so "1e3" gives 1
// and the rest becomes an identifier.
size_t ShaderLabLexer::NumberLength() const
{
    size_t at = Peek() == '-' ? 1 : 0;
    size_t digitsBefore = 0;
    while (IsLexDigit(Peek(at)))
        ++at, ++digitsBefore;
    if (digitsBefore > 0)
    {
        if (Peek(at) == '.')
        {
            ++at;
            while (IsLexDigit(Peek(at)))
                ++at;
        }
        return at;
    }
    if (Peek(at) == '.' && IsLexDigit(Peek(at + 1)))
    {
        ++at;
        while (IsLexDigit(Peek(at)))
            ++at;
        return at;
    }
    return 0;
}

// Each letter sets its own bit, so order and repetition do not matter: "RGB" gives 8 + 4 + 2 = 14,
// "RGBA" gives 15 and "0" gives 0. The letters are read before the position moves, as Peek counts
// from it.
int ShaderLabLexer::ReadColorMask(LexerTokenValue& token, size_t length)
{
    int mask = 0;
    for (size_t i = 0; i < length; ++i)
    {
        switch (std::toupper(static_cast<unsigned char>(Peek(i))))
        {
        case 'A':
            mask |= 1;
            break;
        case 'B':
            mask |= 2;
            break;
        case 'G':
            mask |= 4;
            break;
        case 'R':
            mask |= 8;
            break;
        default:
            break;
        }
    }
    m_Pos += length;
    m_State = kLexMain;
    token.type = kTokMask;
    token.intValue = mask;
    return token.type;
}

// The length comes from NumberLength, and both have to accept the same form, because the value is
// read here but the position moves by that length. The sum is kept in double and narrowed to float
// at the end.
int ShaderLabLexer::ReadNumber(LexerTokenValue& token, size_t length)
{
    size_t at = 0;
    const bool negative = Peek() == '-';
    if (negative)
        ++at;
    double value = 0.0;
    while (IsLexDigit(Peek(at)))
        value = value * 10.0 + double(Peek(at++) - '0');
    if (Peek(at) == '.')
    {
        ++at;
        double weight = 0.1;
        while (IsLexDigit(Peek(at)))
        {
            value += double(Peek(at++) - '0') * weight;
            weight *= 0.1;
        }
    }
    m_Pos += length;
    token.type = kTokNumber;
    token.floatValue = float(negative ? -value : value);
    return token.type;
}

// Starts at offset 2 because Next has already checked the bracket and the first letter. For
// "[_Color]" the closing bracket is at 7, so 6 characters are taken and the position moves by 8.
// On false nothing has moved, and Next returns the bracket as a single character.
bool ShaderLabLexer::ReadBracketName(LexerTokenValue& token)
{
    size_t at = 2;
    for (;;)
    {
        const char n = Peek(at);
        if (IsLexIdentifierChar(n) || n == ' ' || n == '(' || n == ')' || n == ',' || n == '.')
            ++at;
        else
            break;
    }
    if (Peek(at) != ']')
        return false;
    token.type = kTokBracketName;
    token.text.assign(m_Text, m_Pos + 1, at - 1);
    m_Pos += at + 1;
    return true;
}

// The next quote ends the string; there are no escapes. A string may span lines, and its token
// then carries the line on which it ends. Without a closing quote the position stays and the quote
// becomes a token of its own.
bool ShaderLabLexer::ReadString(LexerTokenValue& token)
{
    const size_t close = m_Text.find('"', m_Pos + 1);
    if (close == std::string::npos)
        return false;
    token.type = kTokString;
    token.text.assign(m_Text, m_Pos + 1, close - m_Pos - 1);
    for (char inside : token.text)
        if (inside == '\n')
            m_Line = m_Line < INT_MAX ? m_Line + 1 : INT_MAX; // saturates as the directive does
    m_Pos = close + 1;
    token.line = m_Line;
    return true;
}

// The end is lasting: once it was reached, further calls keep returning kTokEnd.
int ShaderLabLexer::Next(LexerTokenValue& token)
{
    token = LexerTokenValue();
    if (m_Ended)
    {
        token.line = m_Line;
        return kTokEnd;
    }
    if (m_State == kLexColorMaterial)
        return MatchColorMaterial(token);

    const LexerTables& tables = GetLexerTables();
    for (;;)
    {
        // Set again on every turn, so that breaks, comments and directives skipped before the
        // token are counted in its line.
        token.line = m_Line;
        const char c = Peek();
        if (c == '\0')
        {
            m_Ended = true;
            return kTokEnd;
        }
        if (IsLexBlank(c))
        {
            ++m_Pos;
            continue;
        }
        if (SkipLineBreak())
        {
            m_Line = m_Line < INT_MAX ? m_Line + 1 : INT_MAX; // saturates as the directive does
            continue;
        }
        if (c == '/' && Peek(1) == '/')
        {
            // Stops in front of the line break, which the next turn of the loop then counts.
            while (Peek() != '\0' && Peek() != '\r' && Peek() != '\n')
                ++m_Pos;
            continue;
        }
        if (c == '/' && Peek(1) == '*')
        {
            if (!SkipBlockComment())
            {
                m_Ended = true;
                return kTokEnd;
            }
            continue;
        }

        // Candidate lengths of the longest-match rules at this position.
        size_t identifierLength = 0;
        if (IsLexIdentifierStart(c))
            while (IsLexIdentifierChar(Peek(identifierLength)))
                ++identifierLength;
        const size_t numberLength = NumberLength();

        // Keywords: the longest word of the state starting here; a keyword wins over an
        // identifier or number of the same length.
        const LexerKeywordTable& keywords = tables.states[m_State];
        const LexerKeyword* keyword = nullptr;
        size_t keywordLength = 0;
        {
            size_t wordLength = 0;
            while (wordLength < tables.longestWord && (IsLexIdentifierChar(Peek(wordLength)) ||
                                                       (Peek(wordLength) == ' ' && m_State == kLexTexStage)))
                ++wordLength;
            // Only a keyword at least as long as the identifier or number here can win.
            const size_t shortest = std::max<size_t>(1, std::max(identifierLength, numberLength));
            // Tries the longest stretch first. In a texture stage "TEXTURE ALPHA }" scans 14
            // characters with the last blank, fails, and matches at 13, so the shorter TEXTURE is
            // never tried. As shortest is at least 1, the unsigned length cannot wrap below zero.
            for (size_t length = wordLength; length >= shortest; --length)
            {
                auto found = keywords.find(UpperCaseWord(std::string_view(m_Text.data() + m_Pos, length)));
                if (found != keywords.end())
                {
                    keyword = &found->second;
                    keywordLength = length;
                    break;
                }
            }
        }
        size_t maskLength = 0;
        if (m_State == kLexColorMask)
            while (IsLexMaskChar(Peek(maskLength)))
                ++maskLength;
        // On a tie the mask wins: "RGB" is also an identifier of length 3 and "0" a number of
        // length 1. "BLEND" has only one mask letter against a keyword of five, so it remains a
        // keyword.
        if (maskLength > 0 && maskLength >= identifierLength && maskLength >= numberLength &&
            maskLength >= keywordLength)
            return ReadColorMask(token, maskLength);
        // A keyword may beat a number: "2D" is a number of length 1 but a keyword of length 2.
        // "ZWriteMode" is a longer identifier than ZWRITE and so stays an identifier.
        if (keyword && keywordLength >= identifierLength && keywordLength >= numberLength)
        {
            m_Pos += keywordLength;
            if (keyword->nextState != kLexStay)
                m_State = LexerState(keyword->nextState);
            token.type = keyword->token;
            token.intValue = keyword->value;
            return token.type;
        }
        if (identifierLength > 0 && identifierLength >= numberLength)
        {
            const std::string upper =
                UpperCaseWord(std::string_view(m_Text.data() + m_Pos, identifierLength));
            // Directives are recognised in any case and give no token; the loop goes on behind
            // them. The upper-cased copy serves only this comparison, and an identifier token
            // keeps the spelling of the source.
            if (upper == "#LINE" || upper == "#WARNING" || upper == "#ERROR")
            {
                m_Pos += identifierLength;
                const bool going =
                    upper == "#LINE" ? ReadLineDirective() : ReadMessageDirective(upper == "#ERROR");
                if (!going)
                {
                    m_Ended = true;
                    token.line = m_Line;
                    return kTokEnd;
                }
                continue;
            }
            token.type = kTokIdentifier;
            token.text.assign(m_Text, m_Pos, identifierLength);
            m_Pos += identifierLength;
            return token.type;
        }
        if (numberLength > 0)
            return ReadNumber(token, numberLength);
        // The checks before the call are what ReadBracketName relies on. If it fails, control
        // falls through to the single-character token below.
        if (c == '[' && IsLexIdentifierStart(Peek(1)) && ReadBracketName(token))
            return token.type;
        if (c == '"' && ReadString(token))
            return token.type;
        // Any other character is a token of its own code.
        ++m_Pos;
        // The closing brace ends a texture-stage, fog or stencil block; the other states are left
        // by their own keywords or masks.
        if (c == '}' && (m_State == kLexTexStage || m_State == kLexFog || m_State == kLexStencil))
            m_State = kLexMain;
        // The cast keeps bytes above 127 from becoming negative token types.
        token.type = static_cast<unsigned char>(c);
        return token.type;
    }
}
} // namespace ShaderLab
