// Text through the promotion library's drawing context: 500 distinct glyphs rasterised into the
// font atlas and uploaded in one cold frame, against FreeType rendering the same glyphs into a
// plain buffer; and a warm frame drawing that text again from the glyph cache against the cold
// one. Allocations are counted (global operator new) in the warm frame, which should make none.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include <ft2build.h>
#include FT_FREETYPE_H

#include "Benchmarks/RatioReporter.h"
#include "Plugin/kernel/Logger/Log.h"
#include "Plugin/promo/UI/DebugFontData.h"
#include "Plugin/promo/UI/GfxContext.h"
#include "Plugin/promo/UI/GfxObject.h"

namespace
{
// Counts calls to the operator new below across the whole program and all its threads.
// BM_AtlasWarmFrame reads it before and after a frame, so only the difference means anything.
std::atomic<int64_t> g_Allocations{0};
} // namespace

// Replaces the global operator new. The default array form forwards here, so new[] is counted too,
// while direct malloc calls are not.
void* operator new(size_t size)
{
    // Relaxed order is enough: the number is only a tally, and no other data is published through
    // it.
    g_Allocations.fetch_add(1, std::memory_order_relaxed);
    // malloc(0) may return null, which operator new must not do for a zero size, so one byte is
    // requested instead.
    if (void* p = std::malloc(size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept
{
    std::free(p);
}
// The compiler may choose this sized form. It has to be replaced with the other one so that memory
// from malloc goes back through free.
void operator delete(void* p, size_t) noexcept
{
    std::free(p);
}

namespace
{
// Keeps no pixels: the cost measured is the library's own.
class NullDisplay : public nbx::IDisplay
{
public:
    nbx::Rect GetViewport() override { return nbx::Rect{0, 0, 1366, 768}; }
    const uint8_t* GetCapabilities() override { return m_Caps; }
    void SetDrawMode(int32_t) override {}
    nbx::TextureHandle CreateTexture(int32_t, int32_t, int32_t, const void*, int32_t) override
    {
        // Every texture gets the same handle, the address of a member: it is non-null and stays
        // valid as long as the display does.
        return &m_Token;
    }
    bool UpdateTexture(nbx::TextureHandle, const nbx::Rect*, const void* pixels, int32_t bytes) override
    {
        // Stops the optimiser from treating the pixel pointer as unused.
        benchmark::DoNotOptimize(pixels);
        uploaded += bytes;
        return true;
    }
    void DestroyTexture(nbx::TextureHandle) override {}
    void DrawTexturedRect(nbx::TextureHandle, const float*, const nbx::RectF*, uint32_t) override {}
    void DrawIndexedTriangles(nbx::TextureHandle, const float*, const float*, const float*, const uint32_t*,
                              int32_t, const int32_t*, int32_t) override
    {
    }
    void DrawTriangles(nbx::TextureHandle, const float*, const float* positions, const float*,
                       const uint32_t*, int32_t count) override
    {
        benchmark::DoNotOptimize(positions);
        vertices += count;
    }
    float GetScale() override { return 1.0f; }

    int64_t uploaded = 0;
    int64_t vertices = 0;

private:
    // Only the first format reports that textures can be created in it; the others report no
    // capability.
    uint8_t m_Caps[kTextureFormatCount] = {kCanCreate, 0, 0, 0, 0, 0, 0};
    int m_Token = 0;
};

constexpr int kGlyphs = 500;
constexpr int kPixels = 24;

// 500 codepoints the built-in font has, as UTF-8 and as codepoints.
struct GlyphSet
{
    std::string text;
    std::vector<uint32_t> codepoints;
};

const GlyphSet& Glyphs()
{
    // Built once, on the first call, and shared afterwards, so both sides of the comparison draw
    // the same characters.
    static const GlyphSet set = []
    {
        GlyphSet s;
        FT_Library library;
        FT_Init_FreeType(&library);
        FT_Face face;
        FT_New_Memory_Face(library, nbx::kDebugFontData, FT_Long(nbx::kDebugFontDataSize), 0, &face);
        // Starts after the space and ends at 500 glyphs or at U+3000, whichever comes first. A
        // font with too few glyphs gives a shorter set.
        for (uint32_t cp = 0x21; int(s.codepoints.size()) < kGlyphs && cp < 0x3000; ++cp)
        {
            // Skips DEL, the C1 control characters and the no-break space (U+00A0), which leave
            // nothing to draw.
            if (cp >= 0x7F && cp < 0xA1)
                continue;
            // Index 0 is FreeType's answer for a character the font lacks. Keeping such characters
            // would draw the same missing-glyph box again and again instead of distinct glyphs.
            if (FT_Get_Char_Index(face, cp) == 0)
                continue;
            s.codepoints.push_back(cp);
            if (cp < 0x80)
                s.text += char(cp);
            else if (cp < 0x800)
            {
                // Two-byte UTF-8: U+00E9 gives 0xC0 | 3 = 0xC3, then 0x80 | 0x29 = 0xA9.
                s.text += char(0xC0 | (cp >> 6));
                s.text += char(0x80 | (cp & 0x3F));
            }
            else
            {
                // Three-byte UTF-8: U+20AC gives E2 82 AC. The loop ends below U+3000, so no
                // four-byte form is needed.
                s.text += char(0xE0 | (cp >> 12));
                s.text += char(0x80 | ((cp >> 6) & 0x3F));
                s.text += char(0x80 | (cp & 0x3F));
            }
        }
        FT_Done_Face(face);
        FT_Done_FreeType(library);
        return s;
    }();
    return set;
}

nbx::TextStyle Style()
{
    nbx::TextStyle style;
    // Converts pixels to points at 96 dpi: 24 * 72 / 96 = 18. The FreeType side asks for 24 pixels
    // directly, so the two sizes must be changed together through kPixels.
    style.size = float(kPixels) * 72.0f / 96.0f;
    style.align = nbx::TextStyle::kLeft | nbx::TextStyle::kTop;
    return style;
}

// A frame drawing the glyphs as rows of 50.
void DrawFrame(nbx::GfxContext& context, const std::shared_ptr<nbx::GfxFont>& font,
               const std::vector<std::string>& rows, const nbx::TextStyle& style)
{
    context.BeginFrame();
    float y = 0.0f;
    for (const std::string& row : rows)
    {
        context.DrawText(font, row, nbx::PointF{0.0f, y}, style);
        // Ten rows of 50 start at y = 0 to 270, inside the 768-high viewport.
        y += 30.0f;
    }
    context.EndFrame();
}

std::vector<std::string> Rows()
{
    // Splits the UTF-8 text into single-line rows of 50 codepoints.
    const std::string& text = Glyphs().text;
    std::vector<std::string> rows;
    std::string row;
    int count = 0;
    for (size_t i = 0; i < text.size(); ++i)
    {
        row += text[i];
        // A byte ends its character when the text ends or the next byte is not a continuation byte
        // (10xxxxxx). In C3 A9, C3 is followed by A9 and so is not last. The length test comes
        // first so that text[i + 1] is not read past the end.
        const bool last = i + 1 == text.size() || (uint8_t(text[i + 1]) & 0xC0) != 0x80;
        // The count goes up only on a character's last byte, so a row is never cut inside a
        // multi-byte character.
        if (last && ++count == 50)
        {
            rows.push_back(row);
            row.clear();
            count = 0;
        }
    }
    // Keeps a shorter final row when the set is not a multiple of 50; with 500 glyphs nothing is
    // left over.
    if (!row.empty())
        rows.push_back(row);
    return rows;
}

void BM_AtlasColdFrame(benchmark::State& state)
{
    const std::vector<std::string> rows = Rows();
    nbx::TextStyle style = Style();
    style.singleLine = true;
    NullDisplay display;
    for (auto _ : state)
    {
        state.PauseTiming();
        // A new context for each iteration starts with no cached glyphs, which is what makes the
        // frame cold. Creating it happens with the clock stopped.
        std::shared_ptr<nbx::GfxContext> context = nbx::GfxContext::Create(&display);
        std::shared_ptr<nbx::GfxFont> font = context->GetDebugFont();
        state.ResumeTiming();
        DrawFrame(*context, font, rows, style);
        state.PauseTiming();
        context.reset();
        state.ResumeTiming();
    }
    // Reports the real size of the set, which shows whether the font supplied all 500.
    state.counters["glyphs"] = double(Glyphs().codepoints.size());
}

void BM_FreeTypeIntoBuffer(benchmark::State& state)
{
    FT_Library library;
    FT_Init_FreeType(&library);
    FT_Face face;
    FT_New_Memory_Face(library, nbx::kDebugFontData, FT_Long(nbx::kDebugFontDataSize), 0, &face);
    FT_Set_Pixel_Sizes(face, 0, kPixels);
    // One byte per pixel, 1024 by 1024, allocated once outside the timed loop.
    std::vector<uint8_t> buffer(1024 * 1024);
    for (auto _ : state)
    {
        int x = 0, y = 0, rowHeight = 0;
        for (uint32_t cp : Glyphs().codepoints)
        {
            if (FT_Load_Char(face, cp, FT_LOAD_RENDER | FT_LOAD_NO_HINTING) != 0)
                continue;
            const FT_Bitmap& bitmap = face->glyph->bitmap;
            // Packs glyphs left to right in rows. At x = 1010 a glyph 20 wide would reach 1030, so
            // it moves to x = 0, below the tallest glyph of the row just filled.
            if (x + int(bitmap.width) > 1024)
            {
                x = 0;
                y += rowHeight;
                rowHeight = 0;
            }
            // Copies line by line because the bitmap's pitch can differ from its width. Lines that
            // would fall below 1024 are dropped, which keeps the copy from running past the
            // buffer's last row.
            for (unsigned r = 0; r < bitmap.rows && y + int(r) < 1024; ++r)
                std::memcpy(&buffer[size_t(y + int(r)) * 1024 + size_t(x)],
                            bitmap.buffer + int(r) * bitmap.pitch, bitmap.width);
            // Leaves a one-pixel gap to the right, as the row height does below.
            x += int(bitmap.width) + 1;
            rowHeight = std::max(rowHeight, int(bitmap.rows) + 1);
        }
        benchmark::DoNotOptimize(buffer.data());
    }
    FT_Done_Face(face);
    FT_Done_FreeType(library);
}

void BM_AtlasWarmFrame(benchmark::State& state)
{
    const std::vector<std::string> rows = Rows();
    nbx::TextStyle style = Style();
    style.singleLine = true;
    // Declared before the context that is given its address, so it is destroyed after it.
    NullDisplay display;
    std::shared_ptr<nbx::GfxContext> context = nbx::GfxContext::Create(&display);
    std::shared_ptr<nbx::GfxFont> font = context->GetDebugFont();
    // Two frames fill the cache and grow every buffer to its steady size.
    DrawFrame(*context, font, rows, style);
    DrawFrame(*context, font, rows, style);
    int64_t allocations = 0;
    for (auto _ : state)
    {
        // Read right around DrawFrame, so allocations made by the benchmark loop itself stay out
        // of the count.
        const int64_t before = g_Allocations.load(std::memory_order_relaxed);
        DrawFrame(*context, font, rows, style);
        allocations += g_Allocations.load(std::memory_order_relaxed) - before;
    }
    state.counters["allocs_per_frame"] = double(allocations) / double(state.iterations());
}

BENCHMARK(BM_AtlasColdFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FreeTypeIntoBuffer)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AtlasWarmFrame)->Unit(benchmark::kMicrosecond);
} // namespace

int main(int argc, char** argv)
{
    nbprv::LogDisableOutputs(nbprv::LogOutput::All);
    std::vector<char*> args = RatioReporter::RepeatInterleaved(argc, argv);
    // The last element is left out of the count, as argc leaves out the null that ends argv. The
    // vector must outlive Initialize, which edits the count and the pointer array in place.
    int count = static_cast<int>(args.size()) - 1;
    benchmark::Initialize(&count, args.data());
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    // These names must match the benchmark functions. A benchmark that was filtered out yields 0
    // here, and the summary is then skipped rather than divided by zero.
    const double cold = reporter.functionTimes["BM_AtlasColdFrame"];
    const double freetype = reporter.functionTimes["BM_FreeTypeIntoBuffer"];
    const double warm = reporter.functionTimes["BM_AtlasWarmFrame"];
    // With 3000 us cold, 2000 us for FreeType and 150 us warm, the ratios are 1.50 and 0.050.
    if (cold > 0 && freetype > 0 && warm > 0)
        std::printf("500 glyphs: atlas cold frame %.0f us, FreeType into a buffer %.0f us, ratio "
                    "atlas/FreeType: %.2f; "
                    "warm frame %.0f us, ratio warm/cold: %.3f\n",
                    cold, freetype, cold / freetype, warm, warm / cold);
    return 0;
}
