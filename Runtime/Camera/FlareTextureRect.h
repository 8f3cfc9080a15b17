#pragma once
// Where a flare element's image lies in its flare texture (texture coordinates 0..1, v up).
// Layout 0: one large image (lower half) and four small ones (upper half, 2x2). Layout 1: one
// large image (lower half), two medium ones (left quarter column of the upper half) and eight
// small ones (right half of the upper half, 2 columns x 4 rows). Layouts n >= 2: square grids
// of (n - 1) x (n - 1) images. The inset (half a texel, or 0) pulls each rectangle in.
void GetFlareTextureRect(int imageIndex, const float inset[2], float max[2], float min[2], int layout);
