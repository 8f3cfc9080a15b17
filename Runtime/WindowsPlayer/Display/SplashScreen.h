#pragma once
// The start-up splash of windowed runs: a timer of 4.5 seconds and one frame per pass of the
// message loop. A frame clears the screen to the splash's background colour and presents it;
// the animated logo over it (from 0.5 seconds on) needs the built-in splash shaders and the
// logo text texture, which the built-in resources of this engine do not hold, so it is not
// drawn. The logo's deterministic parts are here: the triangle colours, the animation's key
// frame position, the camera distance and the shadow map size.

#include <cstdint>

class Rand;
class ColorRGBAf;

void StartSplashTimer();
// Now at or after the start plus 4.5 seconds.
bool IsSplashFinished();
// One splash frame on the graphics device: nothing while a VR device is active; otherwise
// begin, clear to (34, 44, 55), end and present.
void DrawSplashFrame();
// The splash's background colour (34, 44, 55) / 255 with alpha 1.
ColorRGBAf GetSplashClearColor();
// t clamped to 0..1, s = 3t^2 - 2t^3, (1 - s) a + s b.
float SmoothStep(float a, float b, float t);
// min + next mod (max - min) when min < max, min - next mod (min - max) when max < min, else
// min (the generator advances only when min and max differ).
int RandomRange(Rand& generator, int min, int max);

// The 28 logo triangles' colours, the same on every run (RGBA, each channel 0..1).
void GetSplashTriangleColors(float colors[28][4]);
// Key frames of the animation at u (seconds since the logo started x 0.8): the two key
// frames (0..33) and the weight of the second.
void GetSplashKeyFrames(float u, int& first, int& second, float& weight);
// The logo camera's distance term 220 x 0.275^min(u, 2.3) - 800.
float GetSplashCameraDistance(float u);
// Shadow and logo target size: 512 when 2.3 x 512 fits in the smaller screen side, else 256.
int GetSplashTargetSize(int screenWidth, int screenHeight);
