#pragma once
// The start-up splash of windowed runs: a timer of 4.5 seconds and one frame per pass of the
// message loop. A frame clears the screen to the splash's background colour; from 0.5 seconds
// on it draws the animated logo over it (28 coloured triangles flying in and settling, with
// soft shadows rendered from a light into blurred shadow maps) and the logo text, fading out
// from 3.8 seconds, and presents. The shaders and the text texture come from the built-in
// resources; without the text texture nothing is drawn, without a shader only the clear.

#include "Runtime/Foundation/Math/Vector3.h"

#include <cstdint>

class Rand;
class ColorRGBAf;
class GfxDevice;
class Matrix4x4f;
class Shader;
class Texture;
struct GraphicsCaps;

constexpr int kSplashTriangleCount = 28;
constexpr int kSplashKeyFrameCount = 34;
constexpr int kSplashVectorCount = 252;
constexpr int kSplashMaxShadowPlanes = 13;

// What a splash frame draws with (null: missing).
struct SplashResources
{
    Texture* text = nullptr;
    Shader* receiver = nullptr;
    Shader* receiverSimple = nullptr;
    Shader* caster = nullptr;
    Shader* blur = nullptr;
    Shader* copy = nullptr;
    // Screen-space texture drawing with a tint and alpha (the fading logo and the text).
    Shader* screenTexture = nullptr;
};
// The built-in resources' splash shaders and text texture.
SplashResources FindSplashResources();

void StartSplashTimer();
// Now at or after the start plus 4.5 seconds.
bool IsSplashFinished();
// One splash frame on the graphics device at the time since StartSplashTimer: nothing while a
// VR device is active; otherwise DrawSplashFrameAt with the built-in resources.
void DrawSplashFrame();
// The frame at t seconds: nothing without the text texture; else begin, clear to (34, 44, 55),
// the logo when t >= 0.5, end and, when asked, present.
void DrawSplashFrameAt(const SplashResources& resources, float t, bool present);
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

// A device with a shader level below 30 or fewer than 9 texture units: one shadow group, two
// blur levels and the simple receiver.
bool IsWeakSplashDevice(const GraphicsCaps& caps);
// The 252 animated vectors at u (linear between the two key frames).
void GetSplashLogoVectors(float u, Vector3f out[kSplashVectorCount]);
// A triangle's three corners among the vectors (through the index table).
void GetSplashTriangleCorners(const Vector3f vectors[kSplashVectorCount], int triangle, Vector3f corners[3]);
// The draw-order key: 0.8 x sqrt(area by Heron's formula) + 0.2 x the smallest z.
float GetSplashTriangleKey(const Vector3f corners[3]);
// Triangle indices by descending key, ties by descending index.
void OrderSplashTriangles(const float keys[kSplashTriangleCount], int order[kSplashTriangleCount]);

struct SplashShadowPlane
{
    Vector3f normal;
    float distance;
    float key;
};
// Shadow planes in draw order: a triangle joins the first plane its corners lie within 0.5 of;
// otherwise, while fewer than 4 x groups + 1 (at most 13) exist and its edges' cross product is
// at least 1 long, it starts one with its key. planeOfTriangle gets each triangle's plane or -1.
int BuildSplashShadowPlanes(const Vector3f (*corners)[3], const float* keys, const int* order, int count,
                            int groups, SplashShadowPlane planes[kSplashMaxShadowPlanes], int* planeOfTriangle);
// Each plane's shadow fade: 1 at or above the fade end 0.95 kLast + 0.05 kFirst, 0 for the last
// plane (a single plane casts full shadow).
void GetSplashPlaneFades(const SplashShadowPlane* planes, int planeCount, float* fades);
// The logo camera's world matrix at u: rotation about z by max(0, 0.37 x 0.26^u - 0.1), placed
// at that rotation of (-25, -80, distance).
void GetSplashCameraMatrix(float u, Matrix4x4f& world);
