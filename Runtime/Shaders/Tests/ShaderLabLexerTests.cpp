// The ShaderLab scanner: keywords without regard to case and only as whole longest
// matches, numbers, strings, bracketed names, the lexical states, comments, line counting
// and the directives.

#include "Runtime/Shaders/ShaderLabLexer.h"
#include "Runtime/Shaders/ShaderLabObjects.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// Runs the scanner to its end and returns the tokens without the end token. Messages go to the
// caller's `errors`, so a test can check tokens and diagnostics from the same run.
std::vector<ShaderLab::LexerTokenValue> LexAllTokens(const std::string& text, ShaderErrors& errors)
{
    ShaderLab::ShaderLabLexer lexer(text.data(), text.size(), errors);
    std::vector<ShaderLab::LexerTokenValue> tokens;
    // The limit turns a scanner that fails to reach the end into a wrong token count instead of an
    // endless loop.
    for (int guard = 0; guard < 10000; ++guard)
    {
        ShaderLab::LexerTokenValue token;
        if (lexer.Next(token) == ShaderLab::kTokEnd)
            break;
        tokens.push_back(token);
    }
    return tokens;
}

// Types, values and texts of the tokens as one line, for table comparisons.
std::string DescribeLexedTokens(const std::string& text)
{
    // Messages are collected and dropped here; the tables that use this function compare tokens
    // only.
    ShaderErrors errors;
    std::string out;
    for (const ShaderLab::LexerTokenValue& token : LexAllTokens(text, errors))
    {
        if (!out.empty())
            out += ' ';
        switch (token.type)
        {
        case ShaderLab::kTokIdentifier:
            out += "id:" + token.text;
            break;
        case ShaderLab::kTokString:
            out += "str:" + token.text;
            break;
        case ShaderLab::kTokBracketName:
            out += "br:" + token.text;
            break;
        case ShaderLab::kTokNumber:
        {
            char number[32];
            // The %g format drops trailing zeros and normalizes the spelling, so "3." prints as 3
            // and both "-.5" and "-0.5" print as -0.5.
            std::snprintf(number, sizeof(number), "%g", token.floatValue);
            out += std::string("num:") + number;
            break;
        }
        default:
            // A type below 256 is the character itself, so '~' prints as '~' in quotes. Other
            // types print as k, the type number, = and the integer value.
            if (token.type < 256)
                out += std::string("'") + char(token.type) + "'";
            else
                out += "k" + std::to_string(token.type) + "=" + std::to_string(token.intValue);
        }
    }
    return out;
}

// Builds the same text as the default branch of DescribeLexedTokens, and the two have to change
// together. The default of 0 also demands that a keyword without a value reports 0.
std::string KeywordToken(int token, int value = 0)
{
    return "k" + std::to_string(token) + "=" + std::to_string(value);
}
} // namespace

// The longest match wins: "Pass2" is one identifier, not the keyword followed by a number. Case is
// ignored for keywords, while identifiers keep their spelling.
TEST(ShaderLabLexerTest, TokensOfTheMainState)
{
    using namespace ShaderLab;
    struct Case
    {
        const char* text;
        std::string expected;
    };
    // A minus sign directly before the digits belongs to the number, but a plus sign is a token of
    // its own. There are no exponents, so "1e3" splits into 1 and e3. A bracketed name may contain
    // a space but not begin with one. Block comments nest: in the row with two openings, z is
    // still inside the comment and only b follows it.
    const Case cases[] = {
        {"pass Pass PASS",
         KeywordToken(kTokPass) + " " + KeywordToken(kTokPass) + " " + KeywordToken(kTokPass)},
        {"Pass2", "id:Pass2"},
        {"SHADERX", "id:SHADERX"},
        {"Offset", KeywordToken(kTokOffset)},
        {"-.5 -0.5 3. 12", "num:-0.5 num:-0.5 num:3 num:12"},
        {"1e3", "num:1 id:e3"},
        {"+1", "'+' num:1"},
        {"- x", "'-' id:x"},
        {"[_Co lor]", "br:_Co lor"},
        {"[ x]", "'[' id:x ']'"},
        {"[_Color", "'[' id:_Color"},
        {"\"a \"b", "str:a  id:b"},
        {"\"unclosed", "'\"' id:unclosed"},
        {"Blend SrcAlpha OneMinusSrcAlpha", KeywordToken(kTokBlend) + " " + KeywordToken(kTokBlendFactor, 5) +
                                                " " + KeywordToken(kTokBlendFactor, 10)},
        {"BlendOp RevSub HSLLuminosity", KeywordToken(kTokBlendOp) + " " + KeywordToken(kTokBlendOpValue, 2) +
                                             " " + KeywordToken(kTokBlendOpValue, 35)},
        {"Cull Front on False", KeywordToken(kTokCull) + " " + KeywordToken(kTokCullMode, 1) + " " +
                                    KeywordToken(kTokTrue, 1) + " " + KeywordToken(kTokFalse)},
        {"a /* x /* y */ z */ b // c\nd", "id:a id:b id:d"},
        {"~", "'~'"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DescribeLexedTokens(c.text), c.expected) << c.text;
}

// A command such as ZTest switches the word list, and its argument switches it back: after LEqual,
// the word Less is a plain identifier. A bracketed name or a string does not end the state, so
// LEqual after [_Z] is still a comparison. Within braces the state lasts until "}", which is why
// Pass has one token inside Stencil and another after it.
TEST(ShaderLabLexerTest, StatesDecideWhichWordsAreKeywords)
{
    using namespace ShaderLab;
    struct Case
    {
        const char* text;
        std::string expected;
    };
    // The mask values are bit sums: RGB gives 14 and A gives 1, so RGBA in any case gives 15, and
    // "0" gives an empty mask.
    const Case cases[] = {
        {"ColorMask RGB", KeywordToken(kTokColorMask) + " " + KeywordToken(kTokMask, 14)},
        {"COLORMASK 0", KeywordToken(kTokColorMask) + " " + KeywordToken(kTokMask, 0)},
        {"ColorMask rgba", KeywordToken(kTokColorMask) + " " + KeywordToken(kTokMask, 15)},
        // RGBX is an identifier and the lexer stays in the mask state.
        {"ColorMask RGBX A", KeywordToken(kTokColorMask) + " id:RGBX " + KeywordToken(kTokMask, 1)},
        {"ZTest [_Z] LEqual Less",
         KeywordToken(kTokZTest) + " br:_Z " + KeywordToken(kTokComparison, 4) + " id:Less"},
        {"ColorMaterial  \n AmbientAndDiffuse Color", KeywordToken(kTokColorMaterial) + " " +
                                                          KeywordToken(kTokColorMaterialMode, 2) + " " +
                                                          KeywordToken(kTokColor)},
        {"Stencil { Ref 2 Comp Always Pass Replace } Pass",
         KeywordToken(kTokStencil) + " '{' " + KeywordToken(kTokRef) + " num:2 " + KeywordToken(kTokComp) +
             " " + KeywordToken(kTokComparison, 8) + " " + KeywordToken(kTokStencilPass) + " " +
             KeywordToken(kTokStencilOp, 2) + " '}' " + KeywordToken(kTokPass)},
        {"Fog { Mode Exp2 Color } Color", KeywordToken(kTokFog) + " '{' " + KeywordToken(kTokMode) + " " +
                                              KeywordToken(kTokFogMode, 3) + " " + KeywordToken(kTokColor) +
                                              " '}' " + KeywordToken(kTokColor)},
        {"Bind \"Normal\" Normal Color", KeywordToken(kTokBind) + " str:Normal " +
                                             KeywordToken(kTokChannel, 2) + " " + KeywordToken(kTokColor)},
        {"Bind texcoord7 attr15",
         KeywordToken(kTokBind) + " " + KeywordToken(kTokChannel, 11) + " id:attr15"},
        // A texture default without braces stays in the texture stage until "}".
        {"2D Color Range }  Range",
         KeywordToken(kTokTexDimension, 2) + " id:Color id:Range '}' " + KeywordToken(kTokRange)},
        {"SetTexture [_T] { combine texture * previous alpha, One }",
         KeywordToken(kTokSetTexture) + " br:_T '{' " + KeywordToken(kTokCombine) + " " +
             KeywordToken(kTokCombinerSource, 1) + " '*' " + KeywordToken(kTokCombinerSource, 4) + " ',' " +
             KeywordToken(kTokOne) + " '}'"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DescribeLexedTokens(c.text), c.expected) << c.text;
}

TEST(ShaderLabLexerTest, LinesAreCountedThroughBreaksStringsCommentsAndDirectives)
{
    ShaderErrors errors;
    const std::string text = "a\r\nb\n\rc\rd\"x\ny\"e/*\n\n*/f\n#LINE 12\ng\n#line 1 2\nh";
    const std::vector<ShaderLab::LexerTokenValue> tokens = LexAllTokens(text, errors);
    // Has to stop the test on a mismatch, because the loop below indexes the nine expected lines
    // by the token count.
    ASSERT_EQ(tokens.size(), 9u);
    const int expectedLines[] = {1, 2, 3, 4, 5, 5, 7, 12, 12};
    for (size_t i = 0; i < tokens.size(); ++i)
        EXPECT_EQ(tokens[i].line, expectedLines[i]) << i << " " << tokens[i].text;
    EXPECT_TRUE(errors.GetErrors().empty());
}

TEST(ShaderLabLexerTest, BrokenInputEndsWithAParseError)
{
    struct Case
    {
        const char* text;
        const char* message;
        int line;
        bool warning;
    };
    // An unclosed comment is reported on the line where the input ends, 2, not on the line where
    // it opened. #warning and #error need a line end after their text; with one, the text itself
    // becomes the message, without the "Parse error" prefix.
    const Case cases[] = {
        {"a /* never\n closed", "Parse error: Block comment not closed (EOF in comment)", 2, false},
        {"a\n#warning", "Parse error: #warning not terminated", 2, false},
        {"#error no line end", "Parse error: #error not terminated", 1, false},
        {"x\n#warning look out\ny", "look out", 2, true},
        {"#ERROR stop here\ny", "stop here", 1, false},
    };
    for (const Case& c : cases)
    {
        ShaderErrors errors;
        ShaderLab::ShaderLabLexer lexer(c.text, std::strlen(c.text), errors);
        ShaderLab::LexerTokenValue token;
        // The tokens are thrown away. Messages arise while scanning, so the input has to be read
        // to the end before the list is checked.
        while (lexer.Next(token) != ShaderLab::kTokEnd)
        {
        }
        ASSERT_EQ(errors.GetErrors().size(), 1u) << c.text;
        const ShaderError& error = *errors.GetErrors().begin();
        EXPECT_EQ(error.message, c.message) << c.text;
        EXPECT_EQ(error.line, c.line) << c.text;
        EXPECT_EQ(error.warning != 0, c.warning) << c.text;
        // HadError follows errors alone: a #warning adds an entry to the list but leaves it false.
        EXPECT_EQ(lexer.HadError(), !c.warning) << c.text;
    }
}

TEST(ShaderLabLexerTest, LongLineDirectivesSaturateAndStopAt255Digits)
{
    ShaderErrors errors;
    // 300 digits: the first 255 make the number (saturated), the 256th ends the directive and
    // the remaining 44 digits are the next token.
    const std::string text = "#LINE " + std::string(300, '9') + "\nx";
    const std::vector<ShaderLab::LexerTokenValue> tokens = LexAllTokens(text, errors);
    ASSERT_EQ(tokens.size(), 2u);
    EXPECT_EQ(tokens[0].type, ShaderLab::kTokNumber);
    // A number of 255 nines is far beyond the int range, so the line becomes the largest int
    // instead of wrapping to a negative value.
    EXPECT_EQ(tokens[0].line, 2147483647);
    EXPECT_EQ(tokens[1].text, "x");
    // A zero byte ends the input.
    const char withZero[] = {'a', '\0', 'b'};
    // The size passed is 3 and includes the b, so it is the zero byte and not the length that
    // stops the scanner after a.
    ShaderLab::ShaderLabLexer lexer(withZero, sizeof(withZero), errors);
    ShaderLab::LexerTokenValue token;
    EXPECT_EQ(lexer.Next(token), ShaderLab::kTokIdentifier);
    EXPECT_EQ(lexer.Next(token), ShaderLab::kTokEnd);
}
