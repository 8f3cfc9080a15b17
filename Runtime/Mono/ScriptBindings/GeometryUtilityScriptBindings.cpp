// Internal calls of ZelvaEngine.GeometryUtility: the frustum planes of a projection and the
// test of a box against a list of planes.

#include "Runtime/GfxDevice/GfxDeviceMatrices.h"
#include "Runtime/Foundation/Math/AABB.h"
#include "Runtime/Foundation/Math/Intersection.h"
#include "Runtime/Foundation/Math/Matrix4x4.h"
#include "Runtime/Foundation/Math/Plane.h"
#include "Runtime/Mono/ScriptBindingSupport.h"
#include "Runtime/Mono/ScriptBindingTable.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptBindings/MonoScriptBindings.h"

namespace
{
// An array of fewer than six planes is refused before anything is written.
void GeometryUtility_ExtractPlanes(MonoArray* planes, const Matrix4x4f* worldToProjection)
{
    if (scripting_array_length_safe(planes) < 6)
        Scripting::RaiseArgumentException("Planes array must be of length 6.");
    Plane extracted[6];
    ExtractProjectionPlanes(*worldToProjection, extracted);
    for (uint32_t i = 0; i < 6; ++i)
        *static_cast<Plane*>(scripting_array_element_ptr(planes, i, sizeof(Plane))) = extracted[i];
}
// Every plane is tested in order, whatever their number; no planes pass any box.
ManagedBool GeometryUtility_TestPlanesAABB(MonoArray* planes, const AABB* bounds)
{
    const uint32_t count = scripting_array_length_safe(planes);
    const Plane* first =
        count > 0 ? static_cast<const Plane*>(scripting_array_element_ptr(planes, 0, sizeof(Plane)))
                  : nullptr;
    return IntersectAABBPlanes(*bounds, first, static_cast<int>(count)) ? 1 : 0;
}

#define GEOMETRY_UTILITY(name) "ZelvaEngine.GeometryUtility::" name
#define GEOMETRY_UTILITY_BINDINGS(X)                                                                         \
    X(GEOMETRY_UTILITY("INTERNAL_CALL_Internal_ExtractPlanes"), GeometryUtility_ExtractPlanes)               \
    X(GEOMETRY_UTILITY("INTERNAL_CALL_TestPlanesAABB"), GeometryUtility_TestPlanesAABB)

ZELVA_DEFINE_BINDING_TABLE(kGeometryUtilityBindings, GEOMETRY_UTILITY_BINDINGS)
} // namespace

ZELVA_DEFINE_BINDING_TABLE_GETTER(GetGeometryUtilityBindingTable, kGeometryUtilityBindings)

// This file's parts of the core tables.
ZELVA_DEFINE_BINDING_TABLE_ADDER(AddGeometryUtilityBindingTables,
                                 {kCoreTableGraphics, kGraphicsPlaceGeometryUtility,
                                  &GetGeometryUtilityBindingTable})
