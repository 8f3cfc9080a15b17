#pragma once
// The checks the frame pictures run over their screenshots (Tools/FirstPicture/FramePictures.cpp
// says what each one asks). They run on the main thread inside the running player, so they may
// look the scene's objects up to know where things should be drawn.

#include "Tools/FirstPicture/PictureCapture.h"

#include <string>
#include <vector>

struct FramePicture
{
    int frame = 0;
    std::string path;
    CapturedPicture picture;
};

// The number of distinct colours in the picture.
int CountPictureColours(const CapturedPicture& picture);
// The bounding rectangle of the pixels that differ from the picture's corner (0, 0); false
// when every pixel is the corner's colour.
bool FindPictureForeground(const CapturedPicture& picture, int& x0, int& y0, int& x1, int& y1);
// Runs the named check over the pictures in frame order; an unknown name fails.
bool RunFramePictureCheck(const std::string& name, const std::vector<FramePicture>& pictures);
