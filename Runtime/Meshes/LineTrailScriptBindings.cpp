// Internal calls of ZelvaEngine.TrailRenderer and LineRenderer: a trail's lifetime, widths and
// self-destruction, a line's widths, colours, positions and coordinate space.

#include "Runtime/Foundation/Math/Color.h"
#include "Runtime/Foundation/Math/ColorConversions.h"
#include "Runtime/Foundation/Math/Vector3.h"
#include "Runtime/Meshes/LineRenderer.h"
#include "Runtime/Meshes/TrailRenderer.h"
#include "Runtime/Mono/ScriptBindingSupport.h"
#include "Runtime/Mono/ScriptBindingTable.h"
#include "Runtime/Meshes/MeshesScriptBindings.h"

namespace
{
// TrailRenderer: the settings are stored as given, without checks.
float TrailRenderer_get_time(MonoObject* self)
{
    return ScriptingSelf<TrailRenderer>(self).GetTime();
}
void TrailRenderer_set_time(MonoObject* self, float seconds)
{
    ScriptingSelf<TrailRenderer>(self).SetTime(seconds);
}
float TrailRenderer_get_startWidth(MonoObject* self)
{
    return ScriptingSelf<TrailRenderer>(self).GetStartWidth();
}
// SetWidths takes both ends at once, so the current end width is read back and passed along.
// Setting 2 on a trail going from 1 to 0.5 gives 2 to 0.5.
void TrailRenderer_set_startWidth(MonoObject* self, float width)
{
    TrailRenderer& trail = ScriptingSelf<TrailRenderer>(self);
    trail.SetWidths(width, trail.GetEndWidth());
}
float TrailRenderer_get_endWidth(MonoObject* self)
{
    return ScriptingSelf<TrailRenderer>(self).GetEndWidth();
}
// Mirrors the start width setter: the start is read back so that just the end changes.
void TrailRenderer_set_endWidth(MonoObject* self, float width)
{
    TrailRenderer& trail = ScriptingSelf<TrailRenderer>(self);
    trail.SetWidths(trail.GetStartWidth(), width);
}
// Hands the managed side exactly 1 or 0.
ManagedBool TrailRenderer_get_autodestruct(MonoObject* self)
{
    return ScriptingSelf<TrailRenderer>(self).GetAutodestruct() ? 1 : 0;
}
// Any non-zero value counts as true.
void TrailRenderer_set_autodestruct(MonoObject* self, ManagedBool destroy)
{
    ScriptingSelf<TrailRenderer>(self).SetAutodestruct(destroy != 0);
}

// LineRenderer
void LineRenderer_SetWidth(MonoObject* self, float start, float end)
{
    // Both widths arrive in one call, so nothing has to be read back as in the trail setters.
    ScriptingSelf<LineRenderer>(self).SetWidth(start, end);
}
// Script colours are floats passed by pointer, while the line keeps bytes, so precision drops to 8
// bits per channel here. Both pointers are dereferenced and must point to a colour.
void LineRenderer_SetColors(MonoObject* self, const ColorRGBAf* start, const ColorRGBAf* end)
{
    ScriptingSelf<LineRenderer>(self).SetColors(ToColorRGBA32(*start), ToColorRGBA32(*end));
}
// Negative counts are passed on; LineRenderer::SetVertexCount logs an error and uses 0.
void LineRenderer_SetVertexCount(MonoObject* self, int32_t count)
{
    ScriptingSelf<LineRenderer>(self).SetVertexCount(count);
}
// The pointer must refer to a vector. The index is checked in LineRenderer::SetPosition, so a
// script has to set the vertex count before it fills in positions.
void LineRenderer_SetPosition(MonoObject* self, int32_t index, const Vector3f* position)
{
    ScriptingSelf<LineRenderer>(self).SetPosition(index, *position);
}
ManagedBool LineRenderer_get_useWorldSpace(MonoObject* self)
{
    return ScriptingSelf<LineRenderer>(self).GetUseWorldSpace() ? 1 : 0;
}
// Switches the space without converting stored positions; a script that wants the line to stay in
// place has to set them again.
void LineRenderer_set_useWorldSpace(MonoObject* self, ManagedBool worldSpace)
{
    ScriptingSelf<LineRenderer>(self).SetUseWorldSpace(worldSpace != 0);
}

// Adjacent string literals join, so TRAIL("get_time") becomes
// "ZelvaEngine.TrailRenderer::get_time". The argument therefore has to be a literal.
#define TRAIL(name) "ZelvaEngine.TrailRenderer::" name
#define LINE(name) "ZelvaEngine.LineRenderer::" name
// One X(name, function) entry per internal call. The runtime finds internal calls by name, so each
// string has to match the managed declaration exactly. A new binding needs both its function above
// and an entry here.
#define LINE_TRAIL_BINDINGS(X)                                                                               \
    X(TRAIL("get_time"), TrailRenderer_get_time)                                                             \
    X(TRAIL("set_time"), TrailRenderer_set_time)                                                             \
    X(TRAIL("get_startWidth"), TrailRenderer_get_startWidth)                                                 \
    X(TRAIL("set_startWidth"), TrailRenderer_set_startWidth)                                                 \
    X(TRAIL("get_endWidth"), TrailRenderer_get_endWidth)                                                     \
    X(TRAIL("set_endWidth"), TrailRenderer_set_endWidth)                                                     \
    X(TRAIL("get_autodestruct"), TrailRenderer_get_autodestruct)                                             \
    X(TRAIL("set_autodestruct"), TrailRenderer_set_autodestruct)                                             \
    X(LINE("INTERNAL_CALL_SetWidth"), LineRenderer_SetWidth)                                                 \
    X(LINE("INTERNAL_CALL_SetColors"), LineRenderer_SetColors)                                               \
    X(LINE("INTERNAL_CALL_SetVertexCount"), LineRenderer_SetVertexCount)                                     \
    X(LINE("INTERNAL_CALL_SetPosition"), LineRenderer_SetPosition)                                           \
    X(LINE("get_useWorldSpace"), LineRenderer_get_useWorldSpace)                                             \
    X(LINE("set_useWorldSpace"), LineRenderer_set_useWorldSpace)

// The table sits in the unnamed namespace, so other files reach it through the getter defined
// below.
ZELVA_DEFINE_BINDING_TABLE(kLineTrailBindings, LINE_TRAIL_BINDINGS)
} // namespace

ZELVA_DEFINE_BINDING_TABLE_GETTER(GetLineTrailBindingTable, kLineTrailBindings)

// This file's parts of the core tables.
ZELVA_DEFINE_BINDING_TABLE_ADDER(AddLineTrailBindingTables,
                                 {kCoreTableGraphics, kGraphicsPlaceLineTrail, &GetLineTrailBindingTable})
