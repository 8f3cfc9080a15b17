// ShaderLab source with 8 sub-shaders and 64 program variants: parsing plus conversion into
// the runtime shader on the null device against scanning the same text alone (the
// baseline) in the same run. Prints the ratio.
#include "Benchmarks/RatioReporter.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/Shaders/ShaderLabLexer.h"
#include "Runtime/Shaders/ShaderLabObjects.h"
#include "Runtime/Shaders/ShaderLabParser.h"

#include <cstdio>
#include <memory>
#include <string>

namespace
{
// Times ShaderLab parsing with conversion against lexing alone and prints the quotient of the two
// times. Both benchmark functions and the check in main read one function-local static string,
// built on the first call and unchanged afterwards, so their byte counts rest on the same size.
// main sets up the property name table and the null device, converts the text once to verify its
// shape, and only then runs the benchmarks through a RatioReporter, whose functionTimes supply the
// ratio.
const std::string& ShaderLabBenchSource()
{
    static const std::string text = []
    {
        std::string source =
            "Shader \"Bench/Variants\" {\n Properties {\n  _Color (\"Color\", Color) = (1,1,1,1)\n"
            "  _MainTex (\"Base\", 2D) = \"white\" {}\n  _Cutoff (\"Cutoff\", Range(0,1)) = 0.5\n }\n";
        for (int s = 0; s < 8; ++s)
        {
            // The queue offset rises while the LOD falls: s = 0 gives Geometry+0 with LOD 800, s =
            // 7 gives Geometry+7 with LOD 100.
            source +=
                " SubShader {\n  Tags { \"Queue\" = \"Geometry+" + std::to_string(s) + "\" }\n  LOD " +
                std::to_string(100 * (8 - s)) + "\n  Pass {\n   Name \"P" + std::to_string(s) +
                "\"\n   Tags { \"LightMode\" = \"ForwardBase\" }\n   Blend [_Src] [_Dst]\n   ZTest [_ZTest]\n"
                "   Stencil { Ref [_Ref] Comp Always Pass Replace }\n";
            // 8 sub-shaders x 2 programs x 4 sub-programs make the 64 variants main insists on, so
            // a changed loop bound here needs the check there changed too.
            for (const char* kind : {"vp", "fp"})
            {
                source += std::string("   Program \"") + kind + "\" {\n";
                for (int v = 0; v < 4; ++v)
                {
                    // The doubled backslash leaves a two-character \n escape inside the quoted
                    // program text instead of a real line break. The 200 filler characters add
                    // 12,800 over all variants, which both benchmarks have to scan.
                    source += "    SubProgram \"glcore \" {\n     Keywords { \"KW_" + std::to_string(v) +
                              "\" \"POINT\" }\n     Vector 0 [_Color]\n     Matrix 16 [_Object2World]\n"
                              "     SetTexture 0 [_MainTex] 2D 0\n     \"!!GL3x\\n// variant " +
                              std::to_string(v) + " of " + kind + " " + std::string(200, 'x') + "\"\n    }\n";
                }
                source += "   }\n";
            }
            source += "  }\n }\n";
        }
        source += " Fallback Off\n}\n";
        return source;
    }();
    return text;
}

void BM_ShaderLabParseAndConvert(benchmark::State& state)
{
    const std::string& text = ShaderLabBenchSource();
    for (auto _ : state)
    {
        ShaderErrors errors;
        // Declared inside the loop, so freeing the shader, then the tree, then the errors is part
        // of each timed iteration.
        std::unique_ptr<ShaderLab::ParserShader> tree;
        std::unique_ptr<ShaderLab::ParsedShader> shader(
            ShaderLab::ParseShader(text.data(), text.size(), tree, errors, kGfxRendererNull));
        benchmark::DoNotOptimize(shader.get());
    }
    state.SetBytesProcessed(state.iterations() * int64_t(text.size()));
}

void BM_ShaderLabLexOnly(benchmark::State& state)
{
    const std::string& text = ShaderLabBenchSource();
    for (auto _ : state)
    {
        ShaderErrors errors;
        ShaderLab::ShaderLabLexer lexer(text.data(), text.size(), errors);
        ShaderLab::LexerTokenValue token;
        int count = 0;
        // The end token stops the loop and is not counted.
        while (lexer.Next(token) != ShaderLab::kTokEnd)
            ++count;
        benchmark::DoNotOptimize(count);
    }
    state.SetBytesProcessed(state.iterations() * int64_t(text.size()));
}
} // namespace

// Keep the unit the same on both registrations, since main divides one reported time by the other.
BENCHMARK(BM_ShaderLabParseAndConvert)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ShaderLabLexOnly)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    InitializePropertyNameTable(nullptr);
    SetGfxDevice(new NullGfxDevice());
    // The source must convert before its timing means anything: 8 sub-shaders, 64 variants.
    {
        ShaderErrors errors;
        std::unique_ptr<ShaderLab::ParserShader> tree;
        std::unique_ptr<ShaderLab::ParsedShader> shader(ShaderLab::ParseShader(
            ShaderLabBenchSource().data(), ShaderLabBenchSource().size(), tree, errors, kGfxRendererNull));
        size_t variants = 0;
        // A null shader ends the loop at once with variants still 0, and the check below then
        // rejects it before calling GetSubShaderCount.
        for (size_t s = 0; shader && s < shader->GetSubShaderCount(); ++s)
            for (int slot = 1; slot <= 2; ++slot)
                if (ShaderLab::Program* program = shader->GetSubShader(s).GetPass(0)->GetProgram(slot))
                    variants += program->GetSubProgramCount();
        if (!shader || shader->GetSubShaderCount() != 8 || variants != 64)
        {
            std::printf("the benchmark source did not convert into 8 sub-shaders with 64 variants\n");
            return 1;
        }
    }
    std::vector<char*> args = RatioReporter::RepeatInterleaved(argc, argv, "3");
    // The last element of args is not counted as an argument.
    int count = static_cast<int>(args.size()) - 1;
    benchmark::Initialize(&count, args.data());
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    auto ours = reporter.functionTimes.find("BM_ShaderLabParseAndConvert");
    auto base = reporter.functionTimes.find("BM_ShaderLabLexOnly");
    // A benchmark filter on the command line can leave either entry out; no ratio is printed then,
    // and a zero baseline is never divided by.
    if (ours != reporter.functionTimes.end() && base != reporter.functionTimes.end() && base->second > 0)
        std::printf("parse and conversion / lexing alone: %.2f\n", ours->second / base->second);
    return 0;
}
