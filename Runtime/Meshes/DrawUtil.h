#pragma once
// One draw straight through the graphics device, without a renderer or batching: a sub-mesh
// (or every sub-mesh) of a mesh from its device buffers, a mesh under an object matrix, and
// procedural geometry without vertex buffers. The caller has bound the shader pass and
// passes that pass's channel assignments.

#include "Runtime/Foundation/Math/Matrix4x4.h"
#include "Runtime/Foundation/Math/Quaternion.h"
#include "Runtime/Foundation/Math/Vector3.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

class ChannelAssigns;
class Mesh;
class Sprite;
class ColorRGBAf;
struct MeshBuffers;

class DrawUtil
{
public:
    // Draws one sub-mesh from prepared buffers. An index past the last sub-mesh (negative
    // ones included) draws the last one; instanceID is not used for drawing.
    static void DrawMeshBuffersRaw(const MeshBuffers& buffers, const Mesh& mesh,
                                   const ChannelAssigns& channels, int subMeshIndex, int instanceID);
    // Collects the mesh's buffers (and the additional mesh's streams) and draws one sub-mesh.
    static void DrawMeshRaw(const ChannelAssigns& channels, Mesh& mesh, int subMeshIndex, int instanceID,
                            Mesh* additionalStreams);
    // Draws under an object matrix (with the current camera's view when there is one) and
    // restores the device's view and world matrices; subMeshIndex -1 draws every sub-mesh.
    static void DrawMesh(const ChannelAssigns& channels, Mesh& mesh, const Vector3f& position,
                         const Quaternionf& rotation, int subMeshIndex);
    static void DrawMesh(const ChannelAssigns& channels, Mesh& mesh, const Matrix4x4f& matrix,
                         int subMeshIndex);
    // A text mesh whose vertices form one interleaved stream in the default layout of
    // channelMask. Devices that cannot draw it from its own buffers get a copy through the
    // dynamic vertex buffer on every call.
    static void DrawTextMeshRaw(const ChannelAssigns& channels, Mesh& mesh, uint32_t channelMask);
    // A sprite's mesh, untransformed, tinted with the colour, through the dynamic vertex
    // buffer (nothing for a sprite without geometry).
    static void DrawSpriteRaw(const ChannelAssigns& channels, const Sprite& sprite, const ColorRGBAf& color);
    // Geometry made by the vertex program alone.
    static void DrawProcedural(GfxPrimitiveType topology, int vertexCount, int instanceCount);
    // The same with the draw arguments in a compute buffer.
    static void DrawProceduralIndirect(GfxPrimitiveType topology, ComputeBufferID buffer,
                                       uint32_t argsOffset);
};

// The current camera's world-to-camera matrix, answered by the camera layer (false: no
// current camera). Installed at start-up; null uninstalls.
typedef bool (*DrawUtilCurrentCameraViewQuery)(Matrix4x4f& worldToCamera);
void SetDrawUtilCurrentCameraViewQuery(DrawUtilCurrentCameraViewQuery query);
// Asks the installed query; false without one or without a current camera.
bool GetDrawUtilCurrentCameraView(Matrix4x4f& worldToCamera);
