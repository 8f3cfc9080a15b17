/*
 * Reads and checks baked light probe data, then finds the light at a point by walking a mesh of
 * cells and blending the probes at the final cell's corners. Reading sorts the hash map and runs
 * ValidateData, which empties tables with bad indices. A query starts from a cell hint, takes
 * corner weights from GetInterpolationWeights and sums the corners through AccumulateProbe, which
 * adds a borrowed real-time array to the baked values; gamma conversion comes last. The lookup
 * behind GetProbeSetOffset is separate: a read empties it, so it must be built before it can find
 * anything.
 */
#include "Runtime/Lighting/LightProbes.h"

#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/Foundation/Math/ColorConversions.h"
#include "Runtime/Lighting/LightmapSettings.h"
#include "Runtime/Objects/GameManagers/GameManager.h"
#include "Runtime/Serialization/ProxyTransfer.h"
#include "Runtime/Serialization/RemapPPtrTransfer.h"
#include "Runtime/Serialization/SafeBinaryRead.h"
#include "Runtime/Serialization/SerializedFile.h"
#include "Runtime/Serialization/StreamedBinaryRead.h"
#include "Runtime/Serialization/StreamedBinaryWrite.h"
#include "Runtime/Serialization/TransferSmallTypes.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

// The stream carries a matrix row by row ("e<row><column>") while memory holds it column by
// column.
template <> struct SerializeTraits<Matrix3x4f>
{
    typedef Matrix3x4f value_type;
    static const char* GetTypeString() { return "Matrix3x4f"; }
    static constexpr bool IsBasicType() { return false; }
    static constexpr size_t kMinimumSerializedSize = 48;
    template <class TransferFunction> static void Transfer(Matrix3x4f& data, TransferFunction& transfer)
    {
        static const char* const kNames[12] = {"e00", "e01", "e02", "e03", "e10", "e11",
                                               "e12", "e13", "e20", "e21", "e22", "e23"};
        // Row 1, column 2 is named by kNames[1 * 4 + 2], "e12", while Get(1, 2) reaches m[2 * 3 +
        // 1] = m[7]; going through Get keeps the two orders apart.
        for (int row = 0; row < 3; ++row)
            for (int column = 0; column < 4; ++column)
                transfer.Transfer(data.Get(row, column), kNames[row * 4 + column]);
    }
};

template <> struct SerializeTraits<Tetrahedron>
{
    typedef Tetrahedron value_type;
    static const char* GetTypeString() { return "Tetrahedron"; }
    static constexpr bool IsBasicType() { return false; }
    static constexpr size_t kMinimumSerializedSize = 8 * 4 + 48;
    template <class TransferFunction> static void Transfer(Tetrahedron& data, TransferFunction& transfer)
    {
        static const char* const kIndexNames[4] = {"indices[0]", "indices[1]", "indices[2]", "indices[3]"};
        static const char* const kNeighborNames[4] = {"neighbors[0]", "neighbors[1]", "neighbors[2]",
                                                      "neighbors[3]"};
        for (int i = 0; i < 4; ++i)
            transfer.Transfer(data.indices[i], kIndexNames[i]);
        for (int i = 0; i < 4; ++i)
            transfer.Transfer(data.neighbors[i], kNeighborNames[i]);
        transfer.Transfer(data.matrix, "matrix");
    }
};

template <> struct SerializeTraits<ProbeSetIndex>
{
    typedef ProbeSetIndex value_type;
    static const char* GetTypeString() { return "ProbeSetIndex"; }
    static constexpr bool IsBasicType() { return false; }
    static constexpr size_t kMinimumSerializedSize = 16 + 8;
    template <class TransferFunction> static void Transfer(ProbeSetIndex& data, TransferFunction& transfer)
    {
        transfer.Transfer(data.m_Hash, "m_Hash");
        transfer.Transfer(data.m_Offset, "m_Offset");
        transfer.Transfer(data.m_Size, "m_Size");
    }
};

// 27 floats named "sh[ 0]" .. "sh[ 9]", "sh[10]" .. "sh[26]" (one-digit names keep a space).
template <> struct SerializeTraits<SphericalHarmonicsL2>
{
    typedef SphericalHarmonicsL2 value_type;
    static const char* GetTypeString() { return "SphericalHarmonicsL2"; }
    static constexpr bool IsBasicType() { return false; }
    static constexpr size_t kMinimumSerializedSize = 27 * 4;
    template <class TransferFunction>
    static void Transfer(SphericalHarmonicsL2& data, TransferFunction& transfer)
    {
        static const char* const kNames[27] = {
            "sh[ 0]", "sh[ 1]", "sh[ 2]", "sh[ 3]", "sh[ 4]", "sh[ 5]", "sh[ 6]", "sh[ 7]", "sh[ 8]",
            "sh[ 9]", "sh[10]", "sh[11]", "sh[12]", "sh[13]", "sh[14]", "sh[15]", "sh[16]", "sh[17]",
            "sh[18]", "sh[19]", "sh[20]", "sh[21]", "sh[22]", "sh[23]", "sh[24]", "sh[25]", "sh[26]"};
        for (int i = 0; i < 27; ++i)
            transfer.Transfer(data.sh[i], kNames[i]);
    }
};

namespace
{
// A temporary view that supplies the serialized type name and fields; a read writes through the
// pointer straight into the asset's arrays.
struct StoredTetrahedralization
{
    ProbeSetTetrahedralization* data;
    static const char* GetTypeString() { return "ProbeSetTetrahedralization"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(data->m_Tetrahedra, "m_Tetrahedra");
        transfer.Transfer(data->m_HullRays, "m_HullRays");
    }
};

struct StoredLightProbeData
{
    LightProbeData* data;
    static const char* GetTypeString() { return "LightProbeData"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        StoredTetrahedralization tetrahedralization = {&data->m_Tetrahedralization};
        transfer.Transfer(tetrahedralization, "m_Tetrahedralization");
        transfer.Transfer(data->m_ProbeSets, "m_ProbeSets");
        transfer.Transfer(data->m_Positions, "m_Positions");
        // Memory holds a vector, so the type string "map" is passed explicitly to describe the
        // field.
        transfer.TransferWithTypeString(data->m_NonTetrahedralizedProbeSetIndexMap,
                                        "m_NonTetrahedralizedProbeSetIndexMap", "map");
    }
};

// Exactly zero counts as inside, so a point on a shared face ends the walk in whichever cell
// reaches it first.
bool CellWeightsInside(const Vector4f& w)
{
    // Written so that a NaN weight fails.
    return w.x >= 0.0f && w.y >= 0.0f && w.z >= 0.0f && w.w >= 0.0f;
}

// The sum is taken in 64 bits, because an offset near 2147483647 plus a size would overflow 32.
// With 100 probes, offset 90 and size 10 pass, size 11 fails.
bool ProbeRangeInside(int32_t offset, int32_t size, int probeCount)
{
    return offset >= 0 && size >= 0 && int64_t(offset) + int64_t(size) <= int64_t(probeCount);
}
} // namespace

// Compares integers, not bytes in sequence: on a little-endian machine a half starting 01 00 (rest
// zero) is 1 and one starting 00 01 is 256, so the first sorts lower although memcmp would say the
// opposite. Sorts and binary searches must share this order, or lookups miss entries.
bool Hash128Less(const Hash128& a, const Hash128& b)
{
    uint64_t a0, a1, b0, b1;
    std::memcpy(&a0, a.bytes, 8);
    std::memcpy(&a1, a.bytes + 8, 8);
    std::memcpy(&b0, b.bytes, 8);
    std::memcpy(&b1, b.bytes + 8, 8);
    if (a0 != b0)
        return a0 < b0;
    return a1 < b1;
}

double CubicPolynomialRoot(double a, double b, double c)
{
    // Substituting t = x - a / 3 removes the square term and leaves x^3 + 3px + 2q = 0; d < 0 then
    // means three distinct real roots.
    const double a3 = a / 3.0;
    const double q = a3 * a3 * a3 - a3 * b / 2.0 + c / 2.0;
    const double p = b / 3.0 - a3 * a3;
    const double d = q * q + p * p * p;
    if (d >= 0.0)
    {
        // Cardano's root is the sum of two cube roots whose product is -p, so the second is -p /
        // u. The split on the sign of s is needed because pow gives NaN for a negative base with a
        // fractional exponent.
        const double s = std::sqrt(d) - q;
        if (s > 0.0)
        {
            const double u = std::pow(s, 1.0 / 3.0);
            return u - (a3 + p / u);
        }
        const double u = std::pow(-s, 1.0 / 3.0);
        // With s = 0 (p = 0, q > 0) the form above divides 0 by 0; the root is then the cube
        // root of the other Cardano term alone.
        if (u == 0.0)
            return std::cbrt(-std::sqrt(d) - q) - a3;
        return -u - (a3 + p / -u);
    }
    // Here g^(1/3) is sqrt(-p), and h / 3 lies between 0 and 60 degrees, which selects the largest
    // root. For a = -6, b = 11, c = -6 (roots 1, 2, 3): q = 0, p = -1/3, h = 90 degrees, so x =
    // 0.866 * 1.155 = 1 and t = 1 + 2 = 3.
    const double g = std::sqrt(-p * p * p);
    const double h = std::acos(-q / g);
    const double l = std::pow(g, 1.0 / 3.0);
    return std::cos(h / 3.0) * (l - p / l) - a3;
}

Vector3f TriangleBarycentricCoordinates(const Vector3f& c0, const Vector3f& c1, const Vector3f& c2,
                                        const Vector3f& p)
{
    // Dropping the axis with the largest normal component keeps the projected area, the divisor
    // below, as far from zero as possible.
    const Vector3f n = Cross(c1 - c0, c2 - c0);
    int u = 1, v = 2;
    float denominator = n.x;
    const float ax = std::fabs(n.x), ay = std::fabs(n.y), az = std::fabs(n.z);
    if (ax >= ay && ax >= az)
    {
        u = 1;
        v = 2;
        denominator = n.x;
    }
    else if (ay >= az)
    {
        u = 0;
        v = 2;
        // The x-z pair runs against the cross product's order, so the signed area is -n.y; without
        // the minus, b0 and b1 would change sign.
        denominator = -n.y;
    }
    else
    {
        u = 0;
        v = 1;
        denominator = n.z;
    }
    // Each weight is the signed area opposite its corner over the whole area. For projected
    // corners (0,0), (1,0), (0,1) and p = (0.25, 0.25): b0 = 0.75 - 0.25 = 0.5, b1 = 0.25, and b2
    // takes the remaining 0.25.
    const float b0 = ((p[u] - c1[u]) * (c1[v] - c2[v]) - (p[v] - c1[v]) * (c1[u] - c2[u])) / denominator;
    const float b1 = ((p[u] - c2[u]) * (c2[v] - c0[v]) - (p[v] - c2[v]) * (c2[u] - c0[u])) / denominator;
    return Vector3f(b0, b1, 1.0f - b0 - b1);
}

void LightProbeData::GetInterpolationWeights(const Vector3f& position, int& cell, Vector4f& weights, float& t,
                                             int& steps) const
{
    const dynamic_array<Tetrahedron>& cells = m_Tetrahedralization.m_Tetrahedra;
    const dynamic_array<Vector3f>& rays = m_Tetrahedralization.m_HullRays;
    const int n = int(cells.size());
    const uint32_t probeCount = uint32_t(m_Positions.size());
    if (cell < 0 || cell >= n)
        cell = 0;
    steps = 0;
    int previous = -1;
    int beforePrevious = -1;
    if (n <= 0)
        return;

    for (;;)
    {
        const Tetrahedron& tet = cells[size_t(cell)];
        Vector3f corner[4] = {Vector3f::zero, Vector3f::zero, Vector3f::zero, Vector3f::zero};
        // The unsigned compare rejects negative indices too, since -1 becomes 4294967295; a
        // rejected corner stays at the origin.
        for (int i = 0; i < 4; ++i)
            if (uint32_t(tet.indices[i]) < probeCount)
                corner[i] = m_Positions[size_t(tet.indices[i])];
        const Matrix3x4f& m = tet.matrix;

        if (tet.indices[3] >= 0)
        {
            // Inner cell: the left 3 x 3 part of the matrix turns the offset from corner 3 into
            // the weights of corners 0 to 2, and the fourth is whatever brings the sum to 1. t is
            // not written here, so it keeps its former value.
            const double dx = double(position.x) - corner[3].x;
            const double dy = double(position.y) - corner[3].y;
            const double dz = double(position.z) - corner[3].z;
            weights.x = float(m.Get(0, 0) * dx + m.Get(0, 1) * dy + m.Get(0, 2) * dz);
            weights.y = float(m.Get(1, 0) * dx + m.Get(1, 1) * dy + m.Get(1, 2) * dz);
            weights.z = float(m.Get(2, 0) * dx + m.Get(2, 1) * dy + m.Get(2, 2) * dz);
            weights.w = 1.0f - weights.x - weights.y - weights.z;
        }
        else
        {
            // Outer cell: the sign of s tells on which side of the hull triangle the point lies,
            // negative being the inner side.
            const Vector3f e1 = corner[1] - corner[0];
            const Vector3f e2 = corner[2] - corner[0];
            const float s = Dot(position - corner[0], Cross(e2, e1));
            t = s;
            if (s < 0.0f)
            {
                // Only w is negative, so the face choice below falls through to 3 and the walk
                // moves to the inner cell behind the triangle.
                weights = Vector4f(0.0f, 0.0f, 0.0f, -1.0f);
            }
            else
            {
                const double x = position.x, y = position.y, z = position.z;
                // Each matrix row times (position, 1) gives one polynomial coefficient. The root t
                // is how far the triangle's corners must slide along their rays for its plane to
                // pass through the position.
                const double a = m.Get(0, 0) * x + m.Get(0, 1) * y + m.Get(0, 2) * z + m.Get(0, 3);
                const double b = m.Get(1, 0) * x + m.Get(1, 1) * y + m.Get(1, 2) * z + m.Get(1, 3);
                const double c = m.Get(2, 0) * x + m.Get(2, 1) * y + m.Get(2, 2) * z + m.Get(2, 3);
                if (tet.indices[3] == -1)
                {
                    t = float(CubicPolynomialRoot(a, b, c));
                }
                else if (std::fabs(a) < 1e-5)
                {
                    // Without a square term, bt + c = 0 gives t = -c / b; when b is near zero too,
                    // t = 0 leaves the triangle on the hull.
                    t = std::fabs(b) > 1e-5 ? float(-c / b) : 0.0f;
                }
                else
                {
                    // Takes the root with the positive square root: a = 1, b = -3, c = 2 gives
                    // disc = 1 and t = (1 + 3) * 0.5 = 2. With no real root, t falls back to 0.
                    const double disc = b * b - 4.0 * a * c;
                    t = disc < 0.0 ? 0.0f : float((std::sqrt(disc) - b) * (0.5 / a));
                }
                Vector3f ray[3] = {Vector3f::zero, Vector3f::zero, Vector3f::zero};
                for (int i = 0; i < 3; ++i)
                    if (uint32_t(tet.indices[i]) < uint32_t(rays.size()))
                        ray[i] = rays[size_t(tet.indices[i])];
                const Vector3f w = TriangleBarycentricCoordinates(
                    corner[0] + t * ray[0], corner[1] + t * ray[1], corner[2] + t * ray[2], position);
                // There is no fourth corner, so w is 0; a negative weight among the other three
                // lies below it and sends the walk out through a side face.
                weights = Vector4f(w.x, w.y, w.z, 0.0f);
            }
        }

        if (CellWeightsInside(weights))
            return;
        // Catches a point bouncing between two cells, for example through rounding: on the walk 5,
        // 8, 5, beforePrevious is 5 at the third visit, and the current weights are kept.
        if (cell == beforePrevious)
            return;
        beforePrevious = previous;
        previous = cell;

        // Leaves through the face opposite the smallest weight. The strict compares give ties to
        // the later corner: (-0.2, -0.2, 0.7, 0.7) chooses face 1.
        int face = 3;
        if (weights.x < weights.y && weights.x < weights.z && weights.x < weights.w)
            face = 0;
        else if (weights.y < weights.z && weights.y < weights.w)
            face = 1;
        else if (weights.z < weights.w)
            face = 2;
        const int next = tet.neighbors[face];
        // Loaded data is checked, but data built in code may not be: a neighbour outside the
        // table ends the walk here.
        if (next < 0 || next >= n)
            return;
        cell = next;
        // Ends longer loops, which the two-cell test above cannot see, after n moves.
        if (++steps >= n)
            return;
    }
}

LightProbes::LightProbes(MemLabelId label, ObjectCreationMode mode) : NamedObject(label, mode) {}
LightProbes::~LightProbes() = default;

template <class TransferFunction> void LightProbes::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    StoredLightProbeData data = {&m_Data};
    transfer.Transfer(data, "m_Data");
    transfer.Transfer(m_BakedCoefficients, "m_BakedCoefficients");
    if (transfer.IsReading())
    {
        // GetNonTetrahedralizedProbeSetRange uses a binary search on this map, so it must be in
        // hash order whatever order the stream had.
        std::sort(m_Data.m_NonTetrahedralizedProbeSetIndexMap.begin(),
                  m_Data.m_NonTetrahedralizedProbeSetIndexMap.end(),
                  [](const ProbeSetMapEntry& a, const ProbeSetMapEntry& b)
                  { return Hash128Less(a.first, b.first); });
        // The lookup holds copies of sets from before the read; GetProbeSetOffset answers -1 until
        // it is built again.
        m_ProbeSetLookup.clear();
        ValidateData();
    }
}

ZELVA_IMPLEMENT_OBJECT_SERIALIZE(LightProbes)

bool LightProbes::ValidateData()
{
    bool kept = true;
    const int probeCount = GetProbeCount();
    ProbeSetTetrahedralization& tetra = m_Data.m_Tetrahedralization;
    const int cellCount = int(tetra.m_Tetrahedra.size());
    const int rayCount = int(tetra.m_HullRays.size());
    for (int i = 0; i < cellCount; ++i)
    {
        const Tetrahedron& cell = tetra.m_Tetrahedra[size_t(i)];
        const bool outer = cell.indices[3] < 0;
        bool good = true;
        for (int k = 0; k < 4 && good; ++k)
        {
            if (k == 3 && outer)
                continue;
            const int32_t index = cell.indices[k];
            // An outer cell's corners also index the hull rays, so they must fit both arrays.
            good = index >= 0 && index < probeCount && (!outer || index < rayCount);
        }
        // Outer cells need four valid neighbours as well, since the walk can leave through each
        // face.
        for (int k = 0; k < 4 && good; ++k)
            good = cell.neighbors[k] >= 0 && cell.neighbors[k] < cellCount;
        if (!good)
        {
            std::string message = "Light probe data of '" + std::string(GetName()) + "' refused: cell " +
                                  std::to_string(i) + " names a probe, hull ray or cell outside the data.";
            ErrorString(message.c_str());
            // One bad cell empties the whole mesh, because neighbours refer to cells by position
            // and removing one would shift the rest. Positions and coefficients stay, so
            // single-probe queries still work while blends give zero.
            tetra.m_Tetrahedra.clear();
            tetra.m_HullRays.clear();
            kept = false;
            break;
        }
    }

    for (const ProbeSetIndex& set : m_Data.m_ProbeSets)
    {
        if (!ProbeRangeInside(set.m_Offset, set.m_Size, probeCount))
        {
            std::string message = "Light probe data of '" + std::string(GetName()) +
                                  "' refused: a probe set lies outside the " + std::to_string(probeCount) +
                                  " probes.";
            ErrorString(message.c_str());
            // The map's values are indices into m_ProbeSets, so both are emptied together.
            m_Data.m_ProbeSets.clear();
            m_Data.m_NonTetrahedralizedProbeSetIndexMap.clear();
            kept = false;
            break;
        }
    }

    const int setCount = int(m_Data.m_ProbeSets.size());
    for (const ProbeSetMapEntry& entry : m_Data.m_NonTetrahedralizedProbeSetIndexMap)
    {
        if (entry.second < 0 || entry.second >= setCount)
        {
            std::string message = "Light probe data of '" + std::string(GetName()) +
                                  "' refused: a non-tetrahedralized entry names probe set " +
                                  std::to_string(entry.second) + " of " + std::to_string(setCount) + ".";
            ErrorString(message.c_str());
            m_Data.m_NonTetrahedralizedProbeSetIndexMap.clear();
            kept = false;
            break;
        }
    }
    return kept;
}

void LightProbes::SetBakedCoefficients(const SphericalHarmonicsL2* values, int n)
{
    // Clearing first means null or a non-positive n leaves no coefficients. n is not compared with
    // the probe count; AccumulateProbe takes a missing baked value as zero.
    m_BakedCoefficients.clear();
    if (values == nullptr || n <= 0)
        return;
    m_BakedCoefficients.assign(values, values + n);
}

void LightProbes::SetRealtimeProbes(const RealtimeProbeL1* probes, int count)
{
    if (probes == nullptr)
    {
        m_RealtimeProbes = nullptr;
        m_RealtimeProbeCount = 0;
        return;
    }
    // A mismatch returns before anything changes, so an array set earlier stays in use.
    if (count != GetProbeCount())
        return;
    // Only the pointer is kept, so the array must stay alive until it is replaced or cleared with
    // null.
    m_RealtimeProbes = probes;
    m_RealtimeProbeCount = count;
}

void LightProbes::BuildProbeSetLookup(const ProbeSetIndex* sets, int count)
{
    m_ProbeSetLookup.clear();
    for (int i = 0; sets != nullptr && i < count; ++i)
        m_ProbeSetLookup.emplace_back(sets[i].m_Hash, sets[i]);
    // For duplicate hashes std::sort leaves the order among equals unspecified, so the offset
    // found may come from either set.
    std::sort(m_ProbeSetLookup.begin(), m_ProbeSetLookup.end(),
              [](const std::pair<Hash128, ProbeSetIndex>& a, const std::pair<Hash128, ProbeSetIndex>& b)
              { return Hash128Less(a.first, b.first); });
}

void LightProbes::RebuildProbeSetLookup()
{
    BuildProbeSetLookup(m_Data.m_ProbeSets.data(), int(m_Data.m_ProbeSets.size()));
}

int LightProbes::GetProbeSetOffset(const Hash128& hash) const
{
    auto found = std::lower_bound(m_ProbeSetLookup.begin(), m_ProbeSetLookup.end(), hash,
                                  [](const std::pair<Hash128, ProbeSetIndex>& entry, const Hash128& key)
                                  { return Hash128Less(entry.first, key); });
    // lower_bound gives the first entry not below the hash, which may be the end or a different
    // hash, hence both tests.
    if (found != m_ProbeSetLookup.end() && found->first == hash)
        return found->second.m_Offset;
    return -1;
}

std::pair<int, int> LightProbes::GetNonTetrahedralizedProbeSetRange(const Hash128& hash) const
{
    const auto& map = m_Data.m_NonTetrahedralizedProbeSetIndexMap;
    auto found = std::lower_bound(map.begin(), map.end(), hash,
                                  [](const ProbeSetMapEntry& entry, const Hash128& key)
                                  { return Hash128Less(entry.first, key); });
    if (found == map.end() || found->first != hash)
        return std::make_pair(-1, 0);
    // Tested again because data changed through GetWritableData may not have been validated.
    if (found->second < 0 || size_t(found->second) >= m_Data.m_ProbeSets.size())
        return std::make_pair(-1, 0);
    const ProbeSetIndex& set = m_Data.m_ProbeSets[size_t(found->second)];
    return std::make_pair(int(set.m_Offset), int(set.m_Size));
}

void LightProbes::AccumulateProbe(uint32_t index, float realtimeScale, float weight,
                                  SphericalHarmonicsL2& out) const
{
    // Adds to out, so callers zero it first. The real-time part is scaled before the sum is
    // weighted: baked 0.4, real-time 0.2, scale 2 and weight 0.5 add 0.5 * (0.4 + 0.4) = 0.4.
    SphericalHarmonicsL2 probe;
    probe.SetZero();
    if (index < uint32_t(m_BakedCoefficients.size()))
        probe = m_BakedCoefficients[index];
    if (m_RealtimeProbes != nullptr && index < uint32_t(m_RealtimeProbeCount))
        probe.AddWeightedL1(m_RealtimeProbes[index], realtimeScale);
    out.AddWeighted(probe, weight);
}

void LightProbes::GetInterpolatedProbeAtPosition(const Vector3f& position, float realtimeScale, int& cell,
                                                 Vector4f& weights, float& t,
                                                 SphericalHarmonicsL2& probe) const
{
    probe.SetZero();
    const int cellCount = GetTetrahedraCount();
    if (cellCount <= 0 || GetProbeCount() <= 0)
    {
        cell = -1;
        weights = Vector4f(0.0f, 0.0f, 0.0f, 0.0f);
        return;
    }
    int steps = 0;
    m_Data.GetInterpolationWeights(position, cell, weights, t, steps);
    if (cell < 0 || cell >= cellCount)
        return;
    const Tetrahedron& tet = m_Data.m_Tetrahedralization.m_Tetrahedra[size_t(cell)];
    const float w[4] = {weights.x, weights.y, weights.z, weights.w};
    // An outer cell's fourth index is a marker, not a probe, so only three corners are blended.
    const int corners = tet.indices[3] >= 0 ? 4 : 3;
    for (int k = 0; k < corners; ++k)
        AccumulateProbe(uint32_t(tet.indices[k]), realtimeScale, w[k], probe);
    // Converted once, after the sum, because gamma values do not blend linearly.
    if (GetActiveColorSpace() == 0)
        ConvertSHToGammaSpace(probe);
}

void LightProbes::GetInterpolatedProbeForRenderer(const Vector3f& position, const int* rendererLastCell,
                                                  SphericalHarmonicsL2& probe) const
{
    int cell = rendererLastCell != nullptr ? *rendererLastCell : -1;
    // Without lightmap settings the real-time part counts at full strength.
    float scale = 1.0f;
    if (LightmapSettings* settings = GetLightmapSettings())
        scale = settings->GetGISettings().indirectOutputScale;
    Vector4f weights;
    float t = 0.0f;
    GetInterpolatedProbeAtPosition(position, scale, cell, weights, t, probe);
}

bool LightProbes::GetProbeCoefficientsLinear(int index, float realtimeScale,
                                             SphericalHarmonicsL2& probe) const
{
    probe.SetZero();
    // A negative index becomes a huge unsigned one and misses both arrays, so the probe stays zero
    // while the result is still true.
    AccumulateProbe(uint32_t(index), realtimeScale, 1.0f, probe);
    return true;
}

bool LightProbes::GetProbeCoefficients(int index, float realtimeScale, SphericalHarmonicsL2& probe) const
{
    GetProbeCoefficientsLinear(index, realtimeScale, probe);
    if (GetActiveColorSpace() == 0)
        ConvertSHToGammaSpace(probe);
    return true;
}

void AssignResourceImageArray(std::vector<ProbeSetMapEntry>& map, ResourceImage*, int32_t, int32_t,
                              const std::string&)
{
    map.clear();
}

LightProbes* GetCurrentLightProbes()
{
    LightmapSettings* settings = GetLightmapSettings();
    return settings != nullptr ? settings->GetLightProbesAsset() : nullptr;
}

namespace
{
void RegisterLightProbesClass()
{
    LightProbes::RegisterClass();
}

// The static instance's constructor runs during static initialisation and only hands over the
// callback; the class is registered when that callback runs.
struct LightProbesClassHooks
{
    LightProbesClassHooks()
    {
        RegisterInitializeClassCallback(LightProbes::GetClassIDStatic(), &RegisterLightProbesClass, nullptr,
                                        nullptr, nullptr);
    }
} s_LightProbesClassHooks;
} // namespace
