#pragma once
// Two-dimensional improved Perlin noise at (x, y, 0), mirrored about both axes; the raw
// value, roughly in [-1, 1] (0 at integer points).

float PerlinNoise2D(float x, float y);
