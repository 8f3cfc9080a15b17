#pragma once
// Value records shared by the display interface and its users: rectangles in integer and float
// units, and the non-copyable base of the promotion library's interfaces.
#include <cstdint>

#include "Plugin/kernel/Threading/NonCopyable.h"

namespace nbx
{
using NonCopyable = nbprv::NonCopyable;

struct Rect
{
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;
};

struct RectF
{
    float x = 0.0f;
    float y = 0.0f;
    float width = 0.0f;
    float height = 0.0f;
};
} // namespace nbx
