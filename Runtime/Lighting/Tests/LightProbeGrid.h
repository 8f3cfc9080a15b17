#pragma once
// A regular probe grid and its tetrahedralization for tests and benchmarks: n x n x n probes at
// unit spacing, every grid cube cut into six cells around its main diagonal (the cuts of
// neighbouring cubes meet face to face), each cell's matrix the inverse of its corner frame,
// neighbours found by shared faces (a face on the grid's boundary names its own cell). Probe i
// gets coefficients whose constant red term is its x coordinate, so a blend reproduces x.

#include "Runtime/Lighting/LightProbes.h"

#include <algorithm>
#include <array>
#include <map>
#include <vector>

namespace lightprobegrid
{
inline int ProbeIndex(int n, int x, int y, int z)
{
    return (z * n + y) * n + x;
}

// The inverse of the 3 x 3 matrix whose columns are a, b, c; false when it is singular.
inline bool InvertColumns(const Vector3f& a, const Vector3f& b, const Vector3f& c, double out[3][3])
{
    const double m[3][3] = {{a.x, b.x, c.x}, {a.y, b.y, c.y}, {a.z, b.z, c.z}};
    const double det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                       m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                       m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
    if (det == 0.0)
        return false;
    out[0][0] = (m[1][1] * m[2][2] - m[1][2] * m[2][1]) / det;
    out[0][1] = (m[0][2] * m[2][1] - m[0][1] * m[2][2]) / det;
    out[0][2] = (m[0][1] * m[1][2] - m[0][2] * m[1][1]) / det;
    out[1][0] = (m[1][2] * m[2][0] - m[1][0] * m[2][2]) / det;
    out[1][1] = (m[0][0] * m[2][2] - m[0][2] * m[2][0]) / det;
    out[1][2] = (m[0][2] * m[1][0] - m[0][0] * m[1][2]) / det;
    out[2][0] = (m[1][0] * m[2][1] - m[1][1] * m[2][0]) / det;
    out[2][1] = (m[0][1] * m[2][0] - m[0][0] * m[2][1]) / det;
    out[2][2] = (m[0][0] * m[1][1] - m[0][1] * m[1][0]) / det;
    return true;
}

inline void BuildGrid(LightProbes& probes, int n)
{
    LightProbeData& data = probes.GetWritableData();
    data.m_Positions.clear();
    data.m_Tetrahedralization.m_Tetrahedra.clear();
    data.m_Tetrahedralization.m_HullRays.clear();
    for (int z = 0; z < n; ++z)
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x)
                data.m_Positions.push_back(Vector3f(float(x), float(y), float(z)));
    std::vector<SphericalHarmonicsL2> coefficients(data.m_Positions.size());
    for (size_t i = 0; i < coefficients.size(); ++i)
    {
        coefficients[i].SetZero();
        coefficients[i].sh[0] = data.m_Positions[i].x;
    }
    probes.SetBakedCoefficients(coefficients.data(), int(coefficients.size()));

    static const int kPermutations[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};
    for (int z = 0; z + 1 < n; ++z)
        for (int y = 0; y + 1 < n; ++y)
            for (int x = 0; x + 1 < n; ++x)
                for (const int* axes : kPermutations)
                {
                    int corner[3] = {x, y, z};
                    Tetrahedron cell;
                    cell.indices[0] = ProbeIndex(n, corner[0], corner[1], corner[2]);
                    for (int step = 0; step < 2; ++step)
                    {
                        ++corner[axes[step]];
                        cell.indices[step + 1] = ProbeIndex(n, corner[0], corner[1], corner[2]);
                    }
                    cell.indices[3] = ProbeIndex(n, x + 1, y + 1, z + 1);
                    const Vector3f c3 = data.m_Positions[size_t(cell.indices[3])];
                    double inverse[3][3];
                    InvertColumns(data.m_Positions[size_t(cell.indices[0])] - c3,
                                  data.m_Positions[size_t(cell.indices[1])] - c3,
                                  data.m_Positions[size_t(cell.indices[2])] - c3, inverse);
                    for (int r = 0; r < 3; ++r)
                        for (int c = 0; c < 3; ++c)
                            cell.matrix.Get(r, c) = float(inverse[r][c]);
                    data.m_Tetrahedralization.m_Tetrahedra.push_back(cell);
                }

    // Neighbours across shared faces.
    dynamic_array<Tetrahedron>& cells = data.m_Tetrahedralization.m_Tetrahedra;
    std::map<std::array<int32_t, 3>, std::pair<int, int>> open;
    for (size_t t = 0; t < cells.size(); ++t)
    {
        for (int i = 0; i < 4; ++i)
        {
            std::array<int32_t, 3> face;
            int k = 0;
            for (int j = 0; j < 4; ++j)
                if (j != i)
                    face[size_t(k++)] = cells[t].indices[j];
            std::sort(face.begin(), face.end());
            cells[t].neighbors[i] = int32_t(t);
            auto found = open.find(face);
            if (found == open.end())
            {
                open.emplace(face, std::make_pair(int(t), i));
                continue;
            }
            cells[t].neighbors[i] = found->second.first;
            cells[size_t(found->second.first)].neighbors[found->second.second] = int32_t(t);
            open.erase(found);
        }
    }
}
} // namespace lightprobegrid
