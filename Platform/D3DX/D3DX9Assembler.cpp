/*
 * Turns shader assembly text into Direct3D 9 tokens in one pass, line by line. D3DXAssembleShader
 * checks its arguments, hands the text to an Assembler and copies the tokens or the error text
 * into a buffer for the caller. Run takes the version line first, since the model it sets decides
 * which instructions and registers later lines may use. Later statements go to the instruction,
 * dcl or def parser, which turn operands into parameter tokens and pass them to Emit. m_Error
 * doubles as the failure flag: the first Fail sets it, and Run then stops.
 */
#include "Platform/D3DX/D3DX9.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace d3dx
{
namespace
{
// Register files: the type number of the token format and the count of registers.
enum RegisterType : std::uint32_t
{
    kRegTemp = 0,
    kRegInput = 1,
    kRegConst = 2,
    // One type number serves two files: a0 in vertex shaders and the t registers in pixel shaders.
    // ParseRegister keeps them apart by stage; the token alone cannot tell which one it holds.
    kRegAddrOrTexture = 3,
    kRegRastOut = 4,
    kRegAttrOut = 5,
    kRegOutput = 6, // texture-coordinate outputs, and the outputs of vertex model 3
    kRegConstInt = 7,
    kRegColorOut = 8,
    kRegDepthOut = 9,
    kRegSampler = 10,
    kRegConstBool = 14,
    kRegLoop = 15,
    kRegMisc = 17,
    kRegPredicate = 19,
};

constexpr std::uint32_t kEndToken = 0x0000FFFFu;
constexpr std::uint32_t kOpDcl = 31;
constexpr std::uint32_t kOpDefB = 47;
constexpr std::uint32_t kOpDefI = 48;
constexpr std::uint32_t kOpTex = 66;
constexpr std::uint32_t kOpTexKill = 65;
constexpr std::uint32_t kOpDef = 81;
constexpr std::uint32_t kOpSinCos = 37;

struct Model
{
    bool pixel;
    int major;
};

enum StageRule : std::uint8_t
{
    kAny,
    kVertexOnly,
    kPixelOnly,
    kModel3Only,
};

struct Instruction
{
    const char* name;
    std::uint32_t opcode;
    std::uint8_t destinations;
    std::uint8_t sources;
    StageRule rule;
    std::uint32_t control; // bits 16-23 of the instruction token
};

// Names must be lower case and free of underscores, because ParseStatement lowers the word and
// ParseInstruction cuts it at the first underscore before the lookup.
const Instruction kInstructions[] = {
    {"nop", 0, 0, 0, kAny, 0},
    {"mov", 1, 1, 1, kAny, 0},
    {"add", 2, 1, 2, kAny, 0},
    {"sub", 3, 1, 2, kAny, 0},
    {"mad", 4, 1, 3, kAny, 0},
    {"mul", 5, 1, 2, kAny, 0},
    {"rcp", 6, 1, 1, kAny, 0},
    {"rsq", 7, 1, 1, kAny, 0},
    {"dp3", 8, 1, 2, kAny, 0},
    {"dp4", 9, 1, 2, kAny, 0},
    {"min", 10, 1, 2, kAny, 0},
    {"max", 11, 1, 2, kAny, 0},
    {"slt", 12, 1, 2, kAny, 0},
    {"sge", 13, 1, 2, kAny, 0},
    {"exp", 14, 1, 1, kAny, 0},
    {"log", 15, 1, 1, kAny, 0},
    {"lit", 16, 1, 1, kVertexOnly, 0},
    {"dst", 17, 1, 2, kVertexOnly, 0},
    {"lrp", 18, 1, 3, kAny, 0},
    {"frc", 19, 1, 1, kAny, 0},
    {"m4x4", 20, 1, 2, kAny, 0},
    {"m4x3", 21, 1, 2, kAny, 0},
    {"m3x4", 22, 1, 2, kAny, 0},
    {"m3x3", 23, 1, 2, kAny, 0},
    {"m3x2", 24, 1, 2, kAny, 0},
    {"pow", 32, 1, 2, kAny, 0},
    {"crs", 33, 1, 2, kAny, 0},
    {"abs", 35, 1, 1, kAny, 0},
    {"nrm", 36, 1, 1, kAny, 0},
    {"mova", 46, 1, 1, kVertexOnly, 0},
    {"expp", 78, 1, 1, kVertexOnly, 0},
    {"logp", 79, 1, 1, kVertexOnly, 0},
    {"cmp", 88, 1, 3, kPixelOnly, 0},
    {"dp2add", 90, 1, 3, kPixelOnly, 0},
    {"dsx", 91, 1, 1, kPixelOnly, 0},
    {"dsy", 92, 1, 1, kPixelOnly, 0},
    {"texld", kOpTex, 1, 2, kPixelOnly, 0},
    {"texldp", kOpTex, 1, 2, kPixelOnly, 1u << 16},
    {"texldb", kOpTex, 1, 2, kPixelOnly, 2u << 16},
    {"texldl", 95, 1, 2, kModel3Only, 0},
    {"texkill", kOpTexKill, 1, 0, kPixelOnly, 0},
    {"sincos", kOpSinCos, 1, 3, kAny, 0},
};

struct Usage
{
    const char* name;
    std::uint32_t value;
};
const Usage kUsages[] = {
    {"position", 0}, {"blendweight", 1}, {"blendindices", 2}, {"normal", 3},     {"psize", 4},
    {"texcoord", 5}, {"tangent", 6},     {"binormal", 7},     {"tessfactor", 8}, {"positiont", 9},
    {"color", 10},   {"fog", 11},        {"depth", 12},       {"sample", 13},
};
const Usage kSamplerTypes[] = {{"2d", 2}, {"cube", 3}, {"volume", 4}};

// Good for a single Run, as the line counter, tokens and error are not reset. It keeps a view of
// the caller's text, which must stay alive as long as the parsing goes on.
class Assembler
{
public:
    Assembler(const char* text, std::uint32_t length) : m_Text(text, length) {}

    bool Run()
    {
        size_t position = 0;
        bool haveVersion = false;
        // The bound is inclusive so that an empty text still counts as one line; substr allows a
        // start equal to the size. After the last line, position becomes end + 1, which is past
        // the size and ends the loop.
        while (position <= m_Text.size() && m_Error.empty())
        {
            size_t end = m_Text.find('\n', position);
            if (end == std::string_view::npos)
                end = m_Text.size();
            // Counted before blank and comment lines are skipped, so errors give the line number
            // in the caller's text, starting at 1.
            ++m_Line;
            std::string_view line = StripComment(m_Text.substr(position, end - position));
            position = end + 1;
            if (line.empty())
                continue;
            if (!haveVersion)
            {
                haveVersion = ParseVersion(line);
                if (!haveVersion && m_Error.empty())
                    Fail("the text must begin with vs_2_0, vs_3_0, ps_2_0 or ps_3_0");
                continue;
            }
            ParseStatement(line);
        }
        // True when the text holds nothing but blanks and comments. The counter then stands at the
        // last line, so it is set back to 1 for the message.
        if (m_Error.empty() && !haveVersion)
        {
            m_Line = 1;
            Fail("the text must begin with vs_2_0, vs_3_0, ps_2_0 or ps_3_0");
        }
        if (!m_Error.empty())
            return false;
        m_Tokens.push_back(kEndToken);
        return true;
    }

    const std::vector<std::uint32_t>& Tokens() const { return m_Tokens; }
    const std::string& Error() const { return m_Error; }

private:
    // The casts are needed because isspace is undefined for negative values, which bytes above
    // 0x7F give where char is signed. Trimming also drops the carriage return of CRLF lines, which
    // would spoil the exact version match.
    static std::string_view Trim(std::string_view text)
    {
        while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())))
            text.remove_prefix(1);
        while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
            text.remove_suffix(1);
        return text;
    }
    static std::string_view StripComment(std::string_view line)
    {
        const size_t slashes = line.find("//");
        const size_t semicolon = line.find(';');
        // npos is the largest size_t, so the minimum is the earlier of the two marks, or npos when
        // neither is there.
        const size_t cut = std::min(slashes, semicolon);
        return Trim(cut == std::string_view::npos ? line : line.substr(0, cut));
    }
    static bool Equal(std::string_view a, const char* b) { return a == std::string_view(b); }

    // Keeps the first error and ignores later ones. The prefix makes m_Error non-empty whatever
    // the message is, and Run depends on that to see the failure.
    void Fail(const std::string& message)
    {
        if (!m_Error.empty())
            return;
        char prefix[32];
        std::snprintf(prefix, sizeof(prefix), "(%d): error: ", m_Line);
        m_Error = prefix + message;
    }
    // Limits error texts to 64 bytes of input and replaces bytes outside printable ASCII. An
    // embedded NUL would otherwise cut short the C string the caller reads.
    static std::string Quoted(std::string_view text)
    {
        std::string shown(text.substr(0, 64));
        for (char& c : shown)
            if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7F)
                c = '?';
        return "'" + shown + "'";
    }

    // Matches the stripped line with case, unlike instruction words, so VS_2_0 is not taken. A
    // match sets m_Model and writes the first token: ps_3_0 gives 0xFFFF0000 | 3 << 8 =
    // 0xFFFF0300. A mismatch returns false without an error, which Run then reports.
    bool ParseVersion(std::string_view line)
    {
        struct Version
        {
            const char* text;
            bool pixel;
            int major;
        };
        const Version kVersions[] = {
            {"vs_2_0", false, 2}, {"vs_3_0", false, 3}, {"ps_2_0", true, 2}, {"ps_3_0", true, 3}};
        for (const Version& version : kVersions)
            if (Equal(line, version.text))
            {
                m_Model = {version.pixel, version.major};
                m_Tokens.push_back((version.pixel ? 0xFFFF0000u : 0xFFFE0000u) |
                                   (static_cast<std::uint32_t>(version.major) << 8));
                return true;
            }
        return false;
    }

    // Splits "op_mod1_mod2 a, b, c" into the word and the comma-separated operands.
    void ParseStatement(std::string_view line)
    {
        size_t space = 0;
        while (space < line.size() && !std::isspace(static_cast<unsigned char>(line[space])))
            ++space;
        std::string word(line.substr(0, space));
        for (char& c : word)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        std::vector<std::string_view> operands;
        std::string_view rest = Trim(line.substr(space));
        while (!rest.empty())
        {
            const size_t comma = rest.find(',');
            operands.push_back(Trim(rest.substr(0, comma)));
            if (operands.back().empty())
                return Fail("empty operand");
            if (comma == std::string_view::npos)
                break;
            rest = rest.substr(comma + 1);
            // Without this check the loop would simply end at a trailing comma, and "dcl_position
            // v0," would pass as one operand.
            if (Trim(rest).empty())
                return Fail("empty operand");
        }
        if (word.rfind("dcl", 0) == 0)
            return ParseDcl(word, operands);
        if (word == "def" || word == "defi" || word == "defb")
            return ParseDef(word, operands);
        ParseInstruction(word, operands);
    }

    // Looks up the row, checks stage and operand count, then encodes the operands in written
    // order, destination first. Emit comes last, so a bad operand leaves no partial instruction in
    // the stream.
    void ParseInstruction(const std::string& word, const std::vector<std::string_view>& operands)
    {
        // The name, then result modifiers.
        std::string name = word.substr(0, word.find('_'));
        std::uint32_t resultModifiers = 0;
        size_t at = word.find('_');
        // Takes one piece between underscores per pass, so modifiers combine in any order:
        // mov_sat_pp gives 1 | 2 = 3, which ParseDestination shifts to bit 20 and up. An empty
        // piece, as in mov_, is an unknown modifier.
        while (at != std::string::npos)
        {
            const size_t next = word.find('_', at + 1);
            const std::string modifier =
                word.substr(at + 1, next == std::string::npos ? std::string::npos : next - at - 1);
            if (modifier == "sat")
                resultModifiers |= 1;
            else if (modifier == "pp")
                resultModifiers |= 2;
            else if (modifier == "centroid")
                resultModifiers |= 4;
            else
                return Fail("unknown instruction modifier " + Quoted(modifier));
            at = next;
        }
        const Instruction* found = nullptr;
        for (const Instruction& instruction : kInstructions)
            if (name == instruction.name)
                found = &instruction;
        if (found == nullptr)
            return Fail("unknown instruction " + Quoted(word));
        if ((found->rule == kVertexOnly && m_Model.pixel) || (found->rule == kPixelOnly && !m_Model.pixel) ||
            (found->rule == kModel3Only && m_Model.major < 3))
            return Fail("instruction " + Quoted(word) + " is not allowed in this shader model");
        // sincos has three sources in model 2 but one in model 3, so the table count is
        // overridden: with its destination it takes four operands in ps_2_0 and two in ps_3_0.
        size_t sources = found->sources;
        if (found->opcode == kOpSinCos && m_Model.major >= 3)
            sources = 1;
        if (operands.size() != found->destinations + sources)
            return Fail("wrong number of operands for " + Quoted(word));

        std::vector<std::uint32_t> parameters;
        size_t index = 0;
        if (found->destinations == 1)
        {
            std::uint32_t token = 0;
            // The operand of texkill is read with source syntax and then rewritten as a
            // destination token. The helper returns true so that it can stand in this condition.
            // When the branch is taken, m_Error is already set.
            if (found->opcode == kOpTexKill ? !ParseSource(operands[0], token) || !ToDestinationOfKill(token)
                                            : !ParseDestination(operands[0], resultModifiers, token))
                return;
            parameters.push_back(token);
            index = 1;
        }
        for (; index < operands.size(); ++index)
        {
            std::uint32_t token = 0;
            if (!ParseSource(operands[index], token))
                return;
            parameters.push_back(token);
        }
        Emit(found->opcode | found->control, parameters);
    }

    // texkill takes its register as a destination with a full mask.
    static bool ToDestinationOfKill(std::uint32_t& token)
    {
        // The AND keeps the register type and number and clears the swizzle and source modifier;
        // the OR sets the four mask bits. For r0 the source token 0x80E40000 becomes 0x800F0000.
        token = (token & 0xF0001FFFu) | (0xFu << 16);
        return true;
    }

    void ParseDcl(const std::string& word, const std::vector<std::string_view>& operands)
    {
        if (operands.size() != 1)
            return Fail("dcl takes one register");
        std::uint32_t usageToken = 0x80000000u;
        const std::string suffix = word.size() > 3 && word[3] == '_' ? word.substr(4) : std::string();
        if (word.size() > 3 && word[3] != '_')
            return Fail("unknown instruction " + Quoted(word));
        bool sampler = false;
        if (!suffix.empty())
        {
            bool known = false;
            // Sampler types must match the entire suffix. A match sets known, which makes the
            // usage loop below skip its rows.
            for (const Usage& type : kSamplerTypes)
                if (suffix == type.name)
                {
                    usageToken |= type.value << 27;
                    sampler = known = true;
                }
            for (const Usage& usage : kUsages)
            {
                const size_t length = std::strlen(usage.name);
                if (known || suffix.compare(0, length, usage.name) != 0)
                    continue;
                const std::string number = suffix.substr(length);
                // What follows the usage name must be empty or one or two digits. For positiont
                // the row position leaves "t" and is passed over; the later row positiont leaves
                // nothing and matches.
                if (number.size() > 2 ||
                    (!number.empty() && !std::isdigit(static_cast<unsigned char>(number[0]))) ||
                    (number.size() == 2 && !std::isdigit(static_cast<unsigned char>(number[1]))))
                    continue;
                const std::uint32_t usageIndex =
                    number.empty() ? 0 : static_cast<std::uint32_t>(std::atoi(number.c_str()));
                // 15 is the highest index, so texcoord16 ends up as an unknown declaration. For
                // texcoord1 the token is 0x80000000 | 5 | 1 << 16 = 0x80010005.
                if (usageIndex > 15)
                    continue;
                usageToken |= usage.value | (usageIndex << 16);
                known = true;
            }
            if (!known)
                return Fail("unknown declaration " + Quoted(word));
        }
        std::uint32_t token = 0;
        if (!ParseDestination(operands[0], 0, token))
            return;
        const std::uint32_t type = TypeOf(token);
        if (sampler != (type == kRegSampler))
            return Fail("a sampler declaration needs an s register and an s register a sampler type");
        if (!sampler && type != kRegInput && type != kRegAddrOrTexture && type != kRegOutput &&
            type != kRegMisc)
            return Fail("only inputs, outputs and samplers are declared");
        // The oT registers of vertex model 2 share this type number and parse as valid registers,
        // so "dcl_texcoord oT0" gets as far as this check in vs_2_0 and is turned down.
        if (type == kRegOutput && !(m_Model.major >= 3 && !m_Model.pixel))
            return Fail("outputs are declared in vertex shader model 3 only");
        if (!m_Model.pixel && m_Model.major < 3 && type == kRegInput && suffix.empty())
            return Fail("vertex inputs need a usage");
        Emit(kOpDcl, {usageToken, token});
    }

    void ParseDef(const std::string& word, const std::vector<std::string_view>& operands)
    {
        const bool floats = word == "def";
        const bool bools = word == "defb";
        const size_t values = bools ? 1 : 4;
        if (operands.size() != values + 1)
            return Fail("wrong number of operands for " + Quoted(word));
        std::uint32_t token = 0;
        if (!ParseDestination(operands[0], 0, token))
            return;
        const std::uint32_t wanted = floats ? kRegConst : bools ? kRegConstBool : kRegConstInt;
        if (TypeOf(token) != wanted)
            return Fail(Quoted(word) + " defines the wrong register file");
        std::vector<std::uint32_t> parameters{token};
        for (size_t i = 1; i < operands.size(); ++i)
        {
            // strtof and strtol need a NUL-terminated string, and an operand is a view into the
            // middle of the text.
            const std::string value(operands[i]);
            char* end = nullptr;
            // Must be cleared for each value, since the library sets errno on a range error but
            // does not reset it on success.
            errno = 0;
            std::uint32_t bits = 0;
            if (floats)
            {
                const float number = std::strtof(value.c_str(), &end);
                std::memcpy(&bits, &number, sizeof(bits));
            }
            else if (bools)
            {
                if (value == "true" || value == "1")
                    bits = 1;
                else if (value == "false" || value == "0")
                    bits = 0;
                else
                    return Fail("bad boolean " + Quoted(value));
                // Booleans use no library parser, so end is set to the terminator by hand to pass
                // the shared check below.
                end = const_cast<char*>(value.c_str()) + value.size();
            }
            else
            {
                const long number = std::strtol(value.c_str(), &end, 10);
                // Where long has 64 bits, strtol takes numbers outside the 32-bit range without
                // complaint, so they are marked as range errors here. Where it has 32 bits, strtol
                // sets ERANGE itself.
                if (number < -2147483647L - 1 || number > 2147483647L)
                    errno = ERANGE;
                bits = static_cast<std::uint32_t>(static_cast<std::int32_t>(number));
            }
            // Fails when nothing was parsed, when text is left over as in 1.0f, or when the number
            // is out of range.
            if (end == value.c_str() || *end != '\0' || errno == ERANGE)
                return Fail("bad number " + Quoted(value));
            parameters.push_back(bits);
        }
        Emit(floats ? kOpDef : bools ? kOpDefB : kOpDefI, parameters);
    }

    static std::uint32_t TypeOf(std::uint32_t token) { return ((token >> 28) & 7u) | ((token >> 8) & 0x18u); }
    // The five-bit type is split: its low three bits go to bits 28-30 and its upper two to bits
    // 11-12. The sampler file is 10 = 8 + 2, so s0 gives 0x80000000 | 0x20000000 | 0x800 =
    // 0xA0000800. TypeOf undoes this split, so the two must change together.
    static std::uint32_t RegisterToken(std::uint32_t type, std::uint32_t number)
    {
        return 0x80000000u | (number & 0x7FFu) | ((type & 7u) << 28) | ((type & 0x18u) << 8);
    }

    // A register name: its file and number, checked against the stage.
    bool ParseRegister(std::string_view text, std::uint32_t& type, std::uint32_t& number)
    {
        struct Named
        {
            const char* name;
            std::uint32_t type;
            std::uint32_t number;
            int stage; // 0 both, 1 vertex, 2 pixel
            int minimumMajor;
        };
        const Named kNamed[] = {
            {"oPos", kRegRastOut, 0, 1, 2}, {"oFog", kRegRastOut, 1, 1, 2},
            {"oPts", kRegRastOut, 2, 1, 2}, {"oDepth", kRegDepthOut, 0, 2, 2},
            {"vPos", kRegMisc, 0, 2, 3},    {"vFace", kRegMisc, 1, 2, 3},
            {"aL", kRegLoop, 0, 0, 3},      {"a0", kRegAddrOrTexture, 0, 1, 2},
            {"p0", kRegPredicate, 0, 0, 3},
        };
        for (const Named& named : kNamed)
            if (text == named.name)
            {
                // Fail returns void, so the comma operator supplies the false that this function
                // returns. The operand parsers below use the same form.
                if ((named.stage == 1 && m_Model.pixel) || (named.stage == 2 && !m_Model.pixel) ||
                    m_Model.major < named.minimumMajor)
                    return Fail("register " + Quoted(text) + " is not available in this shader model"), false;
                type = named.type;
                number = named.number;
                return true;
            }
        struct File
        {
            const char* prefix;
            std::uint32_t type;
            std::uint32_t vertexCount;
            std::uint32_t pixelCount;
            std::uint32_t vertexCount3;
            std::uint32_t pixelCount3;
        };
        // Counts per stage for models 2 and 3 (0: not there).
        const File kFiles[] = {
            {"oT", kRegOutput, 8, 0, 0, 0},       {"oD", kRegAttrOut, 2, 0, 0, 0},
            {"oC", kRegColorOut, 0, 4, 0, 4},     {"o", kRegOutput, 0, 0, 12, 0},
            {"r", kRegTemp, 12, 12, 32, 32},      {"v", kRegInput, 16, 2, 16, 10},
            {"c", kRegConst, 256, 32, 256, 224},  {"i", kRegConstInt, 16, 16, 16, 16},
            {"b", kRegConstBool, 16, 16, 16, 16}, {"s", kRegSampler, 0, 16, 4, 16},
            {"t", kRegAddrOrTexture, 0, 8, 0, 0},
        };
        // The first matching prefix decides, so the table order matters: oT, oD and oC must stand
        // before o, which would otherwise claim oT0 and fail at the letter T.
        for (const File& file : kFiles)
        {
            const size_t length = std::strlen(file.prefix);
            if (text.size() <= length || text.compare(0, length, file.prefix) != 0)
                continue;
            const std::string_view digits = text.substr(length);
            // Three digits keep value at 999 or less, so the sum cannot overflow. Longer numbers
            // leave the loop for the bad register error below.
            if (digits.size() > 3)
                break;
            std::uint32_t value = 0;
            for (char c : digits)
            {
                if (!std::isdigit(static_cast<unsigned char>(c)))
                    return Fail("bad register " + Quoted(text)), false;
                value = value * 10 + static_cast<std::uint32_t>(c - '0');
            }
            const std::uint32_t count = m_Model.major >= 3
                                            ? (m_Model.pixel ? file.pixelCount3 : file.vertexCount3)
                                            : (m_Model.pixel ? file.pixelCount : file.vertexCount);
            // A count of 0 refuses register 0 as well, which is how files absent from a model are
            // turned down: s0 fails in vs_2_0. With a count of 12, r11 passes and r12 does not.
            if (value >= count)
                return Fail("register " + Quoted(text) + " is not available in this shader model"), false;
            type = file.type;
            number = value;
            return true;
        }
        return Fail("bad register " + Quoted(text)), false;
    }

    // The register part of an operand up to the first '.', '_' or the end.
    static size_t RegisterLength(std::string_view text)
    {
        size_t length = 0;
        while (length < text.size() && text[length] != '.' && text[length] != '_')
            ++length;
        return length;
    }

    static int ComponentIndex(char c)
    {
        switch (c)
        {
        case 'x':
        case 'r':
            return 0;
        case 'y':
        case 'g':
            return 1;
        case 'z':
        case 'b':
            return 2;
        case 'w':
        case 'a':
            return 3;
        default:
            return -1;
        }
    }

    bool ParseDestination(std::string_view text, std::uint32_t resultModifiers, std::uint32_t& token)
    {
        const size_t length = RegisterLength(text);
        std::uint32_t type = 0, number = 0;
        if (!ParseRegister(text.substr(0, length), type, number))
            return false;
        std::uint32_t mask = 0xF;
        std::string_view rest = text.substr(length);
        if (!rest.empty() && rest[0] == '.')
        {
            const std::string_view components = rest.substr(1);
            if (components.empty() || components.size() > 4)
                return Fail("bad write mask " + Quoted(text)), false;
            mask = 0;
            int previous = -1;
            for (char c : components)
            {
                const int component = ComponentIndex(c);
                // With previous starting at -1, one test refuses letters out of order, repeated
                // letters and unknown letters, whose index is -1. For .xz the mask becomes 1 | 4 =
                // 5.
                if (component <= previous)
                    return Fail("bad write mask " + Quoted(text)), false;
                mask |= 1u << component;
                previous = component;
            }
            rest = std::string_view();
        }
        if (!rest.empty())
            return Fail("bad destination " + Quoted(text)), false;
        token = RegisterToken(type, number) | (mask << 16) | ((resultModifiers & 0xFu) << 20);
        return true;
    }

    // Reads the parts in a fixed order: minus sign, register, _abs, swizzle. So -r1_abs.x is
    // accepted but r1.x_abs is not, because what follows the dot is taken as components.
    bool ParseSource(std::string_view text, std::uint32_t& token)
    {
        bool negate = false;
        if (!text.empty() && text[0] == '-')
        {
            negate = true;
            text = Trim(text.substr(1));
        }
        const size_t length = RegisterLength(text);
        std::uint32_t type = 0, number = 0;
        if (!ParseRegister(text.substr(0, length), type, number))
            return false;
        std::string_view rest = text.substr(length);
        bool absolute = false;
        if (rest.size() >= 4 && rest.compare(0, 4, "_abs") == 0)
        {
            absolute = true;
            rest = rest.substr(4);
        }
        // Two bits per component, lowest pair first: 0 | 1 << 2 | 2 << 4 | 3 << 6 = 0xE4.
        std::uint32_t swizzle = 0xE4; // x, y, z, w
        if (!rest.empty() && rest[0] == '.')
        {
            const std::string_view components = rest.substr(1);
            if (components.empty() || components.size() > 4)
                return Fail("bad swizzle " + Quoted(text)), false;
            swizzle = 0;
            int last = 0;
            // Runs four times even for a short swizzle, and last repeats the final letter. For .yx
            // the indices are 1, 0, 0, 0, giving 0x01; for .w they are 3, 3, 3, 3, giving 0xFF.
            for (size_t i = 0; i < 4; ++i)
            {
                if (i < components.size())
                {
                    last = ComponentIndex(components[i]);
                    if (last < 0)
                        return Fail("bad swizzle " + Quoted(text)), false;
                }
                swizzle |= static_cast<std::uint32_t>(last) << (2 * i);
            }
            rest = std::string_view();
        }
        if (!rest.empty())
            return Fail("bad source " + Quoted(text)), false;
        std::uint32_t modifier = 0;
        if (absolute)
            modifier = negate ? 0xC : 0xB;
        else if (negate)
            modifier = 1;
        token = RegisterToken(type, number) | (swizzle << 16) | (modifier << 24);
        return true;
    }

    // The parameter count goes to bit 24 and up of the first token, so a reader can step over the
    // instruction. For def with its register and four values this is 81 | 5 << 24 = 0x05000051.
    void Emit(std::uint32_t instruction, const std::vector<std::uint32_t>& parameters)
    {
        m_Tokens.push_back(instruction | (static_cast<std::uint32_t>(parameters.size()) << 24));
        m_Tokens.insert(m_Tokens.end(), parameters.begin(), parameters.end());
    }

    std::string_view m_Text;
    int m_Line = 0;
    // A starting value; Run parses no statement until ParseVersion has replaced it.
    Model m_Model{false, 2};
    std::vector<std::uint32_t> m_Tokens;
    std::string m_Error;
};
} // namespace

// The flags parameter is unnamed and has no effect. A buffer made here passes to the caller, who
// ends it with Release.
HRESULT D3DXAssembleShader(const char* text, std::uint32_t length, const D3DXMACRO* defines, void* include,
                           std::uint32_t, ID3DXBuffer** code, ID3DXBuffer** errors)
{
    // Both outputs are cleared before the arguments are checked, so they are null even when
    // E_INVALIDARG is returned.
    if (code != nullptr)
        *code = nullptr;
    if (errors != nullptr)
        *errors = nullptr;
    // A null text with length 0 gets through and then fails for want of a version line. A define
    // list whose first entry has a null name counts as no defines.
    if (code == nullptr || (text == nullptr && length != 0) ||
        (defines != nullptr && defines[0].Name != nullptr) || include != nullptr)
        return E_INVALIDARG;
    Assembler assembler(text != nullptr ? text : "", length);
    if (!assembler.Run())
    {
        if (errors != nullptr)
        {
            const std::string& message = assembler.Error();
            std::vector<std::uint8_t> bytes(message.begin(), message.end());
            // The string iterators leave out the terminator, so it is added for callers that read
            // the buffer as a C string.
            bytes.push_back(0);
            *errors = new ID3DXBuffer(std::move(bytes));
        }
        return D3DXERR_INVALIDDATA;
    }
    const std::vector<std::uint32_t>& tokens = assembler.Tokens();
    std::vector<std::uint8_t> bytes(tokens.size() * 4);
    std::memcpy(bytes.data(), tokens.data(), bytes.size());
    *code = new ID3DXBuffer(std::move(bytes));
    return D3D_OK;
}
} // namespace d3dx
