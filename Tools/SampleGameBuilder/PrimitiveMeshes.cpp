#include "Tools/SampleGameBuilder/PrimitiveMeshes.h"

#include "Runtime/Foundation/Math/Vector2.h"
#include "Runtime/Foundation/Math/Vector3.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshGeometryBuilder.h"

#include <cmath>
#include <cstdint>
#include <vector>

namespace
{
const float kPi = 3.14159265358979f;

struct PrimitiveGeometry
{
    std::vector<Vector3f> positions;
    std::vector<Vector3f> normals;
    std::vector<Vector2f> uvs;
    std::vector<uint16_t> indices;

    uint16_t Vertex(const Vector3f& position, const Vector3f& normal, const Vector2f& uv)
    {
        positions.push_back(position);
        normals.push_back(normal);
        uvs.push_back(uv);
        return uint16_t(positions.size() - 1);
    }
    // A grid of (columns + 1) x (rows + 1) vertices from `at` (u, v in 0..1), two triangles per
    // cell, each wound so that cross(b - a, c - a) points where the normals point (the engine's
    // front faces, whichever way `at` runs round the surface).
    template <typename At> void Grid(int columns, int rows, At at)
    {
        const uint16_t first = uint16_t(positions.size());
        for (int j = 0; j <= rows; ++j)
            for (int i = 0; i <= columns; ++i)
            {
                const Vector2f uv(float(i) / float(columns), float(j) / float(rows));
                Vector3f position, normal;
                at(uv.x, uv.y, position, normal);
                Vertex(position, normal, uv);
            }
        for (int j = 0; j < rows; ++j)
            for (int i = 0; i < columns; ++i)
            {
                const uint16_t a = uint16_t(first + j * (columns + 1) + i), b = uint16_t(a + 1),
                               c = uint16_t(a + columns + 1), d = uint16_t(c + 1);
                // Both triangles of (a, b, c), (b, d, c) summed: a cell shrunk to a triangle at a
                // pole still has an area.
                const Vector3f area = Cross(positions[b] - positions[a], positions[c] - positions[a]) +
                                      Cross(positions[d] - positions[b], positions[c] - positions[b]);
                const Vector3f outside = normals[a] + normals[b] + normals[c] + normals[d];
                if (Dot(area, outside) > 0.0f)
                    indices.insert(indices.end(), {a, b, c, b, d, c});
                else
                    indices.insert(indices.end(), {a, c, b, b, c, d});
            }
    }
};

// Radius 0.5 around the origin.
PrimitiveGeometry MakeSphere()
{
    PrimitiveGeometry g;
    g.Grid(24, 16,
           [](float u, float v, Vector3f& position, Vector3f& normal)
           {
               const float theta = u * 2.0f * kPi, phi = (v - 0.5f) * kPi;
               normal =
                   Vector3f(std::cos(phi) * std::sin(theta), std::sin(phi), std::cos(phi) * std::cos(theta));
               position = normal * 0.5f;
           });
    return g;
}

// Radius 0.5, 2 high along y: a cylinder of height 1 between two hemispheres.
PrimitiveGeometry MakeCapsule()
{
    PrimitiveGeometry g;
    g.Grid(24, 16,
           [](float u, float v, Vector3f& position, Vector3f& normal)
           {
               const float theta = u * 2.0f * kPi;
               // The lower half of the rows make the lower hemisphere, the upper half the upper.
               const float phi = (v - 0.5f) * kPi;
               normal =
                   Vector3f(std::cos(phi) * std::sin(theta), std::sin(phi), std::cos(phi) * std::cos(theta));
               position = normal * 0.5f + Vector3f(0.0f, v < 0.5f ? -0.5f : 0.5f, 0.0f);
           });
    return g;
}

// Radius 0.5, 2 high along y, with flat caps.
PrimitiveGeometry MakeCylinder()
{
    PrimitiveGeometry g;
    g.Grid(24, 1,
           [](float u, float v, Vector3f& position, Vector3f& normal)
           {
               const float theta = u * 2.0f * kPi;
               normal = Vector3f(std::sin(theta), 0.0f, std::cos(theta));
               position = Vector3f(normal.x * 0.5f, v * 2.0f - 1.0f, normal.z * 0.5f);
           });
    for (float side : {-1.0f, 1.0f})
    {
        const Vector3f up(0.0f, side, 0.0f);
        const uint16_t centre = g.Vertex(Vector3f(0.0f, side, 0.0f), up, Vector2f(0.5f, 0.5f));
        const uint16_t first = uint16_t(g.positions.size());
        for (int i = 0; i <= 24; ++i)
        {
            const float theta = float(i) / 24.0f * 2.0f * kPi;
            const float x = std::sin(theta), z = std::cos(theta);
            g.Vertex(Vector3f(x * 0.5f, side, z * 0.5f), up, Vector2f(0.5f + x * 0.5f, 0.5f + z * 0.5f));
        }
        for (int i = 0; i < 24; ++i)
        {
            const uint16_t a = uint16_t(first + i), b = uint16_t(a + 1);
            if (side > 0.0f)
                g.indices.insert(g.indices.end(), {centre, a, b});
            else
                g.indices.insert(g.indices.end(), {centre, b, a});
        }
    }
    return g;
}

// The unit cube, half-size 0.5 around the origin: six flat faces, each carrying the whole
// texture upright as it is seen from outside (the top and bottom with +x to the right).
PrimitiveGeometry MakeCube()
{
    struct Face
    {
        Vector3f normal, right, up;
    };
    const Face faces[6] = {{Vector3f(0, 0, -1), Vector3f(1, 0, 0), Vector3f(0, 1, 0)},
                           {Vector3f(0, 0, 1), Vector3f(-1, 0, 0), Vector3f(0, 1, 0)},
                           {Vector3f(1, 0, 0), Vector3f(0, 0, 1), Vector3f(0, 1, 0)},
                           {Vector3f(-1, 0, 0), Vector3f(0, 0, -1), Vector3f(0, 1, 0)},
                           {Vector3f(0, 1, 0), Vector3f(1, 0, 0), Vector3f(0, 0, 1)},
                           {Vector3f(0, -1, 0), Vector3f(1, 0, 0), Vector3f(0, 0, -1)}};
    PrimitiveGeometry g;
    for (const Face& face : faces)
        g.Grid(1, 1,
               [&face](float u, float v, Vector3f& position, Vector3f& normal)
               {
                   position = face.normal * 0.5f + face.right * (u - 0.5f) + face.up * (v - 0.5f);
                   normal = face.normal;
               });
    return g;
}

// 10 x 10 in the x-z plane, facing +y, 10 x 10 cells.
PrimitiveGeometry MakePlane()
{
    PrimitiveGeometry g;
    g.Grid(10, 10,
           [](float u, float v, Vector3f& position, Vector3f& normal)
           {
               position = Vector3f(5.0f - u * 10.0f, 0.0f, 5.0f - v * 10.0f);
               normal = Vector3f(0.0f, 1.0f, 0.0f);
           });
    return g;
}

// 1 x 1 in the x-y plane, facing -z (towards a camera looking along +z).
PrimitiveGeometry MakeQuad()
{
    PrimitiveGeometry g;
    g.Grid(1, 1,
           [](float u, float v, Vector3f& position, Vector3f& normal)
           {
               position = Vector3f(u - 0.5f, v - 0.5f, 0.0f);
               normal = Vector3f(0.0f, 0.0f, -1.0f);
           });
    return g;
}
} // namespace

void MakeBuiltinPrimitiveMeshes(std::vector<std::pair<Object*, int64_t>>& out)
{
    struct Entry
    {
        const char* name;
        int64_t localID;
        PrimitiveGeometry geometry;
    };
    // The older primitive names keep their own rows of the table, with the same shapes.
    Entry entries[] = {{"Sphere.fbx", 10200, MakeSphere()},
                       {"Cube.fbx", 10202, MakeCube()},
                       {"Cylinder.fbx", 10203, MakeCylinder()},
                       {"Plane.fbx", 10204, MakePlane()},
                       {"Capsule.fbx", 10205, MakeCapsule()},
                       {"New-Cylinder.fbx", 10206, MakeCylinder()},
                       {"New-Sphere.fbx", 10207, MakeSphere()},
                       {"New-Capsule.fbx", 10208, MakeCapsule()},
                       {"New-Plane.fbx", 10209, MakePlane()},
                       {"Quad.fbx", 10210, MakeQuad()}};
    for (Entry& entry : entries)
    {
        Mesh* mesh = static_cast<Mesh*>(
            Object::Produce(Mesh::GetClassIDStatic(), 0, kMemBaseObject, kCreateObjectDefault));
        if (mesh == nullptr)
            continue;
        mesh->Reset();
        mesh->SetName(entry.name);
        PrimitiveGeometry& g = entry.geometry;
        if (!SetMeshTriangles(*mesh, g.positions.data(), g.normals.data(), g.uvs.data(),
                              int(g.positions.size()), g.indices.data(), int(g.indices.size())))
        {
            Object::DestroySingleObject(mesh);
            continue;
        }
        out.emplace_back(mesh, entry.localID);
    }
}
