// Font faces: the installed-font scan (extensions, style keys), the face search and its
// fallbacks, embedded font files and dynamic fonts made from names.

#include "Runtime/Foundation/Tests/CapturedLogLines.h"
#include "Runtime/Text/Tests/TextTestSupport.h"
#include "Runtime/WindowsPlayer/Platform/RegistryValues.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <unistd.h>

namespace
{
namespace fs = std::filesystem;
using texttest::DestroyFont;
using texttest::kDejaVuSansPath;

// A folder of copies of installed font files, scanned instead of the system folders.
struct ScopedFontFolder
{
    fs::path folder = fs::temp_directory_path() / ("zelva-fonts-" + std::to_string(getpid()));
    explicit ScopedFontFolder(std::initializer_list<std::pair<std::string, std::string>> files)
    {
        fs::create_directories(folder / "nested");
        for (const auto& [source, name] : files)
            fs::copy_file(source, folder / name, fs::copy_options::overwrite_existing);
        SetFontSearchFoldersForTests({folder.string()});
    }
    ~ScopedFontFolder()
    {
        SetFontSearchFoldersForTests({});
        std::error_code code;
        fs::remove_all(folder, code);
    }
};

TEST(FontFaces, TheScanFindsFontFilesByExtensionInAnyCase)
{
    texttest::EnsureTextClasses();
    ScopedFontFolder fonts({{kDejaVuSansPath, "nested/UPPER.TTF"},
                            {"/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf", "bold.ttf"},
                            {kDejaVuSansPath, "notes.txt"}});
    std::vector<std::string> files;
    GetOSFontFiles(files);
    ASSERT_EQ(files.size(), 2u);
    EXPECT_NE(files[0].find("bold.ttf"), std::string::npos) << "paths in order, folders entered in place";
    EXPECT_NE(files[1].find("UPPER.TTF"), std::string::npos);
    const std::vector<std::string> names = GetOSFontNames();
    EXPECT_EQ(names, (std::vector<std::string>{"DejaVu Sans", "DejaVu Sans Bold"}));
    EXPECT_EQ(FindOSFont(FontFaceKey{"DejaVu Sans", 1}).path, files[0]);
    EXPECT_TRUE(FindOSFont(FontFaceKey{"DejaVu Sans", 2}).path.empty());
}

TEST(FontFaces, CanonicalStyleNamesAndSuffixes)
{
    EXPECT_TRUE(IsCanonicalStyleName("Bold", 1));
    EXPECT_FALSE(IsCanonicalStyleName("Heavy", 1));
    EXPECT_TRUE(IsCanonicalStyleName("Bold Italic", 3));
    EXPECT_FALSE(IsCanonicalStyleName("Regular", 4));
    EXPECT_EQ(AppendStyleSuffix("F", 3), "F Bold Italic");
    EXPECT_EQ(AppendStyleSuffix("F", 5), "F");
}

TEST(FontFaces, AMissingFamilyFallsBackToTheDefaultFamilies)
{
    EXPECT_EQ(
        GetDefaultFallbackFontNames(),
        (std::vector<std::string>{"Arial", "Arial Unicode MS", "Microsoft Sans Serif", "Microsoft YaHei",
                                  "Gulim", "MS Gothic", "LastResort", "DejaVu Sans"}));
    texttest::EnsureTextClasses();
    ScopedFontFolder fonts({{kDejaVuSansPath, "sans.ttf"}});
    FontFaceCache cache;
    FT_Face face = cache.FindFaceForText({"No Such Family"}, {}, 0, 'A');
    ASSERT_NE(face, nullptr);
    EXPECT_STREQ(face->family_name, "DejaVu Sans");
    // "F Bold Italic" without such a family: the regular face of F once no bold-italic one exists.
    face = cache.FindFaceForText({"DejaVu Sans Bold Italic"}, {}, 0, 'A');
    ASSERT_NE(face, nullptr);
    EXPECT_EQ(face->style_flags & (FT_STYLE_FLAG_BOLD | FT_STYLE_FLAG_ITALIC), 0);
    EXPECT_EQ(cache.FindFaceForText({"No Such Family"}, {}, 0, 0xE000), nullptr) << "no face has the code";
}

TEST(FontFaces, AnEmbeddedFamilyGoesFirstAmongTheNames)
{
    Font* font = texttest::New<Font>();
    font->m_ConvertCase = kFontDynamic;
    font->m_FontSize = 16;
    font->m_FontNames = {"G"};
    font->m_FontData = texttest::ReadFile(kDejaVuSansPath);
    font->LoadDynamicFaces();
    EXPECT_EQ(font->m_FontNames, (std::vector<std::string>{"DejaVu Sans", "G"}));
    EXPECT_GT(font->m_Ascent, 10.0f);
    EXPECT_GT(font->m_LineSpacing, font->m_Ascent);
    DestroyFont(font);
}

TEST(FontFaces, UnreadableFontDataIsLogged)
{
    Font* font = texttest::New<Font>();
    font->m_ConvertCase = kFontDynamic;
    font->m_FontNames = {"G"};
    font->m_FontData = {'n', 'o', 't', ' ', 'a', ' ', 'f', 'o', 'n', 't'};
    logcapture::Lines().clear();
    font->LoadDynamicFaces();
    EXPECT_TRUE(logcapture::Has("Failed to load font from memory"));
    EXPECT_EQ(font->m_FontNames, (std::vector<std::string>{"G"}));
    DestroyFont(font);
}

TEST(FontFaces, DynamicFontsFromNamesClampTheirSize)
{
    texttest::EnsureTextClasses();
    ScopedFontFolder fonts({{kDejaVuSansPath, "sans.ttf"}});
    Font* font = CreateDynamicFontFromNames({"DejaVu Sans"}, 800);
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->m_FontSize, 500);
    EXPECT_TRUE(font->IsDynamic());
    EXPECT_STREQ(font->GetName(), "DejaVu Sans");
    EXPECT_NE(font->GetTexture(), 0);
    logcapture::Lines().clear();
    font->SetFontNames({"Other"});
    EXPECT_EQ(font->m_FontNames, (std::vector<std::string>{"Other"}));
    DestroyFont(font);

    Font* table = texttest::NewTableFont({});
    table->SetFontNames({"X"});
    EXPECT_TRUE(logcapture::Has("Font.names can only be set for dynamic fonts."));
    EXPECT_TRUE(table->m_FontNames.empty());
    DestroyFont(table);
}

TEST(FontFaces, RenderingModesMapToLoadFlags)
{
    EXPECT_EQ(GetFontLoadFlags(0), FT_LOAD_NO_HINTING);
    EXPECT_EQ(GetFontLoadFlags(1), FT_LOAD_DEFAULT);
    EXPECT_EQ(GetFontLoadFlags(2), FT_LOAD_TARGET_MONO);
    logcapture::Lines().clear();
    EXPECT_EQ(GetFontLoadFlags(7), FT_LOAD_NO_HINTING);
    EXPECT_TRUE(logcapture::Has("Unknown font rendering mode."));
}
} // namespace

namespace
{
TEST(FontFaces, ACanonicallyNamedFaceOwnsItsKeyElseTheFirstScannedKeepsIt)
{
    texttest::EnsureTextClasses();
    const std::string folder = "/usr/share/fonts/truetype/dejavu/";
    {
        // "Bold" is the canonical name of style 1; "Condensed Bold" is not.
        ScopedFontFolder fonts({{folder + "DejaVuSansCondensed-Bold.ttf", "a.ttf"},
                                {folder + "DejaVuSans-Bold.ttf", "b.ttf"},
                                {folder + "DejaVuSansCondensed-Bold.ttf", "c.ttf"}});
        const OSFontEntry entry = FindOSFont(FontFaceKey{"DejaVu Sans", 1});
        EXPECT_NE(entry.path.find("b.ttf"), std::string::npos) << entry.path;
    }
    {
        // Neither "ExtraLight" nor the regular face's "Book" is canonical: the first stays.
        ScopedFontFolder fonts({{folder + "DejaVuSans-ExtraLight.ttf", "a.ttf"}, {kDejaVuSansPath, "b.ttf"}});
        const OSFontEntry entry = FindOSFont(FontFaceKey{"DejaVu Sans", 0});
        EXPECT_NE(entry.path.find("a.ttf"), std::string::npos) << entry.path;
    }
}
} // namespace

namespace
{
TEST(FontFaces, ModeThreeFollowsTheFontSmoothingSetting)
{
    // The registry store lives under the configuration folder: this test's own.
    const fs::path config = fs::temp_directory_path() / ("zelva-fonts-config-" + std::to_string(getpid()));
    setenv("XDG_CONFIG_HOME", config.string().c_str(), 1);
    const struct
    {
        const char* value;
        int32_t flags;
    } cases[] = {{"2", FT_LOAD_DEFAULT}, {"0", FT_LOAD_TARGET_MONO}, {"1", FT_LOAD_TARGET_MONO}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.value);
        ASSERT_TRUE(SetRegistryString("Control Panel\\Desktop", "FontSmoothing", c.value, false));
        ResetFontSmoothingForTests();
        EXPECT_EQ(GetFontLoadFlags(3), c.flags);
    }
    // Read once per process: a later change is not seen.
    ASSERT_TRUE(SetRegistryString("Control Panel\\Desktop", "FontSmoothing", "2", false));
    EXPECT_EQ(GetFontLoadFlags(3), FT_LOAD_TARGET_MONO);
    ResetFontSmoothingForTests();
    std::error_code code;
    fs::remove_all(config, code);
}
} // namespace
