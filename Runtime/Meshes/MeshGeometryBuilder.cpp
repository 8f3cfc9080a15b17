#include "Runtime/Meshes/MeshGeometryBuilder.h"

#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/Foundation/Strings/StringUtility.h"
#include "Runtime/Meshes/Mesh.h"

#include <algorithm>
#include <cstring>

bool SetMeshTriangles(Mesh& mesh, const Vector3f* positions, const Vector3f* normals, const Vector2f* uv0,
                      int vertexCount, const uint16_t* indices, int indexCount)
{
    if (vertexCount < 0 || vertexCount > 65536 || indexCount < 0 ||
        (vertexCount > 0 && positions == nullptr) || (indexCount > 0 && indices == nullptr))
    {
        ErrorStringObject(
            Format("Mesh geometry refused: %d vertices, %d indices", vertexCount, indexCount).c_str(),
            mesh.GetInstanceID());
        return false;
    }
    for (int i = 0; i < indexCount; ++i)
        if (indices[i] >= uint32_t(vertexCount))
        {
            ErrorStringObject(Format("Mesh geometry refused: index %d is %u, past the %d vertices", i,
                                     unsigned(indices[i]), vertexCount)
                                  .c_str(),
                              mesh.GetInstanceID());
            return false;
        }

    mesh.UnshareMeshData();
    uint32_t channels = 1u << kShaderChannelVertex;
    if (normals != nullptr)
        channels |= 1u << kShaderChannelNormal;
    if (uv0 != nullptr)
        channels |= 1u << kShaderChannelTexCoord0;
    VertexData& data = mesh.GetVertexData();
    // Starts from no channels so that the new set is exactly the one asked for.
    data.ResizeWithChannels(0, 0, kShaderChannelsAllMask, mesh.CalculateStreamsLayout(),
                            kVertexChannelsDefault);
    data.ResizeWithChannels(uint32_t(vertexCount), channels, 0, mesh.CalculateStreamsLayout(),
                            kVertexChannelsDefault);
    mesh.WriteChannel(kShaderChannelVertex, positions, sizeof(Vector3f), 0, uint32_t(vertexCount));
    if (normals != nullptr)
        mesh.WriteChannel(kShaderChannelNormal, normals, sizeof(Vector3f), 0, uint32_t(vertexCount));
    if (uv0 != nullptr)
        mesh.WriteChannel(kShaderChannelTexCoord0, uv0, sizeof(Vector2f), 0, uint32_t(vertexCount));

    dynamic_array<uint8_t>& indexBytes = mesh.GetIndexBuffer();
    indexBytes.resize_uninitialized(size_t(indexCount) * 2);
    if (indexCount > 0)
        std::memcpy(indexBytes.data(), indices, size_t(indexCount) * 2);

    SubMesh sub;
    sub.topology = kPrimitiveTriangles;
    sub.firstByte = 0;
    sub.indexCount = uint32_t(indexCount);
    MinMaxAABB bounds;
    if (indexCount > 0)
    {
        uint16_t lowest = indices[0], highest = indices[0];
        for (int i = 0; i < indexCount; ++i)
        {
            lowest = std::min(lowest, indices[i]);
            highest = std::max(highest, indices[i]);
            bounds.Encapsulate(positions[indices[i]]);
        }
        sub.firstVertex = lowest;
        sub.vertexCount = uint32_t(highest) - lowest + 1;
        sub.localAABB = MinMaxToAABB(bounds);
    }
    mesh.GetSubMeshes().clear();
    mesh.GetSubMeshes().push_back(sub);

    MinMaxAABB all;
    for (int v = 0; v < vertexCount; ++v)
        all.Encapsulate(positions[v]);
    mesh.SetLocalAABB(vertexCount > 0 ? MinMaxToAABB(all)
                                      : AABB(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f)));
    mesh.SetChannelsDirty(channels, true);
    return true;
}
