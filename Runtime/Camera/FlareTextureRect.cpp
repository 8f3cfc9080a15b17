/*
 * Computes a flare image's texture rectangle from its index, with fixed arrangements for layouts 0
 * and 1 and an even grid for the others.
 */
#include "Runtime/Camera/FlareTextureRect.h"

void GetFlareTextureRect(int imageIndex, const float inset[2], float max[2], float min[2], int layout)
{
    const float px = inset[0];
    const float py = inset[1];
    const int a = imageIndex;
    // c and e choose the column: even indices take the right one. Image 4 of layout 0 has k = 1
    // and, without inset, spans 0.5 to 1 across and 0.75 to 1 up.
    const float c = (a % 2 == 0) ? 1.0f : 0.0f;
    const float e = (a % 2 != 0) ? 1.0f : 2.0f;
    auto set = [&](float minX, float minY, float maxX, float maxY)
    {
        min[0] = minX;
        min[1] = minY;
        max[0] = maxX;
        max[1] = maxY;
    };
    if (layout == 0)
    {
        if (a == 0)
            set(px, py, 1.0f - px, 0.5f - py);
        else
        {
            const float k = float((a - 1) >> 1);
            set(px + 0.5f * c, py + 0.25f * k + 0.5f, 0.5f * e - px, 0.25f * (k + 1.0f) + 0.5f - py);
        }
        return;
    }
    if (layout == 1)
    {
        if (a == 0)
            set(0.0f, 0.0f, 1.0f - px, 0.5f - py);
        else if (a == 1)
            set(0.0f, 0.5f, 0.5f - px, 0.75f - py);
        else if (a == 2)
            set(0.0f, 0.75f, 0.5f - px, 1.0f - py);
        else
        {
            const float k = float((a - 3) >> 1);
            set(px + 0.25f * c + 0.5f, py + 0.125f * k + 0.5f, 0.25f * e + 0.5f - px,
                0.125f * (k + 1.0f) + 0.5f - py);
        }
        return;
    }
    // Layout 4 gives 3 cells a side, so image 5 lies in column 2, row 1.
    const int m = layout - 1;
    const float cells = float(m);
    const int column = a % m;
    const int row = a / m;
    set(px + float(column) / cells, py + float(row) / cells, float(column + 1) / cells - px,
        float(row + 1) / cells - py);
}
