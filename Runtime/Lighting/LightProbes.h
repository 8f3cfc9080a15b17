#pragma once
// LightProbes (class 258): the scene's baked light probes. It holds the probe positions, one
// third-order spherical-harmonics sample per probe, a tetrahedralization of the probe cloud
// that finds the probes to blend for any point (inner cells between four probes, outer cells
// that extend the convex hull to infinity along per-probe hull rays), and the probe sets that
// the real-time GI manager and the terrain look up by hash.
//
// Loaded data is checked once after reading: cells, neighbours, hull rays, probe-set ranges
// and map entries that point outside their arrays are refused (logged, the offending table
// emptied), and every query checks its indices again, so nothing reads outside an array.

#include "Runtime/Foundation/Containers/dynamic_array.h"
#include "Runtime/Foundation/Math/SphericalHarmonicsL2.h"
#include "Runtime/Foundation/Math/Vector3.h"
#include "Runtime/Foundation/Math/Vector4.h"
#include "Runtime/Foundation/Utilities/Hash128.h"
#include "Runtime/Objects/BaseClasses/NamedObject.h"
#include "Runtime/Serialization/SerializeTraits.h"
#include "Runtime/Serialization/SerializedFile.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class ResourceImage;

// A 3 x 4 matrix held column by column: element (row r, column c) is m[c * 3 + r].
struct Matrix3x4f
{
    float m[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    float Get(int row, int column) const { return m[column * 3 + row]; }
    float& Get(int row, int column) { return m[column * 3 + row]; }
};

// One cell. indices[3] < 0 marks an outer cell over a hull triangle (-1: solved with a
// cubic, any other negative value with a quadratic); neighbors[i] is the cell across the
// face opposite corner i (an outer cell's neighbors[3] is the inner cell behind it).
struct Tetrahedron
{
    int32_t indices[4] = {0, 0, 0, 0};
    int32_t neighbors[4] = {0, 0, 0, 0};
    Matrix3x4f matrix;
};

struct ProbeSetTetrahedralization
{
    dynamic_array<Tetrahedron> m_Tetrahedra{kMemDynamicArray};
    // Indexed by probe index: the direction the outer cells touching a hull probe extend in.
    dynamic_array<Vector3f> m_HullRays{kMemDynamicArray};
};

struct ProbeSetIndex
{
    Hash128 m_Hash;
    int32_t m_Offset = 0;
    int32_t m_Size = 0;
};

// Hash order of every sorted probe table: the two little-endian 64-bit halves, first then
// second.
bool Hash128Less(const Hash128& a, const Hash128& b);

// One entry of the map of probe sets outside the tetrahedralization: the set's hash and its
// index into m_ProbeSets. Stored as a "pair" of "first" and "second".
struct ProbeSetMapEntry
{
    Hash128 first;
    int32_t second = 0;
};

template <> struct SerializeTraits<ProbeSetMapEntry>
{
    typedef ProbeSetMapEntry value_type;
    static const char* GetTypeString() { return "pair"; }
    static constexpr bool IsBasicType() { return false; }
    // The hash (16 bytes), then the index.
    static constexpr size_t kMinimumSerializedSize = 16 + 4;
    template <class TransferFunction> static void Transfer(value_type& data, TransferFunction& transfer)
    {
        transfer.Transfer(data.first, "first");
        transfer.Transfer(data.second, "second");
    }
};

struct LightProbeData
{
    ProbeSetTetrahedralization m_Tetrahedralization;
    dynamic_array<ProbeSetIndex> m_ProbeSets{kMemGI};
    dynamic_array<Vector3f> m_Positions{kMemGI};
    // (probe-set hash, index into m_ProbeSets), sorted by hash.
    std::vector<ProbeSetMapEntry> m_NonTetrahedralizedProbeSetIndexMap;

    // Walks the cells from `cell` (a hint; out of range starts at 0) to the one holding
    // `position`; leaves the final cell, its four corner weights, the outer-cell parameter
    // and the step count. With no cell the weights are left untouched.
    void GetInterpolationWeights(const Vector3f& position, int& cell, Vector4f& weights, float& t,
                                 int& steps) const;
};

// Per channel (red 0-3, green 4-7, blue 8-11) the L2 coefficients 0, 3, 1, 2.
typedef SHProbeL1 RealtimeProbeL1;

class LightProbes : public NamedObject
{
    ZELVA_DECLARE_OBJECT_CLASS(LightProbes, "LightProbes", NamedObject, 258, false, false)
public:
    LightProbes(MemLabelId label, ObjectCreationMode mode);
    ~LightProbes() override;

    ZELVA_DECLARE_OBJECT_SERIALIZE()
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

    int GetProbeCount() const { return int(m_Data.m_Positions.size()); }
    int GetTetrahedraCount() const { return int(m_Data.m_Tetrahedralization.m_Tetrahedra.size()); }
    const LightProbeData& GetData() const { return m_Data; }
    // Direct access for building an asset in code; callers keep the invariants (or run
    // ValidateData afterwards).
    LightProbeData& GetWritableData() { return m_Data; }
    const dynamic_array<Vector3f>& GetPositions() const { return m_Data.m_Positions; }
    const dynamic_array<SphericalHarmonicsL2>& GetBakedCoefficients() const { return m_BakedCoefficients; }

    // The baked coefficients become a copy of the n values (a negative n counts as 0).
    void SetBakedCoefficients(const SphericalHarmonicsL2* values, int n);

    // Refers to the real-time GI manager's probe array (never owned): null clears the
    // reference; an array whose length differs from the probe count is ignored.
    void SetRealtimeProbes(const RealtimeProbeL1* probes, int count);
    const RealtimeProbeL1* GetRealtimeProbes() const { return m_RealtimeProbes; }

    void BuildProbeSetLookup(const ProbeSetIndex* sets, int count);
    void RebuildProbeSetLookup();
    // The first probe of the set with this hash in the lookup; -1 when absent.
    int GetProbeSetOffset(const Hash128& hash) const;
    // (offset, size) of the non-tetrahedralized set with this hash; (-1, 0) when absent.
    std::pair<int, int> GetNonTetrahedralizedProbeSetRange(const Hash128& hash) const;

    // The blended probe at a point: zero and hint -1 without cells or probes. The real-time
    // contribution of every corner is scaled by realtimeScale; in gamma colour space the
    // linear blend is converted at the end.
    void GetInterpolatedProbeAtPosition(const Vector3f& position, float realtimeScale, int& cell,
                                        Vector4f& weights, float& t, SphericalHarmonicsL2& probe) const;
    // The same from a copy of a renderer's last cell (-1 without one), with the lightmap
    // manager's real-time scale; the hint itself is not updated.
    void GetInterpolatedProbeForRenderer(const Vector3f& position, const int* rendererLastCell,
                                         SphericalHarmonicsL2& probe) const;
    // One probe's baked value plus its scaled real-time value (zero outside the arrays).
    bool GetProbeCoefficientsLinear(int index, float realtimeScale, SphericalHarmonicsL2& probe) const;
    // As above, converted to gamma in gamma colour space.
    bool GetProbeCoefficients(int index, float realtimeScale, SphericalHarmonicsL2& probe) const;

    // Empties every table whose indices leave their arrays, with one logged error each;
    // true when everything was kept. Runs after every read.
    bool ValidateData();

private:
    // The probe's baked value plus the real-time one, both checked against their arrays.
    void AccumulateProbe(uint32_t index, float realtimeScale, float weight, SphericalHarmonicsL2& out) const;

    LightProbeData m_Data;
    dynamic_array<SphericalHarmonicsL2> m_BakedCoefficients{kMemDynamicArray};
    const RealtimeProbeL1* m_RealtimeProbes = nullptr;
    int m_RealtimeProbeCount = 0;
    std::vector<std::pair<Hash128, ProbeSetIndex>> m_ProbeSetLookup;
};

// The readers' resource-image step for the probe-set map (found by argument-dependent look-up
// in place of the generic view): the image holds no map, so the map consumes its count and
// offset and is left empty.
void AssignResourceImageArray(std::vector<ProbeSetMapEntry>& map, ResourceImage* image, int32_t count,
                              int32_t offset, const std::string& sourceName);

// The current scene's light-probe asset, null without a lightmap manager or asset.
LightProbes* GetCurrentLightProbes();

// The largest real root of t^3 + a t^2 + b t + c, in double precision.
double CubicPolynomialRoot(double a, double b, double c);
// Barycentric coordinates (b0, b1, b2) of p in the triangle, projected onto the coordinate
// plane the triangle faces most.
Vector3f TriangleBarycentricCoordinates(const Vector3f& c0, const Vector3f& c1, const Vector3f& c2,
                                        const Vector3f& p);
