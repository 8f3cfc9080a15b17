/*
 * Compresses generated text with liblzma and LZ4 and checks that the decoders made by
 * CreateDecompressor give it back or refuse bad input. SampleText feeds EncodeLzma or EncodeLz4,
 * and the packed bytes go to a decoder obtained through Make, either in one Decompress call or in
 * steps over a stream state. Both size arguments work in two directions: they go in as the room
 * available and come back as the bytes used, so the tests set them again before each call.
 */
#include "Runtime/Foundation/Files/Decompressor.h"

#include <gtest/gtest.h>

#include <lz4.h>
#include <lzma.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{
typedef std::vector<uint8_t> Bytes;

std::string SampleText(size_t size)
{
    // The fixed seed makes each call yield the same words, so a shorter sample is a prefix of a
    // longer one. The word is picked from bits 16 and up because the low bits of this kind of
    // generator repeat after very few steps.
    std::string text;
    uint32_t state = 12345;
    while (text.size() < size)
    {
        state = state * 1103515245u + 12345u;
        // Words from a small set, so the text compresses and has back references.
        static const char* const kWords[] = {"archive ", "block ", "stream ", "zelva ", "data\n"};
        text += kWords[(state >> 16) % 5];
    }
    // The last word may overshoot, so it is cut to give exactly the requested size.
    text.resize(size);
    return text;
}

// The decoders' input: the 5-byte properties header, then raw LZMA1 data, with or without
// the end mark.
Bytes EncodeLzma(const std::string& text, bool endMark, uint32_t dictionary = 1u << 16)
{
    lzma_options_lzma options;
    std::memset(&options, 0, sizeof(options));
    EXPECT_FALSE(lzma_lzma_preset(&options, 6));
    // Replaces the preset's dictionary size so that the encoder keeps to the size written in the
    // header below.
    options.dict_size = dictionary;
    if (!endMark)
    {
        // With no flags set, the LZMA1EXT filter leaves the end mark out. The length is handed
        // over as two 32-bit halves, and these samples fit in the low one.
        options.ext_flags = 0;
        options.ext_size_low = uint32_t(text.size());
        options.ext_size_high = 0;
    }
    lzma_filter filters[2] = {{endMark ? LZMA_FILTER_LZMA1 : LZMA_FILTER_LZMA1EXT, &options},
                              {LZMA_VLI_UNKNOWN, nullptr}};
    Bytes out(text.size() + text.size() / 2 + 256);
    // Preset 6 has pb 2, lp 0 and lc 3, so this byte is (2 * 5 + 0) * 9 + 3 = 93. The dictionary
    // size follows, low byte first: 1 << 16 becomes 00 00 01 00.
    out[0] = uint8_t((options.pb * 5 + options.lp) * 9 + options.lc);
    for (int i = 0; i < 4; ++i)
        out[size_t(1 + i)] = uint8_t(dictionary >> (8 * i));
    // The encoder appends at this offset and moves it on, so the data lands behind the header and
    // the final value is the total packed length.
    size_t position = 5;
    EXPECT_EQ(lzma_raw_buffer_encode(filters, nullptr, reinterpret_cast<const uint8_t*>(text.data()),
                                     text.size(), out.data(), &position, out.size()),
              LZMA_OK);
    out.resize(position);
    return out;
}

Bytes EncodeLz4(const std::string& text)
{
    // LZ4_compressBound is the worst case, so compression cannot run out of room. The result is
    // then trimmed to the real size, since a raw LZ4 block carries no length of its own.
    Bytes out(size_t(LZ4_compressBound(int(text.size()))));
    const int size = LZ4_compress_default(text.data(), reinterpret_cast<char*>(out.data()), int(text.size()),
                                          int(out.size()));
    EXPECT_GT(size, 0);
    out.resize(size_t(size));
    return out;
}

// Hands the object back through DestroyDecompressor instead of delete. unique_ptr skips the
// deleter for null, which covers types that have no decoder.
struct DecompressorDeleter
{
    void operator()(Decompressor* decompressor) const { DestroyDecompressor(decompressor); }
};
typedef std::unique_ptr<Decompressor, DecompressorDeleter> DecompressorPtr;

DecompressorPtr Make(int type)
{
    return DecompressorPtr(CreateDecompressor(type, kMemFile));
}

TEST(Decompressor, EachCompressionTypeGetsItsDecoderAndOthersNone)
{
    // Types 2 and 3 share one method, while 0, 4 and negative values yield null.
    const struct
    {
        int type;
        int method; // 0: none
    } cases[] = {{0, 0}, {1, 1}, {2, 2}, {3, 2}, {4, 0}, {-1, 0}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "row " << (&c - cases));
        DecompressorPtr decompressor = Make(c.type);
        if (c.method == 0)
        {
            EXPECT_EQ(decompressor, nullptr) << c.type;
            continue;
        }
        ASSERT_NE(decompressor, nullptr) << c.type;
        EXPECT_EQ(decompressor->GetMethod(), c.method) << c.type;
        EXPECT_EQ(reinterpret_cast<uintptr_t>(decompressor.get()) % 16, 0u) << c.type;
        EXPECT_EQ(decompressor->GetMemoryLabel().identifier, MemLabelId(kMemFile).identifier);
    }
}

TEST(Decompressor, LzmaBlocksDecodeInOneCallWithOrWithoutTheEndMark)
{
    const std::string text = SampleText(20000);
    // One decoder serves both rounds, so the first call must leave nothing behind that upsets the
    // second.
    DecompressorPtr lzma = Make(kCompressionLZMA);
    for (bool endMark : {true, false})
    {
        const Bytes packed = EncodeLzma(text, endMark);
        std::string out(text.size(), '\0');
        size_t sourceSize = packed.size();
        size_t destinationSize = out.size();
        ASSERT_TRUE(lzma->Decompress(packed.data(), &sourceSize, out.data(), &destinationSize)) << endMark;
        EXPECT_EQ(destinationSize, text.size());
        EXPECT_EQ(out, text);
        EXPECT_GT(sourceSize, 5u);
        EXPECT_LE(sourceSize, packed.size());
    }
}

TEST(Decompressor, LzmaRefusesShortTruncatedAndCorruptInput)
{
    DecompressorPtr lzma = Make(kCompressionLZMA);
    const std::string text = SampleText(5000);
    const Bytes packed = EncodeLzma(text, true);
    std::string out(text.size(), '\0');

    // Under 5 bytes there is not even a properties header.
    for (size_t size = 0; size < 5; ++size)
    {
        size_t sourceSize = size;
        size_t destinationSize = out.size();
        EXPECT_FALSE(lzma->Decompress(packed.data(), &sourceSize, out.data(), &destinationSize)) << size;
        // A refusal this early leaves the source size as it was passed in.
        EXPECT_EQ(sourceSize, size);
    }

    // Input that ends before the destination is full and before the end mark.
    size_t sourceSize = packed.size() / 2;
    size_t destinationSize = out.size();
    EXPECT_FALSE(lzma->Decompress(packed.data(), &sourceSize, out.data(), &destinationSize));

    // A properties byte beyond the largest pb, lp, lc combination.
    Bytes badProperties = packed;
    // The largest valid byte is (4 * 5 + 4) * 9 + 8 = 224, so 225 is the first invalid one.
    badProperties[0] = 225;
    sourceSize = badProperties.size();
    destinationSize = out.size();
    EXPECT_FALSE(lzma->Decompress(badProperties.data(), &sourceSize, out.data(), &destinationSize));

    // Scrambled data: refused or decoded within the destination, never past it.
    Bytes scrambled = packed;
    // Starting at 6 keeps the header and the first data byte, which is zero in LZMA, so the
    // decoder gets past its opening checks and meets the damage in the middle of decoding.
    for (size_t i = 6; i < scrambled.size(); i += 7)
        scrambled[i] ^= 0x5A;
    // The decoder is told of 5000 bytes, and the 16 behind them keep their fill value unless it
    // writes too far. The call's result is ignored because damaged data may still decode to
    // something.
    std::vector<uint8_t> guarded(out.size() + 16, 0xEE);
    sourceSize = scrambled.size();
    destinationSize = out.size();
    lzma->Decompress(scrambled.data(), &sourceSize, guarded.data(), &destinationSize);
    EXPECT_LE(destinationSize, out.size());
    for (size_t i = out.size(); i < guarded.size(); ++i)
        ASSERT_EQ(guarded[i], 0xEE) << i;
}

TEST(Decompressor, LzmaStopsWhenTheDestinationIsFullAndIgnoresAnOversizedDictionary)
{
    DecompressorPtr lzma = Make(kCompressionLZMA);
    const std::string text = SampleText(10000);
    Bytes packed = EncodeLzma(text, true);
    // A header asking for a 4 GiB dictionary: a block no larger than its destination needs
    // no more than the destination.
    for (int i = 1; i < 5; ++i)
        packed[size_t(i)] = 0xFF;
    std::string out(text.size(), '\0');
    size_t sourceSize = packed.size();
    size_t destinationSize = out.size();
    ASSERT_TRUE(lzma->Decompress(packed.data(), &sourceSize, out.data(), &destinationSize));
    EXPECT_EQ(out, text);

    // A full destination counts as success although the text goes on: 1000 of 10000 bytes come out
    // and part of the input stays unread.
    std::string part(1000, '\0');
    sourceSize = packed.size();
    destinationSize = part.size();
    ASSERT_TRUE(lzma->Decompress(packed.data(), &sourceSize, part.data(), &destinationSize));
    EXPECT_EQ(destinationSize, part.size());
    EXPECT_EQ(part, text.substr(0, part.size()));
    EXPECT_LT(sourceSize, packed.size());
}

TEST(Decompressor, LzmaStreamsInSmallStepsAndARecreatedStateStartsOver)
{
    DecompressorPtr lzma = Make(kCompressionLZMA);
    const std::string text = SampleText(30000);
    void* state = nullptr;
    ASSERT_TRUE(lzma->CreateStreamState(&state));
    ASSERT_NE(state, nullptr);

    // The first step needs the whole properties header.
    const Bytes packed = EncodeLzma(text, true);
    // One byte short of the 5-byte header.
    size_t sourceSize = 4;
    size_t destinationSize = 16;
    char scratch[16];
    EXPECT_FALSE(lzma->DecompressStream(state, packed.data(), &sourceSize, scratch, &destinationSize, false));

    for (bool endMark : {true, false})
    {
        void* before = state;
        ASSERT_TRUE(lzma->CreateStreamState(&state)); // resets the one there
        EXPECT_EQ(state, before);
        const Bytes stream = EncodeLzma(text, endMark);
        std::string out;
        size_t position = 0;
        bool ok = true;
        while (ok && out.size() < text.size())
        {
            // Input and output are cut at unrelated sizes, so steps end in the middle of symbols
            // and matches, and the state has to carry them over. Output is also capped at what the
            // text still lacks, since without an end mark nothing in the data says where to stop.
            size_t inStep = std::min<size_t>(777, stream.size() - position);
            char buffer[1000];
            size_t outStep = std::min<size_t>(sizeof(buffer), text.size() - out.size());
            // Only a step that holds both the rest of the input and the rest of the output is
            // announced as the last.
            const bool last = position + inStep == stream.size() && out.size() + outStep == text.size();
            ok = lzma->DecompressStream(state, stream.data() + position, &inStep, buffer, &outStep, last);
            EXPECT_LE(position + inStep, stream.size());
            position += inStep;
            out.append(buffer, outStep);
            // A step without progress would repeat forever. Leaving here keeps ok true, so the
            // comparison of the text below is what reports the shortfall.
            if (inStep == 0 && outStep == 0)
                break;
        }
        EXPECT_TRUE(ok) << endMark;
        EXPECT_EQ(out, text) << endMark;
    }

    // A stream that must end in a step whose input is cut short fails.
    ASSERT_TRUE(lzma->CreateStreamState(&state));
    sourceSize = packed.size() / 3;
    std::string out(text.size(), '\0');
    destinationSize = out.size();
    EXPECT_FALSE(
        lzma->DecompressStream(state, packed.data(), &sourceSize, out.data(), &destinationSize, true));
    lzma->FreeStreamState(state);
}

TEST(Decompressor, Lz4DecodesBlocksWithinBothBuffers)
{
    DecompressorPtr lz4 = Make(kCompressionLZ4);
    const std::string text = SampleText(50000);
    const Bytes packed = EncodeLz4(text);
    // The 100 spare bytes show that the decoder reports the real decoded length and not the buffer
    // size.
    std::string out(text.size() + 100, '\0');
    size_t sourceSize = packed.size();
    size_t destinationSize = out.size();
    ASSERT_TRUE(lz4->Decompress(packed.data(), &sourceSize, out.data(), &destinationSize));
    EXPECT_EQ(destinationSize, text.size());
    EXPECT_EQ(out.substr(0, destinationSize), text);

    // In the last row the block is whole and its text fits in out, so only the claimed size can
    // cause the refusal.
    const struct
    {
        const char* what;
        size_t sourceSize;
        size_t destinationSize;
    } refused[] = {
        {"destination too small", packed.size(), text.size() - 1},
        {"truncated block", packed.size() - 10, out.size()},
        {"source of 2^31 - 1 bytes", 0x7FFFFFFF, out.size()},
        {"destination of 2^31 - 1 bytes", packed.size(), 0x7FFFFFFF},
    };
    for (const auto& c : refused)
    {
        // Copied out of the table because the call takes pointers to sizes it may change.
        sourceSize = c.sourceSize;
        destinationSize = c.destinationSize;
        EXPECT_FALSE(lz4->Decompress(packed.data(), &sourceSize, out.data(), &destinationSize)) << c.what;
    }

    // A block that decodes to nothing is not a success.
    const uint8_t empty[] = {0x00};
    sourceSize = 1;
    destinationSize = out.size();
    EXPECT_FALSE(lz4->Decompress(empty, &sourceSize, out.data(), &destinationSize));

    // No streaming for the block format.
    void* state = nullptr;
    EXPECT_FALSE(lz4->CreateStreamState(&state));
    EXPECT_EQ(state, nullptr);
    lz4->FreeStreamState(nullptr);
    sourceSize = packed.size();
    destinationSize = out.size();
    EXPECT_FALSE(
        lz4->DecompressStream(nullptr, packed.data(), &sourceSize, out.data(), &destinationSize, true));
}
} // namespace
