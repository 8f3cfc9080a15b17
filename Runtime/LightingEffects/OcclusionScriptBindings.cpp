// Internal calls of ZelvaEngine.OcclusionArea (its box) and ZelvaEngine.OcclusionPortal (open or
// closed), the start of core table 9.

#include "Runtime/LightingEffects/LightingEffectsScriptBindings.h"

#include "Runtime/Foundation/Math/Vector3.h"
#include "Runtime/LightingEffects/OcclusionPortal.h"
#include "Runtime/Mono/ScriptBindingSupport.h"
#include "Runtime/Mono/ScriptBindingTable.h"

namespace
{
// Vectors cross the managed boundary by pointer: the caller owns the storage and the getter writes
// its result through it.
void OcclusionArea_INTERNAL_get_center(MonoObject* self, Vector3f* center)
{
    *center = ScriptingSelf<OcclusionArea>(self).m_Center;
}
void OcclusionArea_INTERNAL_set_center(MonoObject* self, const Vector3f* center)
{
    // Writes the field and nothing more; no renderer state depends on the box here.
    ScriptingSelf<OcclusionArea>(self).m_Center = *center;
}
void OcclusionArea_INTERNAL_get_size(MonoObject* self, Vector3f* size)
{
    *size = ScriptingSelf<OcclusionArea>(self).m_Size;
}
void OcclusionArea_INTERNAL_set_size(MonoObject* self, const Vector3f* size)
{
    ScriptingSelf<OcclusionArea>(self).m_Size = *size;
}
ManagedBool OcclusionPortal_get_open(MonoObject* self)
{
    // Returns the stored flag, not the effective state: a closed portal on an inactive object
    // reads 0 here although the scene was told it is open.
    return ScriptingSelf<OcclusionPortal>(self).GetOpen() ? 1 : 0;
}
void OcclusionPortal_set_open(MonoObject* self, ManagedBool open)
{
    // Counts any non-zero value as open, and goes through SetOpen so that the renderer scene hears
    // of the change too.
    ScriptingSelf<OcclusionPortal>(self).SetOpen(open != 0);
}

// Each row pairs a managed method name with its native function. A new binding needs a row here,
// with a signature that matches the managed declaration.
#define OCCLUSION_BINDINGS(X)                                                                                \
    X("ZelvaEngine.OcclusionArea::INTERNAL_get_center", OcclusionArea_INTERNAL_get_center)                   \
    X("ZelvaEngine.OcclusionArea::INTERNAL_set_center", OcclusionArea_INTERNAL_set_center)                   \
    X("ZelvaEngine.OcclusionArea::INTERNAL_get_size", OcclusionArea_INTERNAL_get_size)                       \
    X("ZelvaEngine.OcclusionArea::INTERNAL_set_size", OcclusionArea_INTERNAL_set_size)                       \
    X("ZelvaEngine.OcclusionPortal::get_open", OcclusionPortal_get_open)                                     \
    X("ZelvaEngine.OcclusionPortal::set_open", OcclusionPortal_set_open)

ZELVA_DEFINE_BINDING_TABLE(kOcclusionBindings, OCCLUSION_BINDINGS)
} // namespace

// Stands outside the unnamed namespace because the table above is visible in this file only.
ZELVA_DEFINE_BINDING_TABLE_GETTER(GetOcclusionBindingTable, kOcclusionBindings)

// This file's part of the core tables.
ZELVA_DEFINE_BINDING_TABLE_ADDER(AddOcclusionBindingTables,
                                 {kCoreTableGraphics, kGraphicsPlaceOcclusion, &GetOcclusionBindingTable})
