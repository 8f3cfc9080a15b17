#pragma once
// Writes small Ogg movies in memory: a Theora stream of frames made by a callback (4:2:0,
// the picture at an offset inside planes padded to whole 16-pixel blocks) and optionally a
// Vorbis stream of a sine tone, each with its own comments. Pages are written header pages
// first, then in order of their end time, as a muxer does. For tests and the sample game.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace movieencoder
{
struct Planes
{
    // The picture's planes, picture rows only (width x height luma, a chroma sample per 2 x 2).
    std::vector<uint8_t> y, u, v;
};

struct MovieDescription
{
    int width = 16;
    int height = 16;
    int framesPerSecond = 25;
    int frameCount = 25;
    // Pads the encoded frame around the picture (0 keeps the picture at the origin).
    int offsetX = 0;
    int offsetY = 0;
    // Without video the file holds the Vorbis stream alone (an Ogg Vorbis sound file).
    bool video = true;
    std::vector<std::string> videoComments; // "NAME=value"
    // Frame `index` of the picture; null gives flat grey (Y 128, U 128, V 128).
    std::function<void(int index, Planes& planes)> frame;

    bool audio = false;
    int audioChannels = 1;
    int audioRate = 44100;
    double audioSeconds = 1.0;
    std::vector<std::string> audioComments;
};

// The Ogg bytes; empty when an encoder refused the description.
std::vector<uint8_t> EncodeMovie(const MovieDescription& description);
} // namespace movieencoder
