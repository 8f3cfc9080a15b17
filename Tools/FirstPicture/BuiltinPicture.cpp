// zelva_builtin_picture --check-png FILE [--showcase | --showcase-overlay]
// Checks, region by region, a 320 x 240 screenshot the real player took of a scene drawn with
// the built-in resources alone: the built-in check scene ("builtins.png", by default) or the
// showcase scene ("showcase.png", with --showcase). With --showcase-overlay it checks a showcase
// screenshot of any size for what is anchored to the window's corners: the OnGUI panel at the
// top left, the canvas caption at the bottom left and the badge at the bottom right. Each region either holds
// one colour throughout (within a tolerance per channel) or holds at least a number of pixels near a colour
// (text, particles). Prints one line per region and exits 0 when all hold, 2 otherwise. Regions are given
// with y running down from the picture's top, as on the screen.

#include "Tools/FirstPicture/PictureCapture.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <vector>

namespace
{
enum RegionRule
{
    kWhole,   // every pixel near the colour
    kAtLeast, // at least `count` pixels near the colour
};

struct Region
{
    const char* name;
    int left, top, right, bottom; // right and bottom exclusive
    RegionRule rule;
    int r, g, b;
    int tolerance;
    int count;
};

// The sample camera's clear colour.
const int kClear[3] = {26, 51, 76};

// The built-in check scene (SampleBuiltinCheck in SampleBuiltins.cs).
const Region kBuiltinRegions[] = {
    {"clear colour between the label and the text", 152, 2, 172, 10, kWhole, kClear[0], kClear[1], kClear[2],
     2, 0},
    {"GUI label text (yellow)", 10, 10, 150, 34, kAtLeast, 255, 255, 0, 150, 100},
    {"GUI button background (dark grey)", 12, 58, 108, 64, kWhole, 51, 51, 51, 3, 0},
    {"GUI button text (green)", 10, 40, 110, 66, kAtLeast, 0, 255, 0, 150, 100},
    {"GUI styled box (orange)", 12, 78, 48, 104, kWhole, 255, 128, 0, 3, 0},
    // The stored skin's button texture over the clear colour: its plain or its hover shade.
    {"GUI button of the built-in skin (grey panel)", 120, 48, 136, 60, kWhole, 106, 107, 108, 16, 0},
    {"sprite, white half of its texture", 55, 72, 74, 116, kWhole, 255, 255, 255, 8, 0},
    {"sprite, yellow half of its texture", 80, 72, 99, 116, kWhole, 255, 255, 0, 8, 0},
    {"canvas text line (white glyphs)", 165, 15, 300, 40, kAtLeast, 255, 255, 255, 150, 120},
    {"canvas image, red half of its texture", 223, 63, 257, 97, kWhole, 255, 0, 0, 8, 0},
    {"canvas image, blue half of its texture", 263, 63, 297, 97, kWhole, 0, 0, 255, 8, 0},
    {"terrain, red splat layer (left)", 5, 180, 100, 236, kWhole, 198, 50, 26, 14, 0},
    {"terrain, green splat layer (right)", 170, 215, 240, 236, kWhole, 50, 175, 51, 14, 0},
    {"particles (cyan)", 240, 130, 320, 230, kAtLeast, 0, 255, 255, 40, 300},
};

// The showcase scene (ShowcaseScene.cpp).
const Region kShowcaseRegions[] = {
    {"procedural sky above the horizon", 140, 2, 180, 12, kWhole, 100, 130, 204, 20, 0},
    {"GUI panel background", 100, 46, 124, 62, kWhole, 26, 31, 51, 3, 0},
    {"GUI panel label (white)", 14, 12, 124, 32, kAtLeast, 255, 255, 255, 150, 40},
    {"GUI button background", 16, 38, 30, 58, kWhole, 77, 153, 230, 3, 0},
    {"GUI button text (light on the button)", 14, 36, 94, 60, kAtLeast, 170, 205, 245, 50, 30},
    {"lit box (red)", 92, 138, 108, 160, kAtLeast, 188, 43, 32, 12, 250},
    {"lit sphere (white)", 160, 130, 180, 140, kAtLeast, 255, 255, 255, 40, 150},
    {"sliding cylinder (blue)", 205, 85, 280, 165, kAtLeast, 36, 63, 160, 40, 400},
    {"the sphere's shadow on the square", 188, 148, 202, 156, kAtLeast, 37, 40, 48, 10, 80},
    {"paved square in the sun", 50, 175, 70, 185, kWhole, 180, 177, 173, 8, 0},
    {"particles (orange sparks)", 230, 95, 300, 140, kAtLeast, 255, 240, 150, 60, 150},
    {"terrain, sand layer", 200, 226, 256, 238, kWhole, 191, 160, 97, 6, 0},
    {"terrain, grass layer and grass", 0, 88, 60, 110, kAtLeast, 60, 130, 45, 40, 400},
    {"trees (dark green)", 190, 75, 220, 105, kAtLeast, 16, 72, 24, 20, 25},
    // The terrain collects the sun's shadow: the leftmost tree's falls on the grass beside it.
    {"a tree's shadow on the terrain", 0, 86, 24, 92, kAtLeast, 14, 34, 14, 14, 8},
    {"canvas caption (white glyphs)", 5, 205, 175, 235, kAtLeast, 255, 255, 255, 100, 100},
    {"canvas badge, yellow stripes", 266, 214, 310, 234, kAtLeast, 255, 217, 26, 30, 150},
    {"canvas badge, dark stripes", 266, 214, 310, 234, kAtLeast, 26, 26, 26, 30, 150},
};

// The showcase's corner-anchored overlay in a picture of `width` x `height`: the same places
// from their corners as in the 320 x 240 regions above.
std::vector<Region> ShowcaseOverlayRegions(int width, int height)
{
    std::vector<Region> regions;
    for (const Region& region : kShowcaseRegions)
        if (std::strncmp(region.name, "GUI ", 4) == 0)
            regions.push_back(region);
    regions.push_back({"canvas caption at the bottom left (white glyphs)", 5, height - 35, 175, height - 5,
                       kAtLeast, 255, 255, 255, 100, 100});
    regions.push_back({"canvas badge at the bottom right, yellow stripes", width - 54, height - 26,
                       width - 10, height - 6, kAtLeast, 255, 217, 26, 30, 150});
    regions.push_back({"canvas badge at the bottom right, dark stripes", width - 54, height - 26, width - 10,
                       height - 6, kAtLeast, 26, 26, 26, 30, 150});
    return regions;
}

bool Near(const PictureRgb& p, const Region& region)
{
    return std::abs(p.r - region.r) <= region.tolerance && std::abs(p.g - region.g) <= region.tolerance &&
           std::abs(p.b - region.b) <= region.tolerance;
}

int CheckRegions(const CapturedPicture& picture, const std::vector<Region>& regions, bool anySize)
{
    if (!anySize && (picture.width != 320 || picture.height != 240))
    {
        std::printf("builtin picture: %d x %d, expected 320 x 240\n", picture.width, picture.height);
        return 2;
    }
    bool ok = true;
    for (const Region& region : regions)
    {
        int near = 0, total = 0;
        int firstX = -1, firstY = -1;
        PictureRgb first{0, 0, 0};
        for (int y = region.top; y < region.bottom; ++y)
            for (int x = region.left; x < region.right; ++x)
            {
                // The decoded rows run bottom first.
                const PictureRgb p = picture.At(x, picture.height - 1 - y);
                ++total;
                if (Near(p, region))
                    ++near;
                else if (firstX < 0)
                {
                    firstX = x;
                    firstY = y;
                    first = p;
                }
            }
        const bool held = region.rule == kWhole ? near == total : near >= region.count;
        ok = ok && held;
        if (region.rule == kWhole)
            std::printf("builtin picture: %s: %d of %d pixels near (%d, %d, %d)%s", region.name, near, total,
                        region.r, region.g, region.b, held ? ", ok\n" : "");
        else
            std::printf("builtin picture: %s: %d pixels near (%d, %d, %d), at least %d wanted%s", region.name,
                        near, region.r, region.g, region.b, region.count, held ? ", ok\n" : "");
        if (!held && firstX >= 0)
            std::printf(", WRONG: (%d, %d) is (%d, %d, %d)\n", firstX, firstY, first.r, first.g, first.b);
        else if (!held)
            std::printf(", WRONG\n");
    }
    return ok ? 0 : 2;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc < 3 || std::strcmp(argv[1], "--check-png") != 0)
    {
        std::fprintf(stderr, "usage: %s --check-png FILE [--showcase | --showcase-overlay]\n", argv[0]);
        return 2;
    }
    const bool showcase = argc > 3 && std::strcmp(argv[3], "--showcase") == 0;
    const bool overlay = argc > 3 && std::strcmp(argv[3], "--showcase-overlay") == 0;
    CapturedPicture picture;
    if (!DecodeCapturedPicture(argv[2], picture))
    {
        std::printf("builtin picture: %s is not a readable PNG\n", argv[2]);
        return 2;
    }
    std::vector<Region> regions;
    if (overlay)
        regions = ShowcaseOverlayRegions(picture.width, picture.height);
    else if (showcase)
        regions.assign(std::begin(kShowcaseRegions), std::end(kShowcaseRegions));
    else
        regions.assign(std::begin(kBuiltinRegions), std::end(kBuiltinRegions));
    return CheckRegions(picture, regions, overlay);
}
