#pragma once
// Everything between a dynamic Font and FreeType: the one FreeType library (engine memory
// hooks, kMemFont), the map of installed font faces (scanned once, on first need), each
// font's cache of open faces and the search for a face that draws a character (the font's
// names, its fallback fonts, installed fonts, the default fallback families, then the
// built-in "Arial.ttf"), and the FreeType load flags of a rendering mode.
//
// Installed fonts are the files with the extensions ttf, ttc, otf or dfont (compared in
// lower case) found recursively, in path order, under /usr/share/fonts, /usr/local/share/fonts
// and ~/.local/share/fonts. Main thread only; nothing here is locked.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "Runtime/Serialization/PPtr.h"

struct FT_FaceRec_;
class Font;

// A family name and style bits (1 bold, 2 italic); ordered by name bytes, then style.
struct FontFaceKey
{
    std::string name;
    int style = 0;
    bool operator<(const FontFaceKey& other) const
    {
        if (name != other.name)
            return name < other.name;
        return style < other.style;
    }
};

// Where an installed face lives: the file (UTF-8 path) and the face index within it.
struct OSFontEntry
{
    std::string path;
    int faceIndex = 0;
};

// One font's open faces by key; a key may map to no face (an installed file that failed to
// open), which still counts as found. Closes every face when destroyed.
class FontFaceCache
{
public:
    FontFaceCache() = default;
    ~FontFaceCache();
    FontFaceCache(const FontFaceCache&) = delete;
    FontFaceCache& operator=(const FontFaceCache&) = delete;

    bool Empty() const { return m_Faces.empty(); }
    // Stores a face (the cache owns it from now on; a face already stored there is closed).
    void Store(const FontFaceKey& key, FT_FaceRec_* face);
    // The key here; else in each fallback font's own cache; else an installed face (opened and
    // stored). Null when none.
    FT_FaceRec_* FindFace(const FontFaceKey& key, const std::vector<PPtr<Font>>& fallbacks);
    // A face of the key (or of its name with style 0) that has a glyph for the code.
    FT_FaceRec_* FindFaceForCharacter(const FontFaceKey& key, const std::vector<PPtr<Font>>& fallbacks,
                                      uint32_t code);
    // Each name with the style, then with " Bold" / " Italic" moved into the style bits; then
    // the default fallback families.
    FT_FaceRec_* FindFaceForText(const std::vector<std::string>& names,
                                 const std::vector<PPtr<Font>>& fallbacks, int style, uint32_t code);
    // Ascent and line height at a pixel size from the first name that has a face.
    bool ComputeMetrics(const std::vector<std::string>& names, int pixelSize,
                        const std::vector<PPtr<Font>>& fallbacks, float& ascent, float& lineHeight);

private:
    bool Lookup(const FontFaceKey& key, FT_FaceRec_*& face) const;
    FT_FaceRec_* OpenInstalledFace(const FontFaceKey& key);

    std::map<FontFaceKey, FT_FaceRec_*> m_Faces;
};

// Class set-up and clean-up of Font (the FreeType library, the lists, the installed map).
void InitializeFontClass();
void CleanupFontClass();
bool IsFreeTypeInitialized();

OSFontEntry FindOSFont(const FontFaceKey& key);
// One name per installed face, in key order, with " Bold", " Italic" or " Bold Italic".
std::vector<std::string> GetOSFontNames();
void GetOSFontFiles(std::vector<std::string>& paths);
const std::vector<std::string>& GetDefaultFallbackFontNames();
// The folders GetOSFontFiles lists; tests point them elsewhere (an empty list restores the
// system folders).
void SetFontSearchFoldersForTests(const std::vector<std::string>& folders);
// Forgets the installed map so that the next query scans again (tests only).
void ResetOSFontMapForTests();

// FreeType load flags of m_FontRenderingMode 0-3; the render mode is bits 16-19.
int32_t GetFontLoadFlags(int renderingMode);
// Forgets the "FontSmoothing" decision of mode 3 (tests).
void ResetFontSmoothingForTests();

// A new dynamic font with its texture and material, named after the first name; the size is
// clamped to 500.
Font* CreateDynamicFontFromNames(const std::vector<std::string>& names, int size);

// The family name with the suffix of the style bits.
std::string AppendStyleSuffix(const std::string& name, int style);
bool IsCanonicalStyleName(const std::string& styleName, int style);
// 2 for the canonical name of the style bits, 1 for another plain name of them ("Book" for
// 0, "Oblique" for 2, "Bold Oblique" for 3), 0 for any other (ExtraLight, Condensed, Heavy).
// Of the installed faces that share one key, the plainest owns it.
int PlainStyleNameRank(const std::string& styleName, int style);
