/*
 * Implements the solver's shared arithmetic and its two allocators. Sweeps interpolate a body's
 * centre and angle, and the matrix solves return zero for a determinant of exactly zero instead of
 * dividing by it. The small-block pool serves requests up to 640 bytes from per-size free lists
 * and sends larger ones to the heap, while the scratch stack hands out buffer space that must be
 * returned in reverse order. Both allocators get their heap memory through SolverHeapAlloc2D,
 * which fixes the alignment at 16 bytes.
 */
#include "Runtime/Physics2D/Solver/SolverCommon2D.h"

#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/Foundation/Memory/MemLabels.h"

#include <cmath>
#include <cstring>

SolverTunables2D g_SolverTunables2D;

void SetSolverTunables2D(const SolverTunables2D& values)
{
    g_SolverTunables2D = values;
    // Done after the whole-struct copy, which would otherwise overwrite the squares with whatever
    // the caller passed. A maxTranslationSpeed of 100 gives 10000.
    g_SolverTunables2D.maxTranslationSpeedSquared = values.maxTranslationSpeed * values.maxTranslationSpeed;
    g_SolverTunables2D.maxRotationSpeedSquared = values.maxRotationSpeed * values.maxRotationSpeed;
}

void* SolverHeapAlloc2D(size_t size)
{
    return malloc_internal(size, 16, kMemPhysics2D, kAllocateOptionNone, __FILE__, __LINE__);
}

void SolverHeapFree2D(void* p)
{
    // The label has to match the one used in SolverHeapAlloc2D.
    free_alloc_internal(p, kMemPhysics2D);
}

void Rot2D::Set(float angle)
{
    s = std::sin(angle);
    c = std::cos(angle);
}

// Blends the centre of mass first, then steps back to the body origin by the rotated localCenter,
// so the rotation must be set before p is corrected. With a blended centre of (1,0), localCenter
// (1,0) and a quarter turn, the origin is (1,-1).
void BodySweep2D::TransformAt(Transform2D* xf, float beta) const
{
    xf->p = (1.0f - beta) * c0 + beta * c;
    float angle = (1.0f - beta) * a0 + beta * a;
    xf->q.Set(angle);
    xf->p -= Mul(xf->q, localCenter);
}

void BodySweep2D::AdvanceTo(float alpha)
{
    // beta is the share of the remaining motion, not of the whole step. Going from alpha0 0.2 to
    // alpha 0.6 gives 0.4 / 0.8 = 0.5, so the start pose moves halfway to the unchanged end pose.
    // alpha0 must be below 1 here.
    float beta = (alpha - alpha0) / (1.0f - alpha0);
    c0 += beta * (c - c0);
    a0 += beta * (a - a0);
    alpha0 = alpha;
}

void BodySweep2D::NormalizeAngles()
{
    const float twoPi = 6.2831855f;
    // Both angles lose the same whole turns, so the rotation a - a0 is kept. For a0 = 7 and a =
    // 7.5 they become about 0.717 and 1.217; floor also brings a negative a0 up into the first
    // turn.
    float d = twoPi * std::floor(a0 / twoPi);
    a0 -= d;
    a -= d;
}

Mat22 Mat22::Inverse() const
{
    float a = ex.x, b = ey.x, c = ex.y, d = ey.y;
    float det = a * d - b * c;
    // A singular matrix leaves det at 0, and the result is then a zero matrix.
    if (det != 0.0f)
        det = 1.0f / det;
    Mat22 out;
    out.ex.x = det * d;
    out.ey.x = -det * b;
    out.ex.y = -det * c;
    out.ey.y = det * a;
    return out;
}

// Cramer's rule, without building the inverse. With ex (2,0), ey (0,4) and b (2,4), det becomes
// 1/8 and the result is (1,1).
Vector2f Mat22::Solve(const Vector2f& b) const
{
    float a11 = ex.x, a12 = ey.x, a21 = ex.y, a22 = ey.y;
    float det = a11 * a22 - a12 * a21;
    if (det != 0.0f)
        det = 1.0f / det;
    return Vector2f(det * (a22 * b.x - a12 * b.y), det * (a11 * b.y - a21 * b.x));
}

static float Dot3(const Vec3Solver& a, const Vec3Solver& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
static Vec3Solver Cross3(const Vec3Solver& a, const Vec3Solver& b)
{
    return Vec3Solver(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}

// Cramer's rule with triple products: each component replaces one column by b and divides by the
// determinant of the three columns.
Vec3Solver Mat33::Solve33(const Vec3Solver& b) const
{
    float det = Dot3(ex, Cross3(ey, ez));
    if (det != 0.0f)
        det = 1.0f / det;
    return Vec3Solver(det * Dot3(b, Cross3(ey, ez)), det * Dot3(ex, Cross3(b, ez)),
                      det * Dot3(ex, Cross3(ey, b)));
}

// Uses just the upper-left 2x2 block and ignores the z row and the ez column.
Vector2f Mat33::Solve22(const Vector2f& b) const
{
    float a11 = ex.x, a12 = ey.x, a21 = ex.y, a22 = ey.y;
    float det = a11 * a22 - a12 * a21;
    if (det != 0.0f)
        det = 1.0f / det;
    return Vector2f(det * (a22 * b.x - a12 * b.y), det * (a11 * b.y - a21 * b.x));
}

void Mat33::GetInverse22(Mat33* m) const
{
    // The inputs are read into locals before anything is written, so m may be this matrix itself.
    float a = ex.x, b = ey.x, c = ex.y, d = ey.y;
    float det = a * d - b * c;
    if (det != 0.0f)
        det = 1.0f / det;
    m->ex.x = det * d;
    m->ey.x = -det * b;
    m->ex.z = 0.0f;
    m->ex.y = -det * c;
    m->ey.y = det * a;
    m->ey.z = 0.0f;
    m->ez.x = 0.0f;
    m->ez.y = 0.0f;
    m->ez.z = 0.0f;
}

void Mat33::GetSymInverse33(Mat33* m) const
{
    float det = Dot3(ex, Cross3(ey, ez));
    if (det != 0.0f)
        det = 1.0f / det;
    // Takes the off-diagonal terms from above the diagonal and mirrors the results, so the matrix
    // must be symmetric.
    float a11 = ex.x, a12 = ey.x, a13 = ez.x;
    float a22 = ey.y, a23 = ez.y;
    float a33 = ez.z;
    m->ex.x = det * (a22 * a33 - a23 * a23);
    m->ex.y = det * (a13 * a23 - a12 * a33);
    m->ex.z = det * (a12 * a23 - a13 * a22);
    m->ey.x = m->ex.y;
    m->ey.y = det * (a11 * a33 - a13 * a13);
    m->ey.z = det * (a13 * a12 - a11 * a23);
    m->ez.x = m->ex.z;
    m->ez.y = m->ey.z;
    m->ez.z = det * (a11 * a22 - a12 * a12);
}

// ---------------------------------------------------------------------------------------------
// Small-block pool

static const int kBlockSizes[SmallBlockPool2D::kSizeClassCount] = {16,  32,  64,  96,  128, 160, 192,
                                                                   224, 256, 320, 384, 448, 512, 640};
static unsigned char s_SizeClassOfRequest[SmallBlockPool2D::kMaxBlockSize + 1];
static bool s_SizeTableBuilt = false;

static void BuildSizeTable()
{
    if (s_SizeTableBuilt)
        return;
    int cls = 0;
    for (int size = 1; size <= SmallBlockPool2D::kMaxBlockSize; ++size)
    {
        // One step per size is enough because sizes grow by 1 and the classes ascend. Sizes 1 to
        // 16 map to class 0, 17 to 32 to class 1, and the last class equals kMaxBlockSize, so cls
        // stays in range.
        if (size > kBlockSizes[cls])
            ++cls;
        s_SizeClassOfRequest[size] = (unsigned char)cls;
    }
    s_SizeTableBuilt = true;
}

int SmallBlockPool2D::ClassBlockSize(int size)
{
    if (size <= 0 || size > kMaxBlockSize)
        return 0;
    // This static function can run before any pool has been constructed, so it builds the table
    // itself. A request of 100 bytes returns 128.
    BuildSizeTable();
    return kBlockSizes[s_SizeClassOfRequest[size]];
}

SmallBlockPool2D::SmallBlockPool2D()
{
    m_ChunkCapacity = kChunkArrayGrowth;
    m_ChunkCount = 0;
    m_Chunks = (Chunk*)SolverHeapAlloc2D(m_ChunkCapacity * sizeof(Chunk));
    std::memset(m_Chunks, 0, m_ChunkCapacity * sizeof(Chunk));
    std::memset(m_FreeLists, 0, sizeof(m_FreeLists));
    BuildSizeTable();
}

SmallBlockPool2D::~SmallBlockPool2D()
{
    // Releasing the chunks ends the life of every pooled block, even those still handed out.
    // Blocks above 640 bytes are not tracked here and must be given back through Free.
    for (int i = 0; i < m_ChunkCount; ++i)
        SolverHeapFree2D(m_Chunks[i].blocks);
    SolverHeapFree2D(m_Chunks);
}

void* SmallBlockPool2D::Allocate(int size)
{
    if (size <= 0)
        return nullptr;
    if (size > kMaxBlockSize)
        return SolverHeapAlloc2D(size);
    int cls = s_SizeClassOfRequest[size];
    if (m_FreeLists[cls])
    {
        // The most recently freed block is reused first. Its contents are not cleared, and its
        // first bytes still hold the old list link.
        Block* block = m_FreeLists[cls];
        m_FreeLists[cls] = block->next;
        return block;
    }
    if (m_ChunkCount == m_ChunkCapacity)
    {
        Chunk* old = m_Chunks;
        m_ChunkCapacity += kChunkArrayGrowth;
        m_Chunks = (Chunk*)SolverHeapAlloc2D(m_ChunkCapacity * sizeof(Chunk));
        // Only the chunk records move. The blocks stay where they are, so pointers already handed
        // out remain valid.
        std::memcpy(m_Chunks, old, m_ChunkCount * sizeof(Chunk));
        std::memset(m_Chunks + m_ChunkCount, 0, kChunkArrayGrowth * sizeof(Chunk));
        SolverHeapFree2D(old);
    }
    Chunk* chunk = m_Chunks + m_ChunkCount;
    chunk->blocks = (Block*)SolverHeapAlloc2D(kChunkSize);
    int blockSize = kBlockSizes[cls];
    chunk->blockSize = blockSize;
    // Any remainder at the end of the chunk goes unused: 96-byte blocks give 170 blocks and leave
    // 64 bytes over.
    int blockCount = kChunkSize / blockSize;
    char* base = (char*)chunk->blocks;
    for (int i = 0; i < blockCount - 1; ++i)
        ((Block*)(base + blockSize * i))->next = (Block*)(base + blockSize * (i + 1));
    ((Block*)(base + blockSize * (blockCount - 1)))->next = nullptr;
    // The first block goes to the caller, so the free list starts at the second.
    m_FreeLists[cls] = chunk->blocks->next;
    ++m_ChunkCount;
    return chunk->blocks;
}

void SmallBlockPool2D::Free(void* p, int size)
{
    if (size <= 0 || p == nullptr)
        return;
    if (size > kMaxBlockSize)
    {
        SolverHeapFree2D(p);
        return;
    }
    // The block carries no record of its size, so the caller must pass a size from the same class
    // as at allocation; otherwise it would join the wrong list.
    int cls = s_SizeClassOfRequest[size];
    Block* block = (Block*)p;
    block->next = m_FreeLists[cls];
    m_FreeLists[cls] = block;
}

// ---------------------------------------------------------------------------------------------
// Step scratch stack

StepScratchStack2D::StepScratchStack2D() : m_Used(0), m_EntryCount(0) {}

StepScratchStack2D::~StepScratchStack2D()
{
    // Entries left outstanding are a solver fault; release what came from the heap.
    while (m_EntryCount > 0)
    {
        Entry& entry = m_Entries[--m_EntryCount];
        if (entry.fromHeap)
            SolverHeapFree2D(entry.data);
    }
}

void* StepScratchStack2D::Allocate(int size)
{
    if (m_EntryCount >= kMaxEntries)
    {
        AssertString("2D solver scratch stack: too many outstanding allocations");
        return nullptr;
    }
    // Rounded to 16 bytes so that every buffer entry keeps the alignment of a heap block.
    int rounded = (size + 15) & ~15;
    Entry& entry = m_Entries[m_EntryCount];
    entry.size = rounded;
    // A heap entry leaves m_Used alone, so later small requests can still use the buffer. With
    // 102000 bytes used, a request of 512 goes to the heap, while one of 400 just fits. A zero
    // size also takes an entry and needs its own Free.
    if (m_Used + rounded > kBufferSize)
    {
        entry.data = (char*)SolverHeapAlloc2D(rounded > 0 ? rounded : 16);
        entry.fromHeap = true;
    }
    else
    {
        entry.data = m_Buffer + m_Used;
        entry.fromHeap = false;
        m_Used += rounded;
    }
    ++m_EntryCount;
    return entry.data;
}

void StepScratchStack2D::Free(void* p)
{
    if (m_EntryCount == 0)
        return;
    Entry& entry = m_Entries[m_EntryCount - 1];
    if (p != entry.data)
        AssertString("2D solver scratch stack: blocks must be freed last-in-first-out");
    if (entry.fromHeap)
        SolverHeapFree2D(entry.data);
    else
        m_Used -= entry.size;
    --m_EntryCount;
}
