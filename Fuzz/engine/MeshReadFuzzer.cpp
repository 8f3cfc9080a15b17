// Reads arbitrary bytes as a serialized mesh: through the streamed reader in both byte orders
// and through the tolerant reader with the current layout, natively and byte-swapped.
// Whatever the data says, what survives the read can be walked by every later reader: index
// bytes come in pairs, each sub-mesh's index and vertex ranges lie inside the buffers, the
// skin is empty or one entry per vertex, the vertex streams lie inside the block and the
// blend-shape ranges inside their arrays. Meshes stored compressed are decoded (or refused as
// corrupt) by the same read, and a compressed mesh writes its packed form back. Reading the channels and the sub-mesh indices stays
// inside the buffers (the sanitizer watches), and what the mesh writes reads back to the same
// geometry.
#include "Fuzz/engine/ObjectReadFuzzing.h"
#include "Runtime/Foundation/Log/LogControl.h"
#include "Runtime/Foundation/Tests/IgnoredLogHandler.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Serialization/MemoryCacheReader.h"
#include "Runtime/Serialization/MemoryCacheWriter.h"
#include "Runtime/Serialization/SafeBinaryRead.h"
#include "Runtime/Serialization/StreamedBinaryRead.h"
#include "Runtime/Serialization/StreamedBinaryWrite.h"
#include "Runtime/Serialization/TransferUtility.h"
#include "Runtime/Serialization/TypeTree.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace
{
Mesh& FuzzedMesh()
{
    static Mesh* mesh = []
    {
        Object::StaticInitialize();
        CreateLogOnceSet();
        Mesh::RegisterClass();
        Object::InitializeAllClasses();
        Object::CallInitializeClass();
        ignoredlog::Install();
        return static_cast<Mesh*>(
            Object::Produce(Mesh::GetClassIDStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    }();
    return *mesh;
}

const TypeTree& MeshCurrentTree()
{
    static TypeTree tree;
    static bool built = false;
    if (!built)
    {
        built = true;
        BuildTypeTreeForObject(FuzzedMesh(), tree, 0);
    }
    return tree;
}

void CheckMeshGeometry(Mesh& mesh)
{
    const dynamic_array<uint8_t>& indexBytes = mesh.GetIndexBuffer();
    if ((indexBytes.size() & 1u) != 0)
        abort();
    const size_t indexCount = indexBytes.size() / 2;
    const VertexData& data = mesh.GetVertexData();
    const uint32_t vertexCount = data.GetVertexCount();
    for (size_t i = 0; i < mesh.GetSubMeshCount(); ++i)
    {
        const SubMesh& sub = mesh.GetSubMeshFast(i);
        if ((sub.firstByte & 1u) != 0 || sub.firstByte / 2 > indexCount ||
            sub.indexCount > indexCount - sub.firstByte / 2)
            abort();
        if (uint64_t(sub.firstVertex) + sub.vertexCount > vertexCount)
            abort();
        if (sub.topology < kPrimitiveTriangles || sub.topology > kPrimitivePoints)
            abort();
        // Walk the sub-mesh's indices as a drawing or collision reader would.
        if (const uint16_t* indices = mesh.GetSubMeshBuffer16(i))
        {
            uint32_t sum = 0;
            for (uint32_t k = 0; k < sub.indexCount; ++k)
                sum += indices[k];
            if (sum == 0xFFFFFFFFu)
                abort();
        }
    }
    if (!mesh.GetSkin().empty() && mesh.GetSkin().size() != vertexCount)
        abort();
    if (data.GetDataPtr() != nullptr)
        for (int s = 0; s < kMaxVertexStreams; ++s)
        {
            const StreamInfo& stream = data.GetStream(s);
            if (stream.channelMask != 0 &&
                uint64_t(stream.offset) + uint64_t(stream.stride) * vertexCount > data.GetDataSize())
                abort();
        }
    const BlendShapeData& shapes = mesh.GetBlendShapeData();
    for (const BlendShape& frame : shapes.shapes)
        if (uint64_t(frame.firstVertex) + frame.vertexCount > shapes.vertices.size())
            abort();
    for (const BlendShapeChannel& channel : shapes.channels)
        if (channel.frameIndex < 0 || channel.frameCount < 0 ||
            int64_t(channel.frameIndex) + channel.frameCount > int64_t(shapes.shapes.size()))
            abort();

    // Channel reads of every vertex stay inside the block.
    if (vertexCount > 0 && vertexCount <= (1u << 16) && data.GetDataPtr() != nullptr)
    {
        std::vector<Vector4f> out(vertexCount);
        mesh.ExtractVertexArray(reinterpret_cast<Vector3f*>(out.data()));
        mesh.ExtractTangentArray(out.data());
        std::vector<ColorRGBA32> colors(vertexCount);
        mesh.ExtractColorArray(colors.data());
    }
    mesh.CalculateTriangleCount();
    mesh.ValidateVertexCount(vertexCount, nullptr, 0);
}

dynamic_array<uint8_t> WriteFuzzedMesh(Mesh& mesh)
{
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    MemoryCacheWriter cacher(bytes);
    StreamedBinaryWrite<false> writer;
    writer.Init(0).StartWriting(cacher);
    mesh.VirtualRedirectTransfer(writer);
    if (!writer.GetCachedWriter().FinishWriting())
        abort();
    return bytes;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    Mesh& mesh = FuzzedMesh();
    const uint8_t mode = data[0] & 3;
    const uint8_t* body = data + 1;
    const size_t bodySize = size - 1;

    ReadFuzzedObject(mesh, mode, body, bodySize, MeshCurrentTree(), mode == 3);
    CheckMeshGeometry(mesh);

    // What the mesh writes reads back to the same geometry.
    const uint32_t vertexCount = mesh.GetVertexCount();
    const size_t dataSize = mesh.GetVertexDataSize();
    const std::vector<uint8_t> indices(mesh.GetIndexBuffer().begin(), mesh.GetIndexBuffer().end());
    const size_t subMeshCount = mesh.GetSubMeshCount();
    const bool compressed = mesh.GetMeshCompression() != 0;
    const dynamic_array<uint8_t> bytes = WriteFuzzedMesh(mesh);
    MemoryCacheReader again(bytes);
    StreamedBinaryRead<false> reader;
    reader.Init(0).StartReading(again, 0, bytes.size());
    mesh.VirtualRedirectTransfer(reader);
    if (reader.GetCachedReader().IsOutOfBounds() || reader.GetCachedReader().End() != bytes.size())
        abort();
    CheckMeshGeometry(mesh);
    if (!compressed &&
        (mesh.GetVertexCount() != vertexCount || mesh.GetVertexDataSize() != dataSize ||
         mesh.GetSubMeshCount() != subMeshCount ||
         std::vector<uint8_t>(mesh.GetIndexBuffer().begin(), mesh.GetIndexBuffer().end()) != indices))
        abort();
    return 0;
}
