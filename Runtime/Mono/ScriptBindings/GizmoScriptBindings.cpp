// Internal calls of ZelvaEngine.Gizmos, which draw nothing in the player (gizmos are an
// editing aid): the drawing calls and setters do nothing, the colour reads white and the
// matrix the identity.

#include "Runtime/Foundation/Math/Color.h"
#include "Runtime/Foundation/Math/Matrix4x4.h"
#include "Runtime/Mono/ScriptBindingTable.h"
#include "Runtime/Mono/ScriptBindings/MonoScriptBindings.h"

namespace
{
// Answers the managed gizmo calls from a single list that pairs each managed name with a native
// function. Two getters write fixed values through the caller's pointer, and the other entries
// share ScriptingConstant::Nothing. No state is kept, so a value handed to a setter is not seen by
// a later get. The list becomes one table, which a getter exposes and the adder files under
// kCoreTableGizmos.
void Gizmos_INTERNAL_get_color(ColorRGBAf* color)
{
    *color = ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f);
}
// The caller must supply storage for a whole matrix, since the pointer is used without a null
// test.
void Gizmos_INTERNAL_get_matrix(Matrix4x4f* matrix)
{
    matrix->SetIdentity();
}

// Adjacent string literals are joined at compile time, so the argument must itself be a literal:
// "INTERNAL_get_color" becomes "ZelvaEngine.Gizmos::INTERNAL_get_color".
#define GIZMOS(name) "ZelvaEngine.Gizmos::" name
#define GIZMO_BINDINGS(X)                                                                                    \
    X(GIZMOS("INTERNAL_CALL_DrawLine"), ScriptingConstant::Nothing)                                          \
    X(GIZMOS("INTERNAL_CALL_DrawWireSphere"), ScriptingConstant::Nothing)                                    \
    X(GIZMOS("INTERNAL_CALL_DrawSphere"), ScriptingConstant::Nothing)                                        \
    X(GIZMOS("INTERNAL_CALL_DrawWireCube"), ScriptingConstant::Nothing)                                      \
    X(GIZMOS("INTERNAL_CALL_DrawCube"), ScriptingConstant::Nothing)                                          \
    X(GIZMOS("INTERNAL_CALL_DrawMesh"), ScriptingConstant::Nothing)                                          \
    X(GIZMOS("INTERNAL_CALL_DrawWireMesh"), ScriptingConstant::Nothing)                                      \
    X(GIZMOS("INTERNAL_CALL_DrawIcon"), ScriptingConstant::Nothing)                                          \
    X(GIZMOS("INTERNAL_CALL_DrawGUITexture"), ScriptingConstant::Nothing)                                    \
    X(GIZMOS("INTERNAL_get_color"), Gizmos_INTERNAL_get_color)                                               \
    X(GIZMOS("INTERNAL_set_color"), ScriptingConstant::Nothing)                                              \
    X(GIZMOS("INTERNAL_get_matrix"), Gizmos_INTERNAL_get_matrix)                                             \
    X(GIZMOS("INTERNAL_set_matrix"), ScriptingConstant::Nothing)                                             \
    X(GIZMOS("INTERNAL_CALL_DrawFrustum"), ScriptingConstant::Nothing)

ZELVA_DEFINE_BINDING_TABLE(kGizmoBindings, GIZMO_BINDINGS)
} // namespace

// The table sits in the unnamed namespace, so code outside reaches it through this getter.
ZELVA_DEFINE_BINDING_TABLE_GETTER(GetGizmoBindingTable, kGizmoBindings)

// This file's parts of the core tables.
ZELVA_DEFINE_BINDING_TABLE_ADDER(AddGizmoBindingTables, {kCoreTableGizmos, 0, &GetGizmoBindingTable})
