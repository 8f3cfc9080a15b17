/*
 * Parses ShaderLab text by recursive descent, with one token of look-ahead, into a tree of
 * sub-shaders, passes, states and program variants. ParseShaderText is the entry: it drops a byte
 * order mark, runs one parser object over the text and returns null when the parse fails. Render
 * state lives on a stack: a category, sub-shader or pass pushes a copy of the enclosing state,
 * changes the copy and pops it at its closing brace, so settings flow inward and not back out.
 * Syntax failures travel as an exception up to Run, while lesser problems go to the shared
 * ShaderErrors list and parsing continues. A returned tree can therefore come with errors in that
 * list.
 */
#include "Runtime/Shaders/ShaderLabParser.h"

#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GraphicsCaps/GraphicsCaps.h"
#include "Runtime/Shaders/ShaderLabLexer.h"
#include "Runtime/Shaders/ShaderLabObjects.h"
#include "Runtime/Foundation/Strings/StringUtility.h"

#include <cstring>
#include <limits>
#include <new>

namespace ShaderLab
{
namespace
{
// Nested categories deeper than this fail the parse with "memory exhausted". Each level is a
// few recursive frames (several KB under the address sanitizer, which overflowed the main
// thread's 8 MB at 2500 levels); 256 levels stay inside a loading thread's stack and far
// beyond what a shader nests.
constexpr int kMaxParserNesting = 256;

// Thrown inside the parser only, caught by ParseShaderText.
struct ShaderLabSyntaxFailure
{
};

int PropertyIdOfText(const std::string& name)
{
    return PropertyNameToID(name.c_str());
}

// One object serves one parse. The methods share a convention: on entry m_Token is the first token
// not yet used, and on return it is the first token after the construct. A method that breaks this
// shifts everything its callers read next.
class ShaderLabRecursiveParser
{
public:
    ShaderLabRecursiveParser(const char* text, size_t length, int renderer, ShaderErrors& errors)
        : m_Lexer(text, length, errors), m_Errors(errors), m_Renderer(renderer)
    {
        // The bottom state holds the defaults that every block inherits. It is not popped, so
        // Top() is valid even before the first block opens.
        m_States.push_back(ParserRenderState());
    }

    std::unique_ptr<ParserShader> Run()
    {
        auto shader = std::make_unique<ParserShader>();
        // m_Shader only borrows the tree, whose ownership goes to the caller of Run. When a
        // failure unwinds, the local pointer frees the half-built tree.
        m_Shader = shader.get();
        try
        {
            // The first token has to be loaded before any parse method looks at m_Token.
            Advance();
            ParseShaderDefinition();
            // Only the end of the text may follow the shader's closing brace; anything else there
            // is a syntax error.
            Expect(kTokEnd);
        }
        catch (const ShaderLabSyntaxFailure&)
        {
            return nullptr;
        }
        if (m_Lexer.HadError() && LexerEndedEarly())
            return nullptr;
        return shader;
    }

private:
    // ---- tokens ----
    void Advance()
    {
        m_Lexer.Next(m_Token);
        // An end token that comes with a recorded "Parse error: " entry fails the parse right
        // here. Otherwise the next Expect would report a second "syntax error" for the token it
        // was waiting for.
        if (m_Token.type == kTokEnd && m_Lexer.HadError() && LexerEndedEarly())
            throw ShaderLabSyntaxFailure();
    }
    bool LexerEndedEarly() const
    {
        // rfind with position 0 tests only whether the message starts with the prefix. The list
        // belongs to the caller and may hold entries from elsewhere, which is why both callers ask
        // HadError() first.
        for (const ShaderError& error : m_Errors.GetErrors())
            if (error.message.rfind("Parse error: ", 0) == 0)
                return true;
        return false;
    }
    // Records the message and then throws. Being noreturn, it can end a function that returns a
    // value, as ParseValue does, without a dummy return after it.
    [[noreturn]] void Fail(const char* message = "syntax error")
    {
        m_Lexer.ReportError(message);
        throw ShaderLabSyntaxFailure();
    }
    bool Is(int type) const { return m_Token.type == type; }
    bool Accept(int type)
    {
        // A token that does not match stays in place, so callers can try several alternatives one
        // after another with Accept.
        if (!Is(type))
            return false;
        Advance();
        return true;
    }
    void Expect(int type)
    {
        if (!Is(type))
            Fail();
        // The end token is not stepped over, since nothing can follow it.
        if (type != kTokEnd)
            Advance();
    }
    std::string ExpectText(int type)
    {
        if (!Is(type))
            Fail();
        // The text is moved out before Advance, which loads the next token into the same m_Token.
        std::string text = std::move(m_Token.text);
        Advance();
        return text;
    }
    float ExpectNumber()
    {
        if (!Is(kTokNumber))
            Fail();
        const float value = m_Token.floatValue;
        Advance();
        return value;
    }
    // A number that stands for an integer (a LOD, an index, a count, a size). The text is read
    // as a float and its integer part kept; one that no int can hold is clamped to the nearest
    // one with a warning at its line, so a shader that once loaded still loads.
    int ExpectIntegerNumber(const char* what)
    {
        // The line is taken before the number is consumed, because Advance may already carry the
        // lexer on to a later line.
        const int line = m_Lexer.GetLine();
        const float value = ExpectNumber();
        // Converting a float outside the range of int is undefined, hence the test first. The
        // upper bound is exactly 2 to the power 31 and is excluded: the largest float below it,
        // 2147483520, still fits. Inside the range the fraction is cut towards zero, so 2.7 gives
        // 2 and -2.7 gives -2.
        if (value >= -2147483648.0f && value < 2147483648.0f)
            return int(value);
        // For example 3e9 becomes 2147483647 and -3e9 becomes -2147483648. A value that is not a
        // number fails both comparisons and becomes 0.
        const int clamped = value > 0.0f   ? std::numeric_limits<int>::max()
                            : value < 0.0f ? std::numeric_limits<int>::min()
                                           : 0;
        m_Errors.AddError(Format("%s %g is out of range; %d is used", what, value, clamped), line, true);
        return clamped;
    }
    int ExpectInt(int type)
    {
        if (!Is(type))
            Fail();
        const int value = m_Token.intValue;
        Advance();
        return value;
    }
    void AddError(const std::string& message, bool warning)
    {
        m_Errors.AddError(message, m_Lexer.GetLine(), warning);
    }
    // Counts open categories, the only construct here that recurses, and takes the count back on
    // every way out of the block, including an exception.
    struct NestingGuard
    {
        explicit NestingGuard(ShaderLabRecursiveParser& parser) : parser(parser)
        {
            // 256 nested categories pass and the next one fails. When the constructor throws, the
            // destructor does not run and the count stays one too high, which has no effect
            // because the failure ends the parse.
            if (++parser.m_Nesting > kMaxParserNesting)
                parser.Fail("memory exhausted");
        }
        ~NestingGuard() { --parser.m_Nesting; }
        ShaderLabRecursiveParser& parser;
    };

    // The reference points into a vector, so it must not be kept across a push_back on m_States,
    // which may move the elements.
    ParserRenderState& Top() { return m_States.back(); }

    // ---- values ----
    ParserValue ParseValue()
    {
        if (Is(kTokNumber))
            return ParserValue::Literal(ExpectNumber());
        // A bracketed name is stored as a property ID with 0 as the value. Whether the shader
        // declares such a property is not checked here.
        if (Is(kTokBracketName))
            return ParserValue{0.0f, PropertyIdOfText(ExpectText(kTokBracketName))};
        Fail();
    }
    // An enumerated word of the token class, or a bracketed name.
    ParserValue ParseEnumValue(int tokenType)
    {
        if (Is(tokenType))
            return ParserValue::Literal(float(ExpectInt(tokenType)));
        if (Is(kTokBracketName))
            return ParserValue{0.0f, PropertyIdOfText(ExpectText(kTokBracketName))};
        Fail();
    }
    ParserValue ParseSwitchValue()
    {
        // Differs from ParseBool in that a bracketed property may stand for the switch. Commands
        // whose state field is a plain bool have to use ParseBool, since they have nowhere to keep
        // a property ID.
        if (Accept(kTokTrue))
            return ParserValue::Literal(1.0f);
        if (Accept(kTokFalse))
            return ParserValue::Literal(0.0f);
        if (Is(kTokBracketName))
            return ParserValue{0.0f, PropertyIdOfText(ExpectText(kTokBracketName))};
        Fail();
    }
    bool ParseBool()
    {
        if (Accept(kTokTrue))
            return true;
        if (Accept(kTokFalse))
            return false;
        Fail();
    }
    ParserColor ParseColorValue()
    {
        ParserColor color;
        // One bracketed name stands for the whole colour, and its four components are then set to
        // 0. In the parenthesised form each component may itself be a number or a bracketed name.
        if (Is(kTokBracketName))
        {
            // ExpectText gives the token's text away, so the name is stored first and the ID is
            // looked up from the stored copy.
            color.name = ExpectText(kTokBracketName);
            color.propertyId = PropertyIdOfText(color.name);
            color.r = color.g = color.b = color.a = ParserValue::Literal(0.0f);
            return color;
        }
        Expect('(');
        color.r = ParseValue();
        Expect(',');
        color.g = ParseValue();
        Expect(',');
        color.b = ParseValue();
        // Alpha is optional and defaults to 1, so (1, 0, 0) means the same as (1, 0, 0, 1).
        if (Accept(','))
            color.a = ParseValue();
        else
            color.a = ParserValue::Literal(1.0f);
        Expect(')');
        return color;
    }
    void ParseVectorLiteral(float out[4])
    {
        // Unlike ParseColorValue this accepts plain numbers only, as it reads property defaults.
        // With three numbers the fourth becomes 1: (2, 3, 4) gives 2, 3, 4, 1.
        Expect('(');
        out[0] = ExpectNumber();
        Expect(',');
        out[1] = ExpectNumber();
        Expect(',');
        out[2] = ExpectNumber();
        out[3] = Accept(',') ? ExpectNumber() : 1.0f;
        Expect(')');
    }

    // ---- structure ----
    void ParseShaderDefinition()
    {
        Expect(kTokShader);
        m_Shader->name = ExpectText(kTokString);
        // Set as soon as the header is read. ParseShaderText has emptied the recorded name
        // beforehand, so a failure before this point leaves it empty.
        SetRecordedShaderName(m_Shader->name);
        Expect('{');
        // The property block is optional and has its place directly after the opening brace.
        // ParseShaderItems does not know the token, so a later or second block is a syntax error.
        if (Accept(kTokProperties))
        {
            Expect('{');
            // The loop cannot run past the end of the text: ParseProperty fails on any token that
            // starts no property.
            while (!Accept('}'))
                ParseProperty();
        }
        ParseShaderItems();
        Expect('}');
    }

    // Reads items until a token starts none, then returns without an error and leaves the
    // judgement to the caller's Expect('}'). Sub-shaders inside categories go to the same flat
    // list as the others, in text order.
    void ParseShaderItems()
    {
        for (;;)
        {
            if (Accept(kTokCategory))
            {
                NestingGuard guard(*this);
                Expect('{');
                // Copies an element of the vector into the vector itself, which push_back allows
                // even when it has to reallocate.
                m_States.push_back(Top());
                // A category's state commands come before its items. One placed after a nested
                // sub-shader ends ParseShaderItems and then fails at the closing brace.
                while (ParseStateCommand())
                {
                }
                ParseShaderItems();
                Expect('}');
                m_States.pop_back();
            }
            else if (Accept(kTokSubShader))
                ParseSubShader();
            else if (Accept(kTokFallback))
            {
                if (Accept(kTokFalse))
                    m_Shader->fallbackOff = true;
                else
                {
                    m_Shader->fallback = ExpectText(kTokString);
                    // A number after the fallback name is accepted and dropped.
                    if (Accept(','))
                        ExpectNumber();
                }
            }
            else if (Accept(kTokDependency))
            {
                // The name is kept in a local so that it is read before the equals sign. The two
                // texts cannot both be read as call arguments, whose order of evaluation is not
                // fixed.
                std::string dependency = ExpectText(kTokString);
                Expect('=');
                m_Shader->dependencies.emplace_back(std::move(dependency), ExpectText(kTokString));
            }
            else if (Accept(kTokCustomEditor))
                m_Shader->customEditor = ExpectText(kTokString);
            else
                return;
        }
    }

    void ParseSubShader()
    {
        Expect('{');
        m_States.push_back(Top());
        auto subShader = std::make_unique<ParserSubShader>();
        // A sub-shader needs at least one pass. While this is false a closing brace is handed to
        // ParsePassItem, which fails on it, so an empty sub-shader is a syntax error.
        bool anyPass = false;
        for (;;)
        {
            // State commands may stand between passes. Each one affects the passes that follow it,
            // because a pass copies the state at its own opening brace.
            while (ParseStateCommand())
            {
            }
            if (Is('}') && anyPass)
                break;
            ParsePassItem(*subShader);
            anyPass = true;
        }
        Expect('}');
        // Tags and level of detail are read at the closing brace, so commands after the last pass
        // count too. They have to be taken before the pop, which destroys this state. Tags set
        // inside a pass are absent, as they went into the pass's own copy.
        subShader->tags = Top().tags;
        subShader->lod = Top().lod;
        m_States.pop_back();
        m_Shader->subShaders.push_back(std::move(subShader));
    }

    void ParsePassItem(ParserSubShader& subShader)
    {
        auto pass = std::make_unique<ParserPass>();
        if (Accept(kTokPass))
        {
            Expect('{');
            m_States.push_back(Top());
            // Program blocks are state commands, so they are also accepted outside a pass.
            // Emptying the slots here makes sure a pass receives only the programs between its own
            // braces.
            for (std::unique_ptr<ParserProgram>& slot : m_Programs)
                slot.reset();
            while (ParseStateCommand())
            {
            }
            // Texture stages follow all the state commands of a pass; a state command after the
            // first SetTexture fails at the closing brace.
            while (Is(kTokSetTexture))
                ParseTextureStage(*pass);
            Expect('}');
            pass->kind = ParserPass::kNormal;
            // The pass keeps the complete merged state, including everything inherited from its
            // sub-shader and categories, so a reader of the tree need not look at the enclosing
            // blocks.
            pass->state = Top();
            for (int i = 0; i < 6; ++i)
                pass->programs[i] = std::move(m_Programs[i]);
            m_States.pop_back();
        }
        else if (Accept(kTokGrabPass))
        {
            pass->kind = ParserPass::kGrabPass;
            Expect('{');
            // The entries may come in any order or be left out. A repeated name or texture name
            // replaces the earlier one, while tag blocks add up. A grab pass takes no copy of the
            // render state.
            for (;;)
            {
                if (Accept(kTokTags))
                    ParseTagBlock(pass->grabTags);
                else if (Accept(kTokName))
                    pass->grabName = ToUpper(ExpectText(kTokString));
                else if (Is(kTokString))
                    pass->grabTextureName = ExpectText(kTokString);
                else
                    break;
            }
            Expect('}');
        }
        else if (Accept(kTokUsePass))
        {
            pass->kind = ParserPass::kUsePass;
            pass->usePass = ExpectText(kTokString);
        }
        else
            Fail();
        subShader.passes.push_back(std::move(pass));
    }

    void ParseTagBlock(std::map<int, int>& tags)
    {
        Expect('{');
        for (;;)
        {
            // Name and value must be the same kind of token, both quoted or both bare words; a
            // mixed pair is a syntax error.
            if (Is(kTokIdentifier) || Is(kTokString))
            {
                const int type = m_Token.type;
                std::string name = ExpectText(type);
                Expect('=');
                std::string value = ExpectText(type);
                // Both sides are stored as registry IDs. The block adds to the tags already in the
                // map, so inherited tags stay, and a tag named again takes the newer value.
                tags[GetShaderTagID(name)] = GetShaderTagID(value);
            }
            else
                break;
        }
        Expect('}');
    }

    // ---- properties ----
    void ParseProperty()
    {
        ParserProperty property;
        while (Is(kTokBracketName))
        {
            const std::string attribute = ExpectText(kTokBracketName);
            // Known attributes become bits and are matched without regard to case.
            // [HideInInspector][HDR] gives 1 | 16 = 17, and Gamma and sRGB share the bit 32. An
            // attribute not in the table is kept as text in its original spelling.
            static const struct
            {
                const char* name;
                int flag;
            } kAttributes[] = {{"HideInInspector", 1},
                               {"PerRendererData", 2},
                               {"NoScaleOffset", 4},
                               {"Normal", 8},
                               {"HDR", 16},
                               {"Gamma", 32},
                               {"sRGB", 32}};
            int flag = 0;
            for (const auto& known : kAttributes)
                if (ToUpper(attribute) == ToUpper(known.name))
                    flag = known.flag;
            if (flag)
                property.flags |= flag;
            else
                property.attributes.push_back(attribute);
        }
        property.name = ExpectText(kTokIdentifier);
        Expect('(');
        property.description = ExpectText(kTokString);
        Expect(',');
        if (Accept(kTokColor))
        {
            property.type = ParserProperty::kColor;
            Expect(')');
            Expect('=');
            ParseVectorLiteral(property.defaultValue);
        }
        else if (Accept(kTokVector))
        {
            property.type = ParserProperty::kVector;
            Expect(')');
            Expect('=');
            ParseVectorLiteral(property.defaultValue);
        }
        else if (Accept(kTokFloat))
        {
            Expect(')');
            Expect('=');
            // A property declared as a float but given a parenthesised default is stored as a
            // vector, so its type is known only after the equals sign.
            if (Is('('))
            {
                property.type = ParserProperty::kVector;
                ParseVectorLiteral(property.defaultValue);
            }
            else
            {
                property.type = ParserProperty::kFloat;
                property.defaultValue[0] = ExpectNumber();
            }
        }
        else if (Accept(kTokRange))
        {
            property.type = ParserProperty::kRange;
            Expect('(');
            // The limits take elements 1 and 2 and the default takes element 0: Range(0, 5) with
            // default 2 gives 2, 0, 5. The default is not compared with the limits.
            property.defaultValue[1] = ExpectNumber();
            Expect(',');
            property.defaultValue[2] = ExpectNumber();
            // The first parenthesis closes the limits, the second the property's own list.
            Expect(')');
            Expect(')');
            Expect('=');
            property.defaultValue[0] = ExpectNumber();
        }
        else if (Is(kTokTexDimension))
        {
            property.type = ParserProperty::kTexture;
            property.textureDimension = ExpectInt(kTokTexDimension);
            Expect(')');
            Expect('=');
            property.defaultTextureName = ExpectText(kTokString);
            // The block after a texture default is read so that shaders carrying it still parse.
            // Nothing in it changes the property; some entries add a warning.
            if (Accept('{'))
            {
                for (;;)
                {
                    if (Is(kTokTexDimension))
                        ExpectInt(kTokTexDimension); // the dimension above holds
                    else if (Accept(kTokTexGen))
                    {
                        ExpectInt(kTokTexGenMode);
                        AddError("Fixed function TexGen used; it doesn't do anything now", true);
                    }
                    else if (Accept(kTokMatrix))
                    {
                        const std::string name = ExpectText(kTokBracketName);
                        AddError("Fixed function texture matrix '" + name +
                                     "' used; they don't do anything now",
                                 true);
                    }
                    else if (!Accept(kTokLightmapMode))
                        break;
                }
                Expect('}');
            }
        }
        else
            Fail();
        m_Shader->properties.push_back(std::move(property));
    }

    // ---- state commands ----
    // One command changing the state on top of the stack; false when none starts here.
    bool ParseStateCommand()
    {
        // This reference is held while the arguments are parsed. That works because no state
        // command pushes or pops m_States; a new command that does so must fetch Top() again.
        ParserRenderState& state = Top();
        switch (m_Token.type)
        {
        case kTokLOD:
            Advance();
            state.lod = ExpectIntegerNumber("LOD");
            return true;
        case kTokName:
            Advance();
            // Stored in upper case, so names that differ only in case become equal.
            state.name = ToUpper(ExpectText(kTokString));
            return true;
        case kTokTags:
            Advance();
            ParseTagBlock(state.tags);
            return true;
        case kTokBindChannels:
            Advance();
            ParseChannelBindings(state.channels);
            return true;
        case kTokMaterial:
            Advance();
            ParseMaterialBlock();
            return true;
        case kTokFog:
            Advance();
            ParseFogBlock();
            return true;
        case kTokStencil:
            Advance();
            ParseStencilBlock();
            return true;
        case kTokColor:
            Advance();
            state.constantColor = ParseColorValue();
            return true;
        case kTokLighting:
            Advance();
            state.lighting = ParseBool();
            return true;
        case kTokAlphaToMask:
            Advance();
            state.alphaToMask = ParseSwitchValue();
            return true;
        case kTokZTest:
            Advance();
            if (Accept(kTokTrue))
                state.depthTest = ParserValue::Literal(4.0f);
            else if (Accept(kTokFalse))
                state.depthTest = ParserValue::Literal(0.0f);
            else
                state.depthTest = ParseEnumValue(kTokComparison);
            return true;
        case kTokZWrite:
            Advance();
            state.depthWrite = ParseSwitchValue();
            return true;
        case kTokColorMaterial:
            Advance();
            state.colorMaterialMode = ExpectInt(kTokColorMaterialMode);
            return true;
        case kTokColorMask:
            Advance();
            if (Accept(kTokFalse))
                state.colorMask = ParserValue::Literal(0.0f);
            else
                state.colorMask = ParseEnumValue(kTokMask);
            return true;
        case kTokAlphaTest:
            Advance();
            // Switching the test off reads no reference value and leaves the inherited one in
            // place. Every other form must be followed by one.
            if (Accept(kTokFalse))
                state.alphaTestFunction = 0;
            else
            {
                if (Accept(kTokTrue))
                    state.alphaTestFunction = 4;
                else
                    state.alphaTestFunction = int(ParseEnumValue(kTokComparison).value);
                state.alphaTestReference = ParseValue();
            }
            return true;
        case kTokCull:
            Advance();
            if (Accept(kTokFalse))
                state.cull = ParserValue::Literal(0.0f);
            else
                state.cull = ParseEnumValue(kTokCullMode);
            return true;
        case kTokBlend:
            Advance();
            if (Accept(kTokFalse))
            {
                // Colour and alpha factors are both written, so a separate alpha blend inherited
                // from an enclosing block does not survive.
                state.srcBlend = state.srcBlendAlpha = ParserValue::Literal(1.0f);
                state.dstBlend = state.dstBlendAlpha = ParserValue::Literal(0.0f);
            }
            else
            {
                state.srcBlend = ParseEnumValue(kTokBlendFactor);
                state.dstBlend = ParseEnumValue(kTokBlendFactor);
                // Without a second pair the alpha factors copy the colour factors rather than
                // keeping inherited ones. BlendOp below follows the same rule.
                if (Accept(','))
                {
                    state.srcBlendAlpha = ParseEnumValue(kTokBlendFactor);
                    state.dstBlendAlpha = ParseEnumValue(kTokBlendFactor);
                }
                else
                {
                    state.srcBlendAlpha = state.srcBlend;
                    state.dstBlendAlpha = state.dstBlend;
                }
            }
            return true;
        case kTokBlendOp:
            Advance();
            state.blendOp = ParseEnumValue(kTokBlendOpValue);
            state.blendOpAlpha = Accept(',') ? ParseEnumValue(kTokBlendOpValue) : state.blendOp;
            return true;
        case kTokSeparateSpecular:
            Advance();
            state.separateSpecular = ParseBool();
            return true;
        case kTokOffset:
            Advance();
            state.offsetFactor = ParseValue();
            Expect(',');
            state.offsetUnits = ParseValue();
            return true;
        case kTokGpuProgramID:
            Advance();
            state.gpuProgramID = ExpectIntegerNumber("GpuProgramID");
            return true;
        case kTokProgram:
            Advance();
            // The result goes to m_Programs and not to the state on the stack, so programs are not
            // inherited like other settings.
            ParseProgram();
            return true;
        default:
            // The token is left unread, so the caller can go on to test it for a pass, an item or
            // a closing brace.
            return false;
        }
    }

    void ParseChannelBindings(ChannelAssigns& channels)
    {
        Expect('{');
        // At least one Bind is required; an empty block is a syntax error.
        do
        {
            Expect(kTokBind);
            const std::string source = ExpectText(kTokString);
            Expect(',');
            const int target = ExpectInt(kTokChannel);
            const int s = GetShaderChannelFromName(source);
            // A target of -1 or from 12 to 27 goes with any source. Otherwise source 0 pairs with
            // target 0, sources 1 and 2 pair crosswise with targets 2 and 1, and sources 3 to 7
            // take targets 3 to 11. So source 4 to target 5 is accepted and source 1 to target 1
            // is not.
            const bool valid = target == -1 || (target >= 12 && target <= 27) || (s == 0 && target == 0) ||
                               (s == 1 && target == 2) || (s == 2 && target == 1) ||
                               (s >= 3 && s <= 7 && target >= 3 && target <= 11);
            // A bad pair is recorded as an error and left out, and the remaining pairs are still
            // read.
            if (!valid)
                AddError("Invalid channel binding (" + std::to_string(s) + " to " + std::to_string(target) +
                             ")",
                         false);
            else
                channels.Bind(s, target);
        } while (Is(kTokBind));
        Expect('}');
    }

    void ParseMaterialBlock()
    {
        Expect('{');
        ParserRenderState& state = Top();
        // Entries may come in any order, and a repeated one replaces the earlier. Whatever is not
        // named keeps its inherited value.
        for (;;)
        {
            if (Accept(kTokAmbient))
                state.ambient = ParseColorValue();
            else if (Accept(kTokDiffuse))
                state.diffuse = ParseColorValue();
            else if (Accept(kTokSpecular))
                state.specular = ParseColorValue();
            else if (Accept(kTokEmission))
                state.emission = ParseColorValue();
            else if (Accept(kTokShininess))
                state.shininess = ParseValue();
            else
                break;
        }
        Expect('}');
    }

    void ParseFogBlock()
    {
        Expect('{');
        ParserRenderState& state = Top();
        for (;;)
        {
            // Each assignment replaces the whole value, including the property ID that the state's
            // constructor put there, so a literal here cuts the link to the default fog property.
            if (Accept(kTokColor))
                state.fogColor = ParseColorValue();
            else if (Accept(kTokMode))
                state.fogMode = ExpectInt(kTokFogMode);
            else if (Accept(kTokDensity))
                state.fogDensity = ParseValue();
            else if (Accept(kTokRange))
            {
                state.fogStart = ParseValue();
                Expect(',');
                state.fogEnd = ParseValue();
            }
            else
                break;
        }
        Expect('}');
    }

    void ParseStencilBlock()
    {
        Expect('{');
        ParserRenderState& state = Top();
        for (;;)
        {
            // A continue inside the switch goes on with the loop. A token that is no stencil entry
            // breaks out of the switch and reaches the break below it, which ends the loop.
            switch (m_Token.type)
            {
            case kTokRef:
                Advance();
                state.stencilRef = ParseValue();
                continue;
            case kTokReadMask:
                Advance();
                state.stencilReadMask = ParseValue();
                continue;
            case kTokWriteMask:
                Advance();
                state.stencilWriteMask = ParseValue();
                continue;
            case kTokComp:
                Advance();
                // The plain entries fill a set of their own, beside the front and back ones. The
                // three are not merged here, so their order in the text makes no difference
                // between sets.
                state.stencilBoth.comparison = ParseEnumValue(kTokComparison);
                continue;
            case kTokStencilPass:
                Advance();
                state.stencilBoth.passOp = ParseEnumValue(kTokStencilOp);
                continue;
            case kTokFail:
                Advance();
                state.stencilBoth.failOp = ParseEnumValue(kTokStencilOp);
                continue;
            case kTokZFail:
                Advance();
                state.stencilBoth.depthFailOp = ParseEnumValue(kTokStencilOp);
                continue;
            case kTokCompFront:
                Advance();
                state.stencilFront.comparison = ParseEnumValue(kTokComparison);
                continue;
            case kTokPassFront:
                Advance();
                state.stencilFront.passOp = ParseEnumValue(kTokStencilOp);
                continue;
            case kTokFailFront:
                Advance();
                state.stencilFront.failOp = ParseEnumValue(kTokStencilOp);
                continue;
            case kTokZFailFront:
                Advance();
                state.stencilFront.depthFailOp = ParseEnumValue(kTokStencilOp);
                continue;
            case kTokCompBack:
                Advance();
                state.stencilBack.comparison = ParseEnumValue(kTokComparison);
                continue;
            case kTokPassBack:
                Advance();
                state.stencilBack.passOp = ParseEnumValue(kTokStencilOp);
                continue;
            case kTokFailBack:
                Advance();
                state.stencilBack.failOp = ParseEnumValue(kTokStencilOp);
                continue;
            case kTokZFailBack:
                Advance();
                state.stencilBack.depthFailOp = ParseEnumValue(kTokStencilOp);
                continue;
            default:
                break;
            }
            break;
        }
        Expect('}');
    }

    // ---- texture stages ----
    int ParseCombinerSource()
    {
        if (Accept(kTokOne))
        {
            Expect('-');
            // An inverted source is the source code plus 8: "one - x" with x = 2 gives 10.
            return ExpectInt(kTokCombinerSource) + 8;
        }
        return ExpectInt(kTokCombinerSource);
    }
    int ParseCombinerScale()
    {
        // The scale is an optional suffix. Without one nothing is consumed and the factor is 1.
        if (Accept(kTokDouble))
            return 2;
        if (Accept(kTokQuad))
            return 4;
        return 1;
    }
    // Packs a combiner into one word: scale in the top byte, then the first source, the operation
    // and the second source. Scale 1, sources 1 and 3 and operation 2 give 0x01010203. Each part
    // is cut to 8 bits so that none can spill into its neighbour.
    uint32_t CombinerWord(int scale, int a, int op, int b)
    {
        return (uint32_t(scale & 0xFF) << 24) | (uint32_t(a & 0xFF) << 16) | (uint32_t(op & 0xFF) << 8) |
               uint32_t(b & 0xFF);
    }
    // Reads a, a * b, a * b + c, a + b, a - b or a lerp(t) b, each with an optional scale. Forms
    // marked as removed still parse, with a warning, and yield the word of a related form, so the
    // shader loads but may combine differently.
    uint32_t ParseCombiner()
    {
        const int a = ParseCombinerSource();
        if (Accept('*'))
        {
            const int b = ParseCombinerSource();
            if (Accept('+'))
            {
                if (Accept('-'))
                    AddError("Support for SetTexture combiner *+- has been removed", true);
                const int c = ParseCombinerSource();
                // In the three-source form the operation byte carries the middle source as b +
                // 0xA0, so b = 2 gives 0xA2. The sources are read into locals first: the scale
                // stands last in the text, and the order in which call arguments are evaluated is
                // not fixed.
                return CombinerWord(ParseCombinerScale(), a, b + 0xA0, c);
            }
            if (Accept('-'))
            {
                // Gives the same word as a * b + c.
                AddError("Support for SetTexture combiner *- has been removed", true);
                const int c = ParseCombinerSource();
                return CombinerWord(ParseCombinerScale(), a, b + 0xA0, c);
            }
            return CombinerWord(ParseCombinerScale(), a, 1, b);
        }
        int op = -1;
        if (Accept('+'))
        {
            op = 2;
            if (Accept('-'))
                AddError("Support for SetTexture combiner +- has been removed", true);
        }
        else if (Accept('-'))
            op = 4;
        else if (Accept(kTokDot3))
        {
            op = 2;
            AddError("Support for SetTexture combiner dot3 has been removed", true);
        }
        else if (Accept(kTokDot3RGBA))
        {
            op = 2;
            AddError("Support for SetTexture combiner dot3rgba has been removed", true);
        }
        else if (Accept(kTokLerp))
        {
            Expect('(');
            // The blend source is folded into the operation as its code plus 128, so source 3
            // gives 131. It is read directly and not through ParseCombinerSource, so "one - x" is
            // not accepted here.
            op = ExpectInt(kTokCombinerSource) + 128;
            Expect(')');
        }
        // No operator followed, so the stage passes one source through with operation and second
        // source 0.
        if (op < 0)
            return CombinerWord(ParseCombinerScale(), a, 0, 0);
        const int b = ParseCombinerSource();
        return CombinerWord(ParseCombinerScale(), a, op, b);
    }
    void ParseTextureStage(ParserPass& pass)
    {
        Expect(kTokSetTexture);
        ParserTextureStage stage;
        stage.textureNameId = PropertyIdOfText(ExpectText(kTokBracketName));
        if (Accept('{'))
        {
            for (;;)
            {
                if (Accept(kTokConstantColor))
                {
                    stage.constantColor = ParseColorValue();
                    stage.hasConstantColor = true;
                }
                else if (Accept(kTokCombine))
                {
                    const uint32_t color = ParseCombiner();
                    if (Accept(','))
                    {
                        // With separate alpha both words get the bit 0x04 in each of their two
                        // source bytes: 0x01010203 becomes 0x01050207. A single combiner serves
                        // colour and alpha unchanged, without these bits.
                        stage.colorCombiner = color | 0x00040004u;
                        stage.alphaCombiner = ParseCombiner() | 0x00040004u;
                    }
                    else
                        stage.colorCombiner = stage.alphaCombiner = color;
                }
                else if (Accept(kTokMatrix))
                {
                    const std::string name = ExpectText(kTokBracketName);
                    if (name == "zelva_LightmapMatrix")
                        stage.usesLightmapMatrix = true;
                    else
                        AddError("Fixed function texture matrix '" + name +
                                     "' used; they don't do anything now",
                                 true);
                }
                else
                    break;
            }
            Expect('}');
        }
        pass.textureStages.push_back(stage);
    }

    // ---- programs ----
    void ParseProgram()
    {
        const std::string kind = ExpectText(kTokString);
        static const char* const kKinds[] = {"vp", "fp", "gp", "hp", "dp"};
        int slot = -1;
        // The kinds fill slots 1 to 5 in table order, so "vp" is 1 and "fp" is 2, matching
        // ProgramSlot. Slot 0 stays empty, and -1 marks an unknown kind.
        for (int i = 0; i < 5; ++i)
            if (kind == kKinds[i])
                slot = i + 1;
        // Kept because the errors below are added after the body has been read, when the lexer is
        // already further down.
        const int line = m_Lexer.GetLine();
        auto program = std::make_unique<ParserProgram>();
        Expect('{');
        while (Accept(kTokSubProgram))
        {
            bool skipped = false;
            // The helper answers true for a variant the renderer cannot use, so its result is the
            // skip flag. A variant without platform text is kept.
            if (Is(kTokString))
                skipped = IsSubProgramForRenderer(m_Renderer, ExpectText(kTokString).c_str());
            Expect('{');
            auto subProgram = std::make_unique<ParserSubProgram>();
            // A skipped variant is parsed in full, as that is how its closing brace is found. Its
            // syntax errors still fail the parse and its keywords are still registered.
            ParseSubProgramBody(*subProgram);
            Expect('}');
            if (!skipped)
                program->subPrograms.push_back(std::move(subProgram));
        }
        Expect('}');
        // An unknown kind is reported only after its block is consumed, so parsing can continue
        // behind it.
        if (slot < 0)
        {
            m_Errors.AddError("Shader program had errors", line, false);
            return;
        }
        if (m_Programs[slot])
            m_Errors.AddError("Shader program of type '" + kind + "' already exists", line, false);
        // When the kind occurs twice in a pass, the later program replaces the earlier one after
        // the error is recorded.
        m_Programs[slot] = std::move(program);
    }

    void ParseValueParam(std::vector<ParserValueParam>& values, std::vector<ParserValueParam>& matrices,
                         int type, bool vector, bool matrix)
    {
        ParserValueParam param;
        param.type = type;
        param.index = ExpectIntegerNumber("Parameter index");
        param.name = ExpectText(kTokBracketName);
        // A vector or matrix has a count of 4 unless a number after the name overrides it. A
        // scalar has 1 and takes no such number, so one written there ends the body and fails at
        // the closing brace.
        param.count = matrix ? 4 : (vector ? 4 : 1);
        if ((vector || matrix) && Is(kTokNumber))
            param.count = ExpectIntegerNumber("Parameter count");
        (matrix ? matrices : values).push_back(std::move(param));
    }

    void ParseSubProgramBody(ParserSubProgram& sub)
    {
        for (;;)
        {
            // Parameters belong to the constant buffer declared last, or to the variant itself
            // before the first one. The references are taken anew on each turn, because declaring
            // a buffer changes which one is last and may move the others in memory.
            std::vector<ParserValueParam>& values =
                sub.constantBuffers.empty() ? sub.values : sub.constantBuffers.back().values;
            std::vector<ParserValueParam>& matrices =
                sub.constantBuffers.empty() ? sub.matrices : sub.constantBuffers.back().matrices;
            switch (m_Token.type)
            {
            case kTokString:
                // A repeated string replaces the program text rather than adding to it.
                sub.text = ExpectText(kTokString);
                continue;
            case kTokBind:
            {
                Advance();
                const std::string source = ExpectText(kTokString);
                sub.channels.Bind(GetShaderChannelFromName(source), ExpectInt(kTokChannel));
                continue;
            }
            case kTokKeywords:
                Advance();
                Expect('{');
                while (Is(kTokString))
                    sub.keywords.Enable(FindOrCreateShaderKeyword(ExpectText(kTokString).c_str()));
                Expect('}');
                continue;
            // The third argument is the type code: 0 float, 1 int, 2 bool, 3 half, 4 short.
            // Vectors and matrices use the code of their element type.
            case kTokFloat:
                Advance();
                ParseValueParam(values, matrices, 0, false, false);
                continue;
            case kTokVector:
                Advance();
                ParseValueParam(values, matrices, 0, true, false);
                continue;
            case kTokScalarInt:
                Advance();
                ParseValueParam(values, matrices, 1, false, false);
                continue;
            case kTokVectorInt:
                Advance();
                ParseValueParam(values, matrices, 1, true, false);
                continue;
            case kTokScalarBool:
                Advance();
                ParseValueParam(values, matrices, 2, false, false);
                continue;
            case kTokVectorBool:
                Advance();
                ParseValueParam(values, matrices, 2, true, false);
                continue;
            case kTokScalarHalf:
                Advance();
                ParseValueParam(values, matrices, 3, false, false);
                continue;
            case kTokVectorHalf:
                Advance();
                ParseValueParam(values, matrices, 3, true, false);
                continue;
            case kTokScalarShort:
                Advance();
                ParseValueParam(values, matrices, 4, false, false);
                continue;
            case kTokVectorShort:
                Advance();
                ParseValueParam(values, matrices, 4, true, false);
                continue;
            case kTokMatrix:
                Advance();
                ParseValueParam(values, matrices, 0, false, true);
                continue;
            case kTokMatrixHalf:
                Advance();
                ParseValueParam(values, matrices, 3, false, true);
                continue;
            case kTokSetTexture:
            {
                Advance();
                ParserTextureParam texture;
                // With a leading index the sampler index is an optional number after the dimension
                // and defaults to the texture index. Without one both are the position in the
                // list, so the third texture gets 2. The size is read before the push, which makes
                // the count start at 0.
                if (Is(kTokNumber))
                {
                    texture.index = ExpectIntegerNumber("Texture index");
                    texture.name = ExpectText(kTokBracketName);
                    texture.dimension = ExpectInt(kTokTexDimension);
                    texture.samplerIndex =
                        Is(kTokNumber) ? ExpectIntegerNumber("Sampler index") : texture.index;
                }
                else
                {
                    texture.name = ExpectText(kTokBracketName);
                    texture.dimension = ExpectInt(kTokTexDimension);
                    texture.index = texture.samplerIndex = int(sub.textures.size());
                }
                sub.textures.push_back(std::move(texture));
                continue;
            }
            case kTokConstBuffer:
            {
                Advance();
                ParserConstantBuffer buffer;
                buffer.name = ExpectText(kTokString);
                buffer.size = ExpectIntegerNumber("Constant buffer size");
                // From here on value and matrix parameters go to this buffer. There is no closing
                // mark, so it stays current until the next buffer or the end of the variant.
                sub.constantBuffers.push_back(std::move(buffer));
                continue;
            }
            case kTokBindCB:
            {
                Advance();
                std::string name = ExpectText(kTokString);
                // The name was read into a local first, because two reads as arguments of one call
                // could run in either order.
                sub.constantBufferBindings.emplace_back(std::move(name),
                                                        ExpectIntegerNumber("Constant buffer binding"));
                continue;
            }
            case kTokSetBuffer:
            {
                Advance();
                // The text gives the index before the name while the pair stores the name first,
                // so the index is read in a statement of its own.
                const int index = ExpectIntegerNumber("Buffer index");
                sub.buffers.emplace_back(ExpectText(kTokBracketName), index);
                continue;
            }
            default:
                return;
            }
        }
    }

    ShaderLabLexer m_Lexer;
    LexerTokenValue m_Token;
    // The caller's list, also handed to the lexer, so messages from both end up together.
    ShaderErrors& m_Errors;
    int m_Renderer;
    ParserShader* m_Shader = nullptr;
    // The innermost open block is last. Every push is matched by a pop at the closing brace; on a
    // failure the whole stack goes with the parser.
    std::vector<ParserRenderState> m_States;
    // Programs of the pass being read, indexed by slot. They are moved into the pass at its
    // closing brace, which leaves the slots null again.
    std::unique_ptr<ParserProgram> m_Programs[6];
    int m_Nesting = 0;
};
} // namespace

// Sets the values a shader starts from before any command has run. All later states are copies of
// one built here.
ParserRenderState::ParserRenderState()
{
    constantColor.a = ParserValue::Literal(1.1f);
    for (ParserColor* color : {&diffuse, &ambient, &specular, &emission})
        color->a = ParserValue::Literal(1.0f);
    // Fog values are tied to these named properties from the start, so a shader without a Fog
    // block still refers to them.
    fogStart.propertyId = PropertyNameToID("zelva_FogStart");
    fogEnd.propertyId = PropertyNameToID("zelva_FogEnd");
    fogDensity.propertyId = PropertyNameToID("zelva_FogDensity");
    fogColor.propertyId = PropertyNameToID("zelva_FogColor");
}

std::vector<std::string> GetGLPlatformNames()
{
    std::vector<std::string> names;
    const GraphicsCapsGLES& gles = GetGraphicsCaps().gles;
    // Reads at most 10 entries whatever count the capabilities report, and leaves out null ones.
    for (int i = 0; i < gles.shaderPrefixCount && i < 10; ++i)
        if (gles.shaderPrefixes[i])
            names.push_back(gles.shaderPrefixes[i]);
    return names;
}

int GetD3D11FeatureLevel()
{
    return GetGraphicsCaps().d3d11FeatureLevel;
}

// True means that the variant must be skipped: the platform text does not name the renderer. Null
// text gives false, as does a renderer type not listed below, so those variants are kept.
bool IsSubProgramForRenderer(int rendererType, const char* platformText)
{
    if (!platformText)
        return false;
    // Looks for the name anywhere in the text, so one text can list several platforms and
    // "d3d11_9x" also counts as "d3d11".
    auto has = [&](const char* name) { return std::strstr(platformText, name) != nullptr; };
    switch (rendererType)
    {
    case kGfxRendererOpenGL:
        return !has("opengl");
    case kGfxRendererD3D9:
        return !has("d3d9");
    case kGfxRendererD3D11:
        // Below feature level 3 the text must contain "_9x" as well. At level 2 "d3d11" is skipped
        // and "d3d11_9x" kept; at level 3 both are kept.
        return !has("d3d11") || (GetD3D11FeatureLevel() < 3 && !has("_9x"));
    case kGfxRendererPS3:
        return !has("ps3");
    case kGfxRendererXenon:
        return !has("xbox360");
    case kGfxRendererOpenGLES20:
    case kGfxRendererOpenGLES3x:
    case kGfxRendererOpenGLCore:
        // One matching platform name is enough to keep the variant. With an empty name list every
        // variant that carries platform text is skipped.
        for (const std::string& name : GetGLPlatformNames())
            if (has(name.c_str()))
                return false;
        return true;
    case kGfxRendererPSVita:
        return !has("psp2");
    case kGfxRendererPS4:
        return !has("ps4");
    case kGfxRendererXboxOne:
        return !has("xboxone");
    default:
        return false;
    }
}

std::unique_ptr<ParserShader> ParseShaderText(const char* text, size_t length, int rendererType,
                                              ShaderErrors& errors)
{
    // Null text is treated as empty. The zero length also keeps the test below from reading
    // through the null pointer.
    if (!text)
        length = 0;
    // Skips a UTF-8 byte order mark. The length is tested first so that three bytes exist, and the
    // casts matter because a signed char holding 0xEF would compare as a negative number.
    if (length > 2 && static_cast<unsigned char>(text[0]) == 0xEF &&
        static_cast<unsigned char>(text[1]) == 0xBB && static_cast<unsigned char>(text[2]) == 0xBF)
    {
        text += 3;
        length -= 3;
    }
    // Clears the name left by an earlier parse, which would otherwise stay recorded until this
    // shader's header is read.
    SetRecordedShaderName(std::string());
    try
    {
        ShaderLabRecursiveParser parser(text, length, rendererType, errors);
        // Syntax failures have already become null inside Run, so only running out of memory is
        // left to catch here.
        return parser.Run();
    }
    catch (const std::bad_alloc&)
    {
        // Running out of memory fails this parse instead of the process.
        errors.AddError("Parse error: memory exhausted", 0, false);
        return nullptr;
    }
}
} // namespace ShaderLab
