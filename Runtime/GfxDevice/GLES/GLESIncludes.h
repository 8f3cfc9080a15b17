#pragma once
// The GL declarations of the core/ES back end: the constants and function-pointer types of
// the core profile (no prototypes: every call goes through the back end's entry table), and
// the ES and vendor constants the core header lacks.

#include <GL/glcorearb.h>

#ifndef GL_RED_BITS
#define GL_RED_BITS 0x0D52
#define GL_GREEN_BITS 0x0D53
#define GL_BLUE_BITS 0x0D54
#define GL_ALPHA_BITS 0x0D55
#define GL_DEPTH_BITS 0x0D56
#define GL_STENCIL_BITS 0x0D57
#endif
#ifndef GL_COVERAGE_BUFFERS_NV
#define GL_COVERAGE_BUFFERS_NV 0x8ED3
#define GL_COVERAGE_SAMPLES_NV 0x8ED4
#endif
