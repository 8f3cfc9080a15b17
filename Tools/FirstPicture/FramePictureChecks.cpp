#include "Tools/FirstPicture/FramePictureChecks.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <unordered_set>

int CountPictureColours(const CapturedPicture& picture)
{
    std::unordered_set<uint32_t> colours;
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x)
            colours.insert(picture.Packed(x, y));
    return static_cast<int>(colours.size());
}

bool FindPictureForeground(const CapturedPicture& picture, int& x0, int& y0, int& x1, int& y1)
{
    if (picture.width <= 0 || picture.height <= 0)
        return false;
    const uint32_t background = picture.Packed(0, 0);
    x0 = picture.width, y0 = picture.height, x1 = -1, y1 = -1;
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x)
            if (picture.Packed(x, y) != background)
            {
                x0 = std::min(x0, x);
                y0 = std::min(y0, y);
                x1 = std::max(x1, x);
                y1 = std::max(y1, y);
            }
    return x1 >= 0;
}

namespace
{
bool CheckStatic(const std::vector<FramePicture>& pictures)
{
    bool ok = true;
    const FramePicture& first = pictures.front();
    for (const FramePicture& other : pictures)
    {
        const CapturedPicture& a = first.picture;
        const CapturedPicture& b = other.picture;
        if (a.width != b.width || a.height != b.height)
        {
            std::printf("frame pictures: frame %d is %d x %d, frame %d %d x %d\n", other.frame, b.width,
                        b.height, first.frame, a.width, a.height);
            ok = false;
            continue;
        }
        int differing = 0;
        for (int y = 0; y < a.height; ++y)
            for (int x = 0; x < a.width; ++x)
                differing += a.Packed(x, y) != b.Packed(x, y) ? 1 : 0;
        if (differing != 0)
        {
            std::printf("frame pictures: frame %d differs from frame %d in %d pixels\n", other.frame,
                        first.frame, differing);
            ok = false;
        }
    }
    return ok;
}

bool CheckReference(const std::vector<FramePicture>& pictures)
{
    const char* path = std::getenv("ZELVA_FRAME_PICTURE_REFERENCE");
    CapturedPicture reference;
    if (path == nullptr || !DecodeCapturedPicture(path, reference))
    {
        std::printf("frame pictures: no reference picture (ZELVA_FRAME_PICTURE_REFERENCE)\n");
        return false;
    }
    int rx0, ry0, rx1, ry1;
    const bool referenceDrawn = FindPictureForeground(reference, rx0, ry0, rx1, ry1);
    bool ok = referenceDrawn;
    for (const FramePicture& frame : pictures)
    {
        const CapturedPicture& p = frame.picture;
        int x0 = 0, y0 = 0, x1 = -1, y1 = -1;
        const bool drawn = FindPictureForeground(p, x0, y0, x1, y1);
        std::printf(
            "frame pictures: frame %d %d x %d, drawn (%d, %d)-(%d, %d); reference %d x %d, drawn (%d, "
            "%d)-(%d, %d)\n",
            frame.frame, p.width, p.height, x0, y0, x1, y1, reference.width, reference.height, rx0, ry0, rx1,
            ry1);
        ok = ok && drawn && p.width == reference.width && p.height == reference.height && x0 == rx0 &&
             y0 == ry0 && x1 == rx1 && y1 == ry1;
    }
    return ok;
}
} // namespace

bool RunFramePictureCheck(const std::string& name, const std::vector<FramePicture>& pictures)
{
    if (pictures.empty())
        return false;
    if (name == "static")
        return CheckStatic(pictures);
    if (name == "reference")
        return CheckReference(pictures);
    std::printf("frame pictures: unknown check \"%s\"\n", name.c_str());
    return false;
}
