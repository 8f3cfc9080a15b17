// The text mesh cache: a hit on a 2,000-character request against the full layout of that
// text (the layout pass and the mesh fill a miss runs), same run, over a character-table font
// so that no glyph is rasterised. Prints the hit's share of the layout's time.
#include "Benchmarks/RatioReporter.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Objects/BaseClasses/BaseObject.h"
#include "Runtime/Text/Font.h"
#include "Runtime/Text/TextMeshCache.h"

#include <benchmark/benchmark.h>

#include <string>

namespace
{
Font& BenchFont()
{
    static Font* font = []
    {
        Object::StaticInitialize();
        Font::RegisterClass();
        Mesh::RegisterClass();
        Object::InitializeAllClasses();
        Object::CallInitializeClass();
        Font* f = static_cast<Font*>(
            Object::Produce(Font::GetClassIDStatic(), 0, kMemBaseObject, kCreateObjectDefault));
        f->Reset();
        f->m_FontSize = 16;
        f->m_LineSpacing = 18.0f;
        for (char16_t c = 32; c < 127; ++c)
        {
            CharacterInfo info;
            info.index = c;
            info.vert = Rectf(0.0f, 0.0f, 8.0f, -12.0f);
            info.uv = Rectf(0.0f, 0.0f, 0.05f, 0.05f);
            info.width = 9.0f;
            f->m_CharacterRects.push_back(info);
        }
        f->RebuildCharacterLookup();
        return f;
    }();
    return *font;
}

std::u16string BenchText()
{
    std::u16string text;
    const std::u16string words = u"The quick brown fox jumps over the lazy dog. ";
    while (text.size() < 2000)
        text += words;
    text.resize(2000);
    return text;
}

CachedTextMesh* Request(Font& font, const std::u16string& text)
{
    return GetCachedTextMesh(text, &font, 0, 0, 400.0f, 4.0f, 1.0f, false, true,
                             ColorRGBA32(255, 255, 255, 255), 1.0f, 0, 0);
}

void BM_TextMeshCacheHit(benchmark::State& state)
{
    Font& font = BenchFont();
    const std::u16string text = BenchText();
    FlushTextMeshCache();
    Request(font, text);
    for (auto _ : state)
        benchmark::DoNotOptimize(Request(font, text));
    FlushTextMeshCache();
}
BENCHMARK(BM_TextMeshCacheHit);

void BM_TextMeshFullLayout(benchmark::State& state)
{
    Font& font = BenchFont();
    const std::u16string text = BenchText();
    for (auto _ : state)
    {
        // A flushed cache: every request lays the text out and fills a mesh.
        FlushTextMeshCache();
        benchmark::DoNotOptimize(Request(font, text));
    }
    FlushTextMeshCache();
}
BENCHMARK(BM_TextMeshFullLayout);
} // namespace

int main(int argc, char** argv)
{
    std::vector<char*> args = RatioReporter::RepeatInterleaved(argc, argv, "3");
    int count = static_cast<int>(args.size()) - 1;
    benchmark::Initialize(&count, args.data());
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatio("BM_TextMeshCacheHit", "BM_TextMeshFullLayout");
    benchmark::Shutdown();
    return 0;
}
