#pragma once

// Shared pieces of the 2D solver: rotations, transforms and sweeps, the small-block pool
// and the per-step scratch stack, the 2x2 / 3x3 solves and the process-wide tunables.

#include "Runtime/Foundation/Math/Vector2.h"

#include <cstdint>

constexpr float kSolverEpsilon2D = 1.1920929e-7f;
constexpr float kSolverLinearSlop2D = 0.005f;
constexpr float kSolverMaxFloat2D = 3.40282347e+38f;

// Run-time tunables, shared by every world. The settings write the whole set at once
// (SetSolverTunables2D); until then the squared values hold 0.
struct SolverTunables2D
{
    float minPenetrationForPenalty = 0.01f;
    float velocityThreshold = 1.0f;
    float maxLinearCorrection = 0.2f;
    float maxAngularCorrection = 0.13962635f;
    float maxTranslationSpeed = 100.0f;
    float maxTranslationSpeedSquared = 0.0f;
    float maxRotationSpeed = 157.07964f;
    float maxRotationSpeedSquared = 0.0f;
    float baumgarteScale = 0.2f;
    float baumgarteTimeOfImpactScale = 0.75f;
    float timeToSleep = 0.5f;
    float linearSleepTolerance = 0.01f;
    float angularSleepTolerance = 0.034906588f;
};

extern SolverTunables2D g_SolverTunables2D;

// Writes every tunable and derives both squares from their base values.
void SetSolverTunables2D(const SolverTunables2D& values);

inline float ClampSolver2D(float value, float lower, float upper)
{
    return value < lower ? lower : (value > upper ? upper : value);
}

inline float Cross2D(const Vector2f& a, const Vector2f& b)
{
    return a.x * b.y - a.y * b.x;
}
inline Vector2f Cross2D(const Vector2f& a, float s)
{
    return Vector2f(s * a.y, -s * a.x);
}
inline Vector2f Cross2D(float s, const Vector2f& a)
{
    return Vector2f(-s * a.y, s * a.x);
}
inline Vector2f Perp2D(const Vector2f& a)
{
    return Vector2f(-a.y, a.x);
}

// Normalizes in place when the length is at least the epsilon; returns the length.
inline float NormalizeSolver2D(Vector2f& v)
{
    float length = Magnitude(v);
    if (length < kSolverEpsilon2D)
        return 0.0f;
    float inv = 1.0f / length;
    v.x *= inv;
    v.y *= inv;
    return length;
}
inline Vector2f Normalized2D(Vector2f v)
{
    NormalizeSolver2D(v);
    return v;
}

struct Rot2D
{
    float s = 0.0f, c = 1.0f;
    Rot2D() = default;
    explicit Rot2D(float angle) { Set(angle); }
    void Set(float angle);
    void SetIdentity()
    {
        s = 0.0f;
        c = 1.0f;
    }
};

inline Vector2f Mul(const Rot2D& q, const Vector2f& v)
{
    return Vector2f(q.c * v.x - q.s * v.y, q.s * v.x + q.c * v.y);
}
inline Vector2f MulT(const Rot2D& q, const Vector2f& v)
{
    return Vector2f(q.c * v.x + q.s * v.y, -q.s * v.x + q.c * v.y);
}

struct Transform2D
{
    Vector2f p;
    Rot2D q;
    Transform2D() = default;
    Transform2D(const Vector2f& position, const Rot2D& rotation) : p(position), q(rotation) {}
    void Set(const Vector2f& position, float angle)
    {
        p = position;
        q.Set(angle);
    }
};

inline Vector2f Mul(const Transform2D& t, const Vector2f& v)
{
    return Vector2f((t.q.c * v.x - t.q.s * v.y) + t.p.x, (t.q.s * v.x + t.q.c * v.y) + t.p.y);
}
inline Vector2f MulT(const Transform2D& t, const Vector2f& v)
{
    float px = v.x - t.p.x;
    float py = v.y - t.p.y;
    return Vector2f(t.q.c * px + t.q.s * py, -t.q.s * px + t.q.c * py);
}

// Motion of a body's centre of mass over one step.
struct BodySweep2D
{
    Vector2f localCenter;
    Vector2f c0, c;
    float a0 = 0.0f, a = 0.0f;
    float alpha0 = 0.0f;

    // Pose of the body origin at fraction beta of the step.
    void TransformAt(Transform2D* xf, float beta) const;
    void AdvanceTo(float alpha);
    void NormalizeAngles();
};

struct Mat22
{
    Vector2f ex, ey;
    Mat22 Inverse() const;
    Vector2f Solve(const Vector2f& b) const;
};
inline Vector2f Mul(const Mat22& m, const Vector2f& v)
{
    return Vector2f(m.ex.x * v.x + m.ey.x * v.y, m.ex.y * v.x + m.ey.y * v.y);
}

struct Vec3Solver
{
    float x = 0.0f, y = 0.0f, z = 0.0f;
    Vec3Solver() = default;
    Vec3Solver(float ix, float iy, float iz) : x(ix), y(iy), z(iz) {}
};

struct Mat33
{
    Vec3Solver ex, ey, ez;
    Vec3Solver Solve33(const Vec3Solver& b) const;
    Vector2f Solve22(const Vector2f& b) const;
    void GetInverse22(Mat33* out) const;
    void GetSymInverse33(Mat33* out) const;
};

// Long-lived solver objects come from fixed size classes carved out of 16384-byte chunks.
class SmallBlockPool2D
{
public:
    static constexpr int kChunkSize = 16384;
    static constexpr int kMaxBlockSize = 640;
    static constexpr int kSizeClassCount = 14;
    static constexpr int kChunkArrayGrowth = 128;

    SmallBlockPool2D();
    ~SmallBlockPool2D();
    SmallBlockPool2D(const SmallBlockPool2D&) = delete;
    SmallBlockPool2D& operator=(const SmallBlockPool2D&) = delete;

    void* Allocate(int size);
    void Free(void* p, int size);

    // Block size of the class that serves a request of 1..640 bytes (0 otherwise).
    static int ClassBlockSize(int size);
    int GetChunkCount() const { return m_ChunkCount; }
    int GetChunkCapacity() const { return m_ChunkCapacity; }
    int GetChunkBlockSize(int chunk) const { return m_Chunks[chunk].blockSize; }

private:
    struct Block
    {
        Block* next;
    };
    struct Chunk
    {
        int blockSize;
        Block* blocks;
    };
    Chunk* m_Chunks;
    int m_ChunkCount;
    int m_ChunkCapacity;
    Block* m_FreeLists[kSizeClassCount];
};

// Last-in-first-out scratch memory of one step; larger requests spill to the heap.
class StepScratchStack2D
{
public:
    static constexpr int kBufferSize = 102400;
    static constexpr int kMaxEntries = 32;

    StepScratchStack2D();
    ~StepScratchStack2D();
    StepScratchStack2D(const StepScratchStack2D&) = delete;
    StepScratchStack2D& operator=(const StepScratchStack2D&) = delete;

    void* Allocate(int size);
    void Free(void* p);

    int GetUsedBytes() const { return m_Used; }
    int GetEntryCount() const { return m_EntryCount; }
    bool IsLastFromHeap() const { return m_EntryCount > 0 && m_Entries[m_EntryCount - 1].fromHeap; }

private:
    struct Entry
    {
        char* data;
        int size;
        bool fromHeap;
    };
    alignas(16) char m_Buffer[kBufferSize];
    int m_Used;
    Entry m_Entries[kMaxEntries];
    int m_EntryCount;
};

// The engine allocator under the 2D physics label, 16-byte aligned.
void* SolverHeapAlloc2D(size_t size);
void SolverHeapFree2D(void* p);
