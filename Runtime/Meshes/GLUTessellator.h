#pragma once
// The GLU polygon tessellator that sprite outlines and 2D polygon colliders triangulate with.
// GLU's library is opened on the first tessellation, not at start-up: a run that tessellates
// nothing maps no GL library (GLU's brings the OpenGL dispatch libraries with it). Any thread
// may call; each tessellator object stays with the thread that made it.

#include <GL/glu.h>

struct GLUTessellatorCalls
{
    decltype(&::gluNewTess) newTess;
    decltype(&::gluDeleteTess) deleteTess;
    decltype(&::gluTessCallback) callback;
    decltype(&::gluTessProperty) property;
    decltype(&::gluTessNormal) normal;
    decltype(&::gluTessBeginPolygon) beginPolygon;
    decltype(&::gluTessBeginContour) beginContour;
    decltype(&::gluTessVertex) vertex;
    decltype(&::gluTessEndContour) endContour;
    decltype(&::gluTessEndPolygon) endPolygon;
};

// The library file opened (Debian's GLU).
extern const char kGLULibraryFileName[];

// The tessellator functions of GLU's library, looked up on the first call. Null when the
// library cannot be loaded or lacks one of them: the first call logs one error line with the
// reason, and every tessellation then fails as when GLU makes no tessellator.
const GLUTessellatorCalls* GetGLUTessellator();
