/*
 * Builds small shader containers in memory and checks how the Direct3D 11 code signs, searches,
 * decodes and strips them, then how programs and input layouts are made from them. Chunk and
 * Container assemble the bytes, and Letters turns them into the text form that the parser and the
 * program classes read. The first tests need no device. The later ones use a fixture that creates
 * a fresh device from a command line, records its calls and can make a chosen native call fail.
 * Command line, caps, current device and injected failures are shared by the whole process, so the
 * fixture puts them back after each test.
 */
#include "Runtime/FoundationHash/MD5.h"
#include "Runtime/GfxDevice/D3D/D3D11Bytecode.h"
#include "Runtime/GfxDevice/D3D/D3D11Context.h"
#include "Runtime/GfxDevice/D3D/D3D11GpuPrograms.h"
#include "Runtime/GfxDevice/D3D/D3D11VertexDeclarations.h"
#include "Runtime/GfxDevice/D3D/GfxDeviceD3D11.h"
#include "Runtime/GraphicsCaps/GraphicsCaps.h"
#include "Runtime/GfxDevice/Tests/DisplaySettingsTestSupport.h"
#include "Runtime/PlayerShell/CommandLine.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{
// Lowest byte first, as the container stores its numbers: 0x12345678 is appended as 78 56 34 12.
void Put32(std::vector<std::uint8_t>& out, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// Copies the bytes instead of casting the pointer, because chunks may start at any offset, such as
// 53 in the test below, and a cast would read unaligned memory.
std::uint32_t Get32(const std::uint8_t* p)
{
    std::uint32_t value;
    std::memcpy(&value, p, 4);
    return value;
}

// A chunk: FourCC, payload size, payload.
std::vector<std::uint8_t> Chunk(const char* fourCC, const std::vector<std::uint8_t>& payload)
{
    // Takes four characters and leaves out the string's terminator. The size that follows counts
    // the payload without this 8-byte header, so a 5-byte payload makes a 13-byte chunk.
    std::vector<std::uint8_t> chunk(fourCC, fourCC + 4);
    Put32(chunk, static_cast<std::uint32_t>(payload.size()));
    chunk.insert(chunk.end(), payload.begin(), payload.end());
    return chunk;
}

// Passes bare pointers without lengths, so the builder has to rely on the size field that Chunk
// wrote into each header. An empty list is valid and gives a container with just a header.
std::vector<std::uint8_t> Container(const std::vector<std::vector<std::uint8_t>>& chunks)
{
    std::vector<const std::uint8_t*> pointers;
    for (const auto& chunk : chunks)
        pointers.push_back(chunk.data());
    dynamic_array<std::uint8_t> out;
    BuildDXBCContainer(pointers.data(), pointers.size(), out);
    return std::vector<std::uint8_t>(out.begin(), out.end());
}

// The final block the checksum transforms, built by hand from the format's description: the
// bit count, the leftover bytes, the marker, zeros, and (count x 2) | 1.
void ExpectedChecksum(const std::vector<std::uint8_t>& data, std::uint8_t out[16])
{
    // The usual MD5 starting state. Only the last block differs from MD5, so whole 64-byte blocks
    // go through the plain transform.
    std::uint32_t state[4] = {0x67452301u, 0xefcdab89u, 0x98badcfeu, 0x10325476u};
    const size_t whole = data.size() / 64 * 64;
    for (size_t at = 0; at < whole; at += 64)
        MD5Transform(state, data.data() + at);
    std::vector<std::uint8_t> rest(data.begin() + static_cast<long>(whole), data.end());
    rest.push_back(0x80);
    // The last block has 56 bytes left between its two length fields. With 55 leftover bytes the
    // marker makes 56 and still fits; with 56 it makes 57, so the data is closed off in a block of
    // its own and the final one carries only zeros between the lengths.
    if (rest.size() > 56)
    {
        rest.resize(64, 0);
        MD5Transform(state, rest.data());
        rest.clear();
    }
    rest.resize(56, 0);
    std::vector<std::uint8_t> block;
    // 4 + 56 + 4 bytes fill the block. For 55 bytes of data the first field is 440 and the last is
    // 110 | 1 = 111.
    Put32(block, static_cast<std::uint32_t>(data.size() * 8));
    block.insert(block.end(), rest.begin(), rest.end());
    Put32(block, static_cast<std::uint32_t>(data.size() * 2) | 1u);
    MD5Transform(state, block.data());
    std::memcpy(out, state, 16);
}

// Writes each byte as two letters from 'a' to 'p', high half first: 0x44 becomes "ee" and 0xff
// becomes "pp".
std::string Letters(const std::vector<std::uint8_t>& bytes)
{
    std::string text;
    for (std::uint8_t byte : bytes)
    {
        text += static_cast<char>('a' + (byte >> 4));
        text += static_cast<char>('a' + (byte & 15));
    }
    return text;
}
} // namespace

TEST(D3D11Bytecode, ChecksumUsesTheContainerFormatsFinalBlock)
{
    // Zero bytes: one block; 55 leftover bytes fit with the marker; 56 and 63 need an extra
    // block; 64 and 119 cross a whole block first.
    for (size_t length : {0u, 1u, 55u, 56u, 63u, 64u, 119u, 120u})
    {
        // Neighbouring bytes differ, so a block read from the wrong place changes the result.
        std::vector<std::uint8_t> data(length);
        for (size_t i = 0; i < length; ++i)
            data[i] = static_cast<std::uint8_t>(i * 7 + 3);
        std::uint8_t expected[16], actual[16];
        ExpectedChecksum(data, expected);
        ComputeDXBCChecksum(data.data(), data.size(), actual);
        EXPECT_EQ(0, std::memcmp(expected, actual, 16)) << length;
    }
    // It differs from plain MD5, whose length field sits at the end of the block.
    std::uint8_t plain[16], dxbc[16];
    MD5Context context;
    MD5Init(&context);
    MD5Final(&context, plain);
    // Zero length with a null pointer is a valid input and still gives a checksum.
    ComputeDXBCChecksum(nullptr, 0, dxbc);
    EXPECT_NE(0, std::memcmp(plain, dxbc, 16));
}

TEST(D3D11Bytecode, BuildAndFindChunks)
{
    const std::vector<std::uint8_t> empty = Container({});
    // An empty container is its 32-byte header: magic at 0, checksum at 4, the value 1 at 20,
    // total size at 24 and chunk count at 28.
    ASSERT_EQ(empty.size(), 32u);
    EXPECT_EQ(Get32(empty.data()), kDXBCMagic);
    EXPECT_EQ(Get32(empty.data() + 20), 1u);
    EXPECT_EQ(Get32(empty.data() + 24), 32u);
    EXPECT_EQ(Get32(empty.data() + 28), 0u);

    const auto isgn = Chunk("ISGN", {1, 2, 3, 4, 5});
    const auto shdr = Chunk("SHDR", {9, 9});
    const std::vector<std::uint8_t> container = Container({isgn, shdr});
    // Each chunk costs its payload plus 12 bytes: 8 for its header and 4 for its entry in the
    // offset table. Here that is 32 + 17 + 14 = 63.
    ASSERT_EQ(container.size(), 32u + (5 + 12) + (2 + 12));
    EXPECT_EQ(Get32(container.data() + 32), 40u); // after the two-entry offset table
    EXPECT_EQ(Get32(container.data() + 36), 40u + 13);
    std::uint8_t checksum[16];
    // The checksum covers everything from byte 20 on, leaving out the magic and the checksum
    // itself.
    ComputeDXBCChecksum(container.data() + 20, container.size() - 20, checksum);
    EXPECT_EQ(0, std::memcmp(checksum, container.data() + 4, 16));

    const std::uint8_t* found =
        FindDXBCChunk(container.data(), container.size(), MakeDXBCFourCC('S', 'H', 'D', 'R'));
    ASSERT_NE(found, nullptr);
    // The table ends at 40 and the first chunk takes 8 + 5 bytes, so the second starts at 53. The
    // result points at the chunk's header, not its payload.
    EXPECT_EQ(found - container.data(), 53);
    EXPECT_EQ(GetDXBCChunkSize(found), 2u);
    EXPECT_EQ(FindDXBCChunk(container.data(), container.size(), MakeDXBCFourCC('R', 'D', 'E', 'F')), nullptr);

    // Wrong magic: nothing, without reading past the magic (a 4-byte buffer).
    const std::uint8_t notDXBC[4] = {'D', 'X', 'B', 'D'};
    EXPECT_EQ(FindDXBCChunk(notDXBC, sizeof(notDXBC), MakeDXBCFourCC('I', 'S', 'G', 'N')), nullptr);
}

TEST(D3D11Bytecode, ChunkTablesAndSizesOutsideTheDataFindNothing)
{
    // 48 bytes in all: the header, one table entry at 32, the chunk's name at 36, its size at 40
    // and its payload from 44 to 47. The positions in the rows below refer to this layout.
    const auto container = Container({Chunk("ISGN", {1, 2, 3, 4})});
    const std::uint32_t isgn = MakeDXBCFourCC('I', 'S', 'G', 'N');
    struct Case
    {
        const char* name;
        // Each row writes value at byte at, then shortens the data to keep bytes; a keep of 0
        // leaves the length alone. The rows that only cut write the magic over itself, which
        // changes nothing.
        size_t at;
        std::uint32_t value;
        size_t keep;
    };
    // The count 0x40000000 is chosen so that its table size, four bytes per entry, wraps to 0 in
    // 32 bits. A bounds check done in 32-bit arithmetic would let it through.
    const Case cases[] = {
        {"count past the end", 28, 0x40000000u, 0},    {"offset past the end", 32, 0xfffffff0u, 0},
        {"payload past the end", 40, 1000u, 0},        {"cut inside the header", 0, kDXBCMagic, 20},
        {"cut inside the payload", 0, kDXBCMagic, 46}, {"cut inside the chunk header", 0, kDXBCMagic, 40},
    };
    for (const Case& c : cases)
    {
        std::vector<std::uint8_t> bad = container;
        std::memcpy(bad.data() + c.at, &c.value, 4);
        if (c.keep != 0)
            bad.resize(c.keep);
        // An exact-size copy lets the address sanitizer see any read past the end.
        std::vector<std::uint8_t> exact(bad.begin(), bad.end());
        EXPECT_EQ(FindDXBCChunk(exact.data(), exact.size(), isgn), nullptr) << c.name;
    }
}

TEST(D3D11Bytecode, ProgramTextTagsByDeviceLevel)
{
    const std::vector<std::uint8_t> bytes = {0x44, 0x58, 0x42, 0x43, 0x00, 0xff};
    const std::string code = Letters(bytes);
    struct Case
    {
        // The same text can give different results on different devices, so each row pairs it with
        // a feature level and lists the level and bytes expected from the parser.
        std::string text;
        int featureLevel;
        int level;
        std::vector<std::uint8_t> decoded;
    };
    // In the short root-signature row, letters past 'p' still count. 'r' is 17 and 'o' is 14, so
    // "ro" gives 0x11e, cut to 0x1e; 'o' and 't' (19) give 0xe0 + 0x13 = 0xf3.
    const Case cases[] = {
        {"vs_dx11 " + code, 5, kD3DBytecodeLevel40, bytes},
        {"ps_4_0 " + code, 3, kD3DBytecodeLevel40, bytes},
        {"ps_5_0 " + code, 5, kD3DBytecodeLevel50, bytes},
        {"vs_4_0_level_9_1 " + code, 2, kD3DBytecodeLevel91, bytes},
        {"vs_4_0_level_9_3 " + code, 1, kD3DBytecodeLevel93, bytes},
        // A level-9.3 text on a 10.0 device matches "s_4_0": decoding starts at "level_9_3".
        {"ps_4_0_level_9_3 " + code, 3, kD3DBytecodeLevel40, {}},
        // No known tag: everything after the stage letter and one character is bytecode.
        {"x " + code, 5, kD3DBytecodeLevel91, bytes},
        // Line breaks and spaces are passed over one by one; a lone last letter is dropped.
        {"vs_dx11 " + code.substr(0, 4) + "\n \r" + code.substr(4) + "p", 5, kD3DBytecodeLevel40, bytes},
        // A root-signature marker takes 16 characters.
        {"vs_5_0 root12:abcdefghi" + code, 5, kD3DBytecodeLevel50, bytes},
        // Shorter than a marker: decoded as it is ("ro" and "ot" make two bytes, "12:" is passed over).
        {"vs_5_0 root12:", 5, kD3DBytecodeLevel50, {0x1e, 0xf3}},
        {"v", 5, kD3DBytecodeLevel91, {}},
        {"", 5, kD3DBytecodeLevel91, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "row " << (&c - cases) << ": " << c.text);
        dynamic_array<std::uint8_t> out;
        EXPECT_EQ(ParseD3DShaderBytecode(c.text.data(), c.text.size(), c.featureLevel, false, out), c.level)
            << c.text;
        // Picks out the level-9.3 row on the 10.0 device, whose decoded field is left empty
        // because its bytes aren't compared. The other level-9.3 row has feature level 1 and goes
        // through the normal comparison.
        if (c.text.find("level_9_3 ") != std::string::npos && c.featureLevel >= 3)
        {
            // "level_9_3" decodes as garbage that does not start with the magic.
            ASSERT_GE(out.size(), 4u);
            EXPECT_NE(Get32(out.data()), kDXBCMagic);
            continue;
        }
        EXPECT_EQ(std::vector<std::uint8_t>(out.begin(), out.end()), c.decoded) << c.text;
    }
}

TEST(D3D11Bytecode, PartialPrecisionStripClearsDestinationFlagsAndResignsTheContainer)
{
    // The level-9 chunk: 12 bytes, then the token stream's offset (16), then the tokens.
    std::vector<std::uint8_t> aon9 = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    // The offset counts from the start of the payload: 12 bytes plus this 4-byte field put the
    // tokens at 16.
    Put32(aon9, 16);
    // The partial-precision bit of a destination token in level-9 shader code.
    const std::uint32_t pp = 0x200000u;
    // An instruction token keeps its opcode in the low bits and the number of tokens after it from
    // bit 24 up. The stripper needs that length to step to the next instruction, and the opcode to
    // know which token, if any, is a destination. In the constant definition the same bit is part
    // of a number and must stay.
    const std::vector<std::uint32_t> tokens = {
        31u | (2u << 24),
        0x80000000u,
        0x80000000u | pp, // declaration: third token cleared
        81u | (5u << 24),
        1,
        pp,
        3,
        4,
        5, // constant definition: untouched
        2u | (3u << 24),
        pp | 1,
        2,
        3,           // add: destination cleared
        0x0000ffffu, // end
    };
    for (std::uint32_t token : tokens)
        Put32(aon9, token);
    std::vector<std::uint8_t> container = Container({Chunk("Aon9", aon9), Chunk("SHDR", {1, 2, 3, 4})});
    // Kept because the strip works in place; the original is needed for the checksum comparison
    // and for the text cases at the end.
    std::vector<std::uint8_t> before = container;
    ASSERT_TRUE(StripDXBCPartialPrecision(container.data(), container.size()));
    const std::uint8_t* chunk =
        FindDXBCChunk(container.data(), container.size(), MakeDXBCFourCC('A', 'o', 'n', '9'));
    ASSERT_NE(chunk, nullptr);
    // Skips the 8-byte chunk header and the 16 bytes before the tokens. Tokens 2, 5 and 10 are the
    // declaration's destination, the constant's value and the add's destination.
    const std::uint8_t* stream = chunk + 8 + 16;
    EXPECT_EQ(Get32(stream + 4 * 2), 0x80000000u);
    EXPECT_EQ(Get32(stream + 4 * 5), pp);
    EXPECT_EQ(Get32(stream + 4 * 10), 1u);
    std::uint8_t checksum[16];
    ComputeDXBCChecksum(container.data() + 20, container.size() - 20, checksum);
    EXPECT_EQ(0, std::memcmp(checksum, container.data() + 4, 16));
    // The stored checksum must change along with the tokens, since a container whose checksum
    // doesn't match is refused when a shader is created from it.
    EXPECT_NE(0, std::memcmp(before.data() + 4, container.data() + 4, 16));
    // Nothing left to clear: unchanged.
    EXPECT_FALSE(StripDXBCPartialPrecision(container.data(), container.size()));

    // A stream offset beyond the chunk or a payload of 12 bytes leaves the bytes alone.
    std::vector<std::uint8_t> badOffset = aon9;
    std::uint32_t far = 0x7fffffffu;
    std::memcpy(badOffset.data() + 12, &far, 4);
    std::vector<std::uint8_t> bad = Container({Chunk("Aon9", badOffset)});
    const std::vector<std::uint8_t> badBefore = bad;
    EXPECT_FALSE(StripDXBCPartialPrecision(bad.data(), bad.size()));
    EXPECT_EQ(bad, badBefore);
    // Twelve bytes end just where the offset field would begin, so there is no offset to read.
    std::vector<std::uint8_t> small = Container({Chunk("Aon9", std::vector<std::uint8_t>(12, 0xff))});
    EXPECT_FALSE(StripDXBCPartialPrecision(small.data(), small.size()));

    // Through the program text, only for level-9 bytecode.
    const std::string text = "ps_4_0_level_9_1 " + Letters(before);
    dynamic_array<std::uint8_t> out;
    EXPECT_EQ(ParseD3DShaderBytecode(text.data(), text.size(), 1, true, out), kD3DBytecodeLevel91);
    // Parsing with the strip flag set must give exactly the bytes the direct call produced above.
    EXPECT_EQ(std::vector<std::uint8_t>(out.begin(), out.end()), container);
    // The same container under a level-4.0 tag comes back unchanged although the flag is set and
    // the level-9 chunk is present.
    const std::string modern = "ps_4_0 " + Letters(before);
    EXPECT_EQ(ParseD3DShaderBytecode(modern.data(), modern.size(), 5, true, out), kD3DBytecodeLevel40);
    EXPECT_EQ(std::vector<std::uint8_t>(out.begin(), out.end()), before);
}

TEST(D3D11Bytecode, InputSignaturesAreInterned)
{
    D3D11InputSignatureSet set;
    const auto isgn = Chunk("ISGN", {1, 2, 3, 4, 5, 6, 7, 8});
    const auto a = Container({isgn, Chunk("SHDR", {1})});
    // The two containers differ in chunk order and in their SHDR bytes but hold the same ISGN
    // chunk, so the set must hand out one pointer for both. Code that compares signatures by
    // address depends on this.
    const auto b = Container({Chunk("SHDR", {2, 2}), isgn});
    const D3D11InputSignature* first = set.GetInputSignature(a.data(), a.size());
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(set.GetInputSignature(b.data(), b.size()), first);
    EXPECT_EQ(set.GetCount(), 1u);
    // The stored signature is a one-chunk container of the ISGN chunk.
    const std::vector<std::uint8_t> expected = Container({isgn});
    EXPECT_EQ(std::vector<std::uint8_t>(first->bytes, first->bytes + first->size), expected);

    // "ISG1" without "ISGN" is accepted; neither gives no signature.
    const auto isg1 = Container({Chunk("ISG1", {9, 9, 9, 9})});
    const D3D11InputSignature* second = set.GetInputSignature(isg1.data(), isg1.size());
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, first);
    const auto none = Container({Chunk("SHDR", {1})});
    EXPECT_EQ(set.GetInputSignature(none.data(), none.size()), nullptr);
    // A same-size signature with other bytes is a new one.
    const auto other = Container({Chunk("ISGN", {1, 2, 3, 4, 5, 6, 7, 9})});
    EXPECT_NE(set.GetInputSignature(other.data(), other.size()), first);
    // Three entries: the shared ISGN, the ISG1 and the ISGN with a changed last byte. The lookup
    // that found no signature added none.
    EXPECT_EQ(set.GetCount(), 3u);
}

// ---- programs over the device

using namespace d3d;

namespace
{
// Each test starts on a device at the default level; a test that needs another level calls Create
// again, which replaces the device.
class D3D11ProgramTest : public ::testing::Test
{
protected:
    // The old device goes first, and the command line is set before the display settings are read
    // from it. A null level passes the program name alone. Call recording is turned on last, so
    // calls made during creation aren't counted.
    void Create(const char* level)
    {
        m_Device.reset();
        std::vector<const char*> arguments = {"zelva_runner"};
        if (level != nullptr)
            arguments.push_back(level);
        SetupArgv(static_cast<int>(arguments.size()), arguments.data());
        GfxDevice* device = CreateGfxDeviceD3D11(DisplaySettingsFromCommandLine());
        ASSERT_NE(device, nullptr);
        m_Device.reset(static_cast<GfxDeviceD3D11*>(device));
        SetRealGfxDevice(m_Device.get());
        GetD3D11Context()->SetCallRecording(true);
    }
    void SetUp() override { Create(nullptr); }
    // The device is taken out of the global slot before it is destroyed, so nothing can reach it
    // through there afterwards. Caps, injected results and arguments outlive the device and would
    // leak into the next test.
    void TearDown() override
    {
        SetRealGfxDevice(nullptr);
        m_Device.reset();
        ClearD3D11NextResultsForTests();
        GetGraphicsCaps() = GraphicsCaps();
        const char* arguments[] = {"zelva_runner"};
        SetupArgv(1, arguments);
    }
    std::unique_ptr<GfxDeviceD3D11> m_Device;
};

// The smallest container these tests need: an input signature and a code chunk. One set of bytes
// serves the vertex, hull and fragment cases alike.
std::vector<std::uint8_t> Shader()
{
    return Container({Chunk("ISGN", {1, 0, 0, 0, 8, 0, 0, 0}), Chunk("SHDR", {0x40, 0, 1, 0})});
}
} // namespace

TEST_F(D3D11ProgramTest, ProgramTextsCreateNamedNativeShaders)
{
    const std::string text = "vs_dx11 " + Letters(Shader());
    VertexProgramD3D11 vertex(text);
    ASSERT_TRUE(vertex.IsSupported());
    EXPECT_EQ(vertex.GetBytecodeLevel(), kD3DBytecodeLevel40);
    ASSERT_NE(vertex.GetNativeShader(), nullptr);
    // The debug name joins the stage's prefix to the length of the program text, tag included, and
    // not to the size of the decoded bytecode.
    EXPECT_EQ(vertex.GetNativeShader()->GetDebugName(), "VS-" + std::to_string(text.size()));
    ASSERT_NE(vertex.GetInputSignature(), nullptr);
    EXPECT_EQ(vertex.GetType(), kShaderVertex);

    const std::string hull = "hs_5_0 " + Letters(Shader());
    std::unique_ptr<GpuProgramD3D11> program(CreateGpuProgramD3D11(kShaderHull, hull));
    ASSERT_TRUE(program->IsSupported());
    EXPECT_EQ(program->GetBytecodeLevel(), kD3DBytecodeLevel50);
    EXPECT_EQ(program->GetNativeShader()->GetDebugName(), "HS-" + std::to_string(hull.size()));
    EXPECT_EQ(program->GetInputSignature(), nullptr) << "vertex programs only";

    // Through the device's program factory.
    CreateGpuProgramOutput output;
    std::unique_ptr<GpuProgram> made(m_Device->CreateGpuProgram("ps_4_0 " + Letters(Shader()), output));
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(made->IsSupported());
    EXPECT_EQ(made->GetType(), kShaderFragment);
}

TEST_F(D3D11ProgramTest, BadTextsAndBytecodeFailWithTheCreationError)
{
    std::vector<std::uint8_t> badChecksum = Shader();
    // Byte 40 is the first byte of the first chunk, after the 32-byte header and two table
    // entries. Changing it without signing again leaves a wrong checksum, while the magic stays
    // right.
    badChecksum[40] ^= 1;
    std::vector<std::uint8_t> badMagic = Shader();
    badMagic[3] = 'D';
    const struct
    {
        // A null level means the default device. Where the prefix carries a result code, the log
        // must show that code; the shorter prefix accepts any.
        const char* level;
        std::string text;
        int stage;
        const char* prefix;
    } cases[] = {
        // A level-9.3 text on a 10.0 device decodes from "level_9_3": not a container.
        {"-force-feature-level-10-0", "ps_4_0_level_9_3 " + Letters(Shader()), kShaderFragment,
         "D3D shader create error for shader [0x80070057] "},
        {nullptr, "vs_dx11 " + Letters(badChecksum), kShaderVertex,
         "D3D shader create error for shader [0x80070057] "},
        {nullptr, "gs_4_0 " + Letters(badMagic), kShaderGeometry, "D3D shader create error for shader "},
        {nullptr, "ds_5_0 ab", kShaderDomain, "D3D shader create error for shader "},
        {nullptr, "v", kShaderVertex, "D3D shader create error for shader [0x80070057] "},
    };
    for (const auto& c : cases)
    {
        // gtest's Message prints a null pointer as "(null)", so rows without a level can be
        // streamed as they are.
        SCOPED_TRACE(testing::Message() << "row " << (&c - cases) << ": " << c.level);
        Create(c.level);
        // Capturing starts after Create, which keeps the output of device creation out of the
        // compared log.
        testing::internal::CaptureStdout();
        std::unique_ptr<GpuProgramD3D11> program(CreateGpuProgramD3D11(c.stage, c.text));
        const std::string log = testing::internal::GetCapturedStdout();
        EXPECT_FALSE(program->IsSupported()) << c.text;
        EXPECT_EQ(program->GetNativeShader(), nullptr);
        // The log must hold the prefix, the full program text and a line break in one piece, so
        // the failing shader can be identified from the message.
        EXPECT_NE(log.find(std::string(c.prefix) + c.text + "\n"), std::string::npos) << log;
    }

    // An injected failure of the native call is logged with its result.
    SetD3D11NextResultForTests("CreateVertexShader", E_OUTOFMEMORY);
    const std::string text = "vs_dx11 " + Letters(Shader());
    testing::internal::CaptureStdout();
    VertexProgramD3D11 vertex(text);
    const std::string log = testing::internal::GetCapturedStdout();
    EXPECT_FALSE(vertex.IsSupported());
    EXPECT_NE(log.find("D3D shader create error for shader [0x8007000e] " + text), std::string::npos) << log;
}

TEST_F(D3D11ProgramTest, ApplyBindsTheProgramsConstantBuffersAndWritesItsValues)
{
    const std::string text = "vs_dx11 " + Letters(Shader());
    VertexProgramD3D11 vertex(text);
    GpuProgramParameters params;
    params.AddConstantBuffer(20, 32, 1);
    params.AddValueParam(16, 1, 2, 30, 0); // an integer pair at offset 16
    params.MakeReady();
    // The device has to know the buffer with ID 20 and its 32 bytes before values can be written
    // into it.
    m_Device->SetConstantBufferInfo(20, 32);
    std::vector<std::uint8_t> stream(16);
    // The parameter is an integer pair, yet it takes 16 bytes from the stream, as the returned
    // pointer shows. The two sevens only fill the rest.
    const float values[4] = {3.9f, -1.2f, 7, 7};
    std::memcpy(stream.data(), values, 16);
    ASSERT_EQ(params.GetValuesSize(), 16);
    EXPECT_EQ(vertex.ApplyGpuProgram(params, stream.data()), stream.data() + 16);
    ConstantBuffersD3D11& buffers = m_Device->GetConstantBuffers();
    std::int32_t ints[2];
    std::memcpy(ints, buffers.GetBuffer(0).data + 16, 8);
    // Floats are cut toward zero on the way to integers: 3.9 becomes 3 and -1.2 becomes -1, where
    // rounding would give 4 for the first.
    EXPECT_EQ(ints[0], 3);
    EXPECT_EQ(ints[1], -1);
    m_Device->ApplyDrawState();
    // The binding is checked after ApplyDrawState, and the buffer is expected at slot 1, the last
    // argument of AddConstantBuffer.
    EXPECT_EQ(GetD3D11Context()->CountCalls("VSSetConstantBuffers"), 1u);
    EXPECT_EQ(GetD3D11Context()->GetConstantBuffer(0, 1), buffers.GetBuffer(0).buffer);
}

// ---- input layouts

namespace
{
// An "ISGN" (or "ISG1") payload declaring the semantics, names after the element table.
std::vector<std::uint8_t>
SignaturePayload(const std::vector<std::pair<std::string, std::uint32_t>>& semantics, bool isg1)
{
    // An ISG1 element is 8 bytes longer than an ISGN one; the stream number written in front of
    // the name offset takes 4 of them.
    const size_t stride = isg1 ? 32 : 24;
    std::vector<std::uint8_t> payload;
    Put32(payload, static_cast<std::uint32_t>(semantics.size()));
    Put32(payload, 8);
    // Names follow the 8-byte head and the table, and offsets count from the payload's start. For
    // POSITION and TEXCOORD in an ISGN the table ends at 8 + 2 x 24 = 56, so the names sit at 56
    // and, nine bytes on, at 65.
    std::uint32_t nameOffset = static_cast<std::uint32_t>(8 + stride * semantics.size());
    for (const auto& semantic : semantics)
    {
        if (isg1)
            Put32(payload, 0); // stream
        Put32(payload, nameOffset);
        Put32(payload, semantic.second);
        // Pads the element to its full stride with zeros: 16 bytes for ISGN, 20 for ISG1.
        for (size_t i = 0; i < stride - (isg1 ? 12 : 8); i += 4)
            Put32(payload, 0);
        nameOffset += static_cast<std::uint32_t>(semantic.first.size() + 1);
    }
    // Must run in the same order as the loop above, as the offsets were worked out from it.
    for (const auto& semantic : semantics)
    {
        payload.insert(payload.end(), semantic.first.begin(), semantic.first.end());
        payload.push_back(0);
    }
    return payload;
}

D3D11ChannelInfo NoChannels[kD3D11VertexChannelCount] = {};
} // namespace

TEST_F(D3D11ProgramTest, DeclarationsDeclareEveryChannel)
{
    // The fields are stream, offset, format and number of components, as the three rows show. The
    // other five channels stay at zero and still get elements, which is why eight are expected.
    D3D11ChannelInfo channels[kD3D11VertexChannelCount] = {};
    channels[0] = {0, 0, 0, 3};  // position, float3
    channels[3] = {1, 4, 1, 2};  // first texture coordinates, half2 in stream 1
    channels[7] = {0, 12, 3, 4}; // tangent as bytes
    VertexDeclarationD3D11 declaration(channels);
    const auto& elements = declaration.GetElements();
    ASSERT_EQ(elements.size(), 8u);
    EXPECT_STREQ(elements[0].SemanticName, "POSITION");
    EXPECT_EQ(elements[0].Format, DXGI_FORMAT_R32G32B32_FLOAT);
    // No colour channel: COLOR 0 as R8G8B8A8_UNORM at slot 0 offset 0.
    EXPECT_STREQ(elements[2].SemanticName, "COLOR");
    EXPECT_EQ(elements[2].SemanticIndex, 0u);
    EXPECT_EQ(elements[2].Format, DXGI_FORMAT_R8G8B8A8_UNORM);
    EXPECT_EQ(elements[2].InputSlot, 0u);
    EXPECT_EQ(elements[2].AlignedByteOffset, 0u);
    EXPECT_EQ(elements[3].Format, DXGI_FORMAT_R16G16_FLOAT);
    EXPECT_EQ(elements[3].InputSlot, 1u);
    EXPECT_EQ(elements[3].AlignedByteOffset, 4u);
    EXPECT_STREQ(elements[6].SemanticName, "TEXCOORD");
    EXPECT_EQ(elements[6].SemanticIndex, 3u);
    EXPECT_EQ(elements[7].Format, DXGI_FORMAT_R8G8B8A8_SNORM);
    // DXGI has no format with three 16-bit floats, so this pair must be reported as unknown.
    EXPECT_EQ(GetD3D11VertexFormat(1, 3), DXGI_FORMAT_UNKNOWN);
    EXPECT_EQ(GetD3D11VertexFormat(0, 1), DXGI_FORMAT_R32_FLOAT);
}

TEST_F(D3D11ProgramTest, InputLayoutsPerSignatureAndBoneStream)
{
    VertexDeclarationD3D11 declaration(NoChannels);
    const auto shaderA =
        Container({Chunk("ISGN", SignaturePayload({{"POSITION", 0}, {"TEXCOORD", 1}}, false)),
                   Chunk("SHDR", {1, 2, 3, 4})});
    const auto shaderB = Container(
        {Chunk("SHDR", {9}), Chunk("ISGN", SignaturePayload({{"POSITION", 0}, {"TEXCOORD", 1}}, false))});
    const D3D11InputSignature* a = GetInputSignature(shaderA.data(), shaderA.size());
    const D3D11InputSignature* b = GetInputSignature(shaderB.data(), shaderB.size());
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a, b) << "byte-identical signatures are one";
    ID3D11InputLayout* layout = declaration.GetInputLayout(a, false, 0);
    ASSERT_NE(layout, nullptr);
    EXPECT_EQ(declaration.GetInputLayout(b, false, 0), layout);
    EXPECT_EQ(layout->elements.size(), 8u);
    EXPECT_EQ(layout->GetDebugName(), "InputLayout-8");
    // Kind 4 without the extra flag is kind 0: the same layout, nothing appended.
    EXPECT_EQ(declaration.GetInputLayout(a, false, 4), layout);
    ID3D11InputLayout* skinned = declaration.GetInputLayout(a, true, 4);
    ASSERT_NE(skinned, nullptr);
    // The bone stream adds two elements after the eight of the declaration. The indices start at
    // byte 16 of slot 1, after the weights.
    ASSERT_EQ(skinned->elements.size(), 10u);
    EXPECT_EQ(skinned->elements[8].semanticName, "BLENDWEIGHT");
    EXPECT_EQ(skinned->elements[9].desc.Format, DXGI_FORMAT_R32G32B32A32_SINT);
    EXPECT_EQ(skinned->elements[9].desc.AlignedByteOffset, 16u);
    EXPECT_EQ(skinned->elements[9].desc.InputSlot, 1u);
    ID3D11InputLayout* bone = declaration.GetInputLayout(a, true, 1);
    ASSERT_NE(bone, nullptr);
    EXPECT_EQ(bone->elements[8].semanticName, "BONEINDEX");
    // Three keys so far for one signature: no bone stream, kind 4 and kind 1. The calls with b and
    // with kind 4 but no flag reused the first entry.
    EXPECT_EQ(declaration.GetCachedLayoutCount(), 3u);

    // "ISG1" without "ISGN" is accepted; "SV_" system values need no element.
    const auto isg1 = Container({Chunk("ISG1", SignaturePayload({{"NORMAL", 0}, {"SV_VertexID", 0}}, true))});
    EXPECT_NE(declaration.GetInputLayout(GetInputSignature(isg1.data(), isg1.size()), false, 0), nullptr);
    // Neither chunk: no signature, no layout.
    const auto none = Container({Chunk("SHDR", {1})});
    EXPECT_EQ(GetInputSignature(none.data(), none.size()), nullptr);
    EXPECT_EQ(declaration.GetInputLayout(nullptr, false, 0), nullptr);

    // A semantic no element names is refused by the device; the failure is cached as null.
    const auto unnamed = Container({Chunk("ISGN", SignaturePayload({{"BINORMAL", 0}}, false))});
    const D3D11InputSignature* refused = GetInputSignature(unnamed.data(), unnamed.size());
    ASSERT_NE(refused, nullptr);
    // Measured just before the refused request, because the ISG1 layout above may have added an
    // entry of its own.
    const size_t cached = declaration.GetCachedLayoutCount();
    EXPECT_EQ(declaration.GetInputLayout(refused, false, 0), nullptr);
    EXPECT_EQ(declaration.GetCachedLayoutCount(), cached + 1);
    // Asked again, the cached failure answers: an injected result stays unconsumed.
    SetD3D11NextResultForTests("CreateInputLayout", E_OUTOFMEMORY);
    EXPECT_EQ(declaration.GetInputLayout(refused, false, 0), nullptr);
    // POSITION alone would normally be accepted, so a null here shows that the injected result was
    // still waiting.
    const auto other = Container({Chunk("ISGN", SignaturePayload({{"POSITION", 0}}, false))});
    EXPECT_EQ(declaration.GetInputLayout(GetInputSignature(other.data(), other.size()), false, 0), nullptr)
        << "the injected failure reaches the next creation";
    ClearD3D11NextResultsForTests();

    // A name offset outside the chunk is refused, not read.
    std::vector<std::uint8_t> badName = SignaturePayload({{"POSITION", 0}}, false);
    const std::uint32_t far = 0x10000;
    // Byte 8 of the payload, after the count and the table offset, is the first element's name
    // offset.
    std::memcpy(badName.data() + 8, &far, 4);
    const auto bad = Container({Chunk("ISGN", badName)});
    EXPECT_EQ(declaration.GetInputLayout(GetInputSignature(bad.data(), bad.size()), false, 0), nullptr);
}

TEST_F(D3D11ProgramTest, TheDevicesCacheMakesOneDeclarationPerLayout)
{
    // Four bytes per channel in the order stream, offset, format, components, so byte 3 is the
    // component count of channel 0, and bytes 10 and 11 are the format and count of channel 2.
    std::uint8_t layout[32] = {};
    layout[3] = 3; // position float3
    VertexDeclaration* first =
        m_Device->GetVertexDeclaration(*reinterpret_cast<const VertexChannelsLayout*>(layout));
    VertexDeclaration* again =
        m_Device->GetVertexDeclaration(*reinterpret_cast<const VertexChannelsLayout*>(layout));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first, again);
    layout[11] = 4; // a colour channel
    layout[10] = 2;
    // The same memory is passed each time, so a different declaration here shows that the cache
    // compares the contents and not the address.
    EXPECT_NE(m_Device->GetVertexDeclaration(*reinterpret_cast<const VertexChannelsLayout*>(layout)), first);
}
