// Navigation mesh searches against plain baselines in the same run:
// - polygon search over a 32 x 32-tile mesh through the tiles' bounding-volume trees, against
//   the same tiles written without trees (every polygon's own bounds tested);
// - a whole sliced path search (init, one update of 65535 iterations, finalise, get) with the
//   4096-node pool and heap, against an A* over the same links, portals, costs and heuristic
//   with std::unordered_map and std::priority_queue.
// Prints the ratios (below 1: faster than the baseline).
#include "Benchmarks/RatioReporter.h"

#include "Runtime/Navigation/NavMeshQuery.h"
#include "Runtime/Navigation/Tests/NavMeshTestBlobs.h"

#include <cstdio>
#include <cstdlib>
#include <queue>
#include <unordered_map>
#include <vector>

namespace
{
void* BenchAlloc(size_t size)
{
    return malloc(size);
}
void BenchFree(void* p)
{
    free(p);
}
void* BenchRealloc(void* p, size_t size)
{
    return realloc(p, size);
}

// A square of tiles x tiles navigation tiles. The blobs hold the tile data whose addresses are
// given to the mesh, so they have to outlive it: the destructor body frees the mesh first, and the
// vector goes afterwards.
struct GridMesh
{
    std::vector<navtest::Blob> blobs;
    dtNavMesh* mesh = nullptr;

    GridMesh(int tiles, int cells, bool bvTree, bool hole)
    {
        navtest::TileOptions base;
        base.cells = cells;
        mesh = dtAllocNavMesh();
        mesh->init(navtest::GridParams(base));
        // Reserved in full so that push_back never moves a blob once the mesh has been given its
        // data pointer.
        blobs.reserve(size_t(tiles) * tiles);
        const float world = tiles * cells * base.cellWorld;
        for (int ty = 0; ty < tiles; ++ty)
            for (int tx = 0; tx < tiles; ++tx)
            {
                navtest::TileOptions o = base;
                o.tileX = tx;
                o.tileY = ty;
                o.bvTree = bvTree;
                if (hole)
                {
                    o.hasHole = true;
                    // The hole is one rectangle in world units, spread over as many tiles as it
                    // covers. For a world 32 units wide it runs from 6.4 to 25.6 in x and from 3.2
                    // to 22.4 in z.
                    o.holeMinX = world * 0.2f;
                    o.holeMaxX = world * 0.8f;
                    o.holeMinZ = world * 0.1f;
                    o.holeMaxZ = world * 0.7f;
                }
                blobs.push_back(navtest::MakeGridTile(o));
                navtest::Blob& b = blobs.back();
                // Stops the program, since timings over a mesh with missing tiles would not
                // compare like with like.
                if (dtStatusFailed(mesh->addTile(b.data(), b.size, 0, 0, nullptr)))
                    std::abort();
            }
    }
    ~GridMesh() { dtFreeNavMesh(mesh); }
};

// The search hands over polygons in batches, possibly several calls per query, so the counts are
// added up.
struct CountQuery : dtPolyQuery
{
    int count = 0;
    void process(const dtMeshTile*, const dtPolyRef*, const dtPoly* const*, int n) override { count += n; }
};

// The same query boxes for both forms.
std::vector<Vector3f> QueryCentres(float world)
{
    std::vector<Vector3f> centres;
    // A fixed seed makes the list identical for the tree and no-tree cases.
    uint32_t s = 12345;
    for (int i = 0; i < 1024; ++i)
    {
        s = s * 1664525u + 1013904223u;
        // Dropping the low 8 bits leaves 24, which a float holds exactly; dividing by 2^24 gives a
        // value from 0 up to but not including 1, then scaled to the world size.
        const float x = (s >> 8) * (1.0f / 16777216.0f) * world;
        s = s * 1664525u + 1013904223u;
        const float z = (s >> 8) * (1.0f / 16777216.0f) * world;
        centres.emplace_back(x, 0.0f, z);
    }
    return centres;
}

void QueryPolygons(benchmark::State& state, bool bvTree)
{
    const int tiles = 32, cells = 8;
    // Building the mesh and the query centres happens before the loop, so only the searches are
    // timed.
    GridMesh grid(tiles, cells, bvTree, false);
    const std::vector<Vector3f> centres = QueryCentres(float(tiles * cells));
    // The reach on each side of the centre, so every box is 3 by 3 units across the ground.
    const Vector3f ext(1.5f, 1.0f, 1.5f);
    int found = 0;
    for (auto _ : state)
        for (const Vector3f& c : centres)
        {
            CountQuery q;
            grid.mesh->queryPolygons(c, ext, &q);
            found += q.count;
        }
    benchmark::DoNotOptimize(found);
    state.SetItemsProcessed(state.iterations() * int64_t(centres.size()));
}

void BM_QueryPolygonsTree(benchmark::State& state)
{
    QueryPolygons(state, true);
}
void BM_QueryPolygonsNoTree(benchmark::State& state)
{
    QueryPolygons(state, false);
}

// Everything both path searches share, so they run over the same mesh, filter and end points. The
// destructor frees the query while the grid member, whose mesh it refers to, is still alive.
struct PathSetup
{
    GridMesh grid{8, 4, true, true};
    dtNavMeshQuery* query = nullptr;
    dtQueryFilter filter = navtest::AllAreas();
    // Start and goal lie on opposite sides of the hole, at a depth the hole covers, so the
    // straight line between them is blocked and the search has to go round.
    Vector3f startPos{0.5f, 0.0f, 16.0f};
    Vector3f endPos{31.5f, 0.0f, 16.5f};
    dtPolyRef startRef = 0, endRef = 0;

    PathSetup()
    {
        query = dtAllocNavMeshQuery(grid.mesh, 4096);
        query->findNearestPoly(startPos, Vector3f(0.2f, 1, 0.2f), &filter, &startRef, nullptr);
        query->findNearestPoly(endPos, Vector3f(0.2f, 1, 0.2f), &filter, &endRef, nullptr);
        // A reference still at 0 means no polygon was found near that point, and there would be no
        // path to time.
        if (startRef == 0 || endRef == 0)
            std::abort();
    }
    ~PathSetup() { dtFreeNavMeshQuery(query); }
};

// A pointer filled in by main, not a static object, so that the set-up is built after the
// allocation hooks are installed and deleted before they are removed.
PathSetup* s_path = nullptr;

void BM_SlicedPathSearch(benchmark::State& state)
{
    PathSetup& p = *s_path;
    dtPolyRef path[1024];
    int total = 0;
    for (auto _ : state)
    {
        // The four calls have to run in this order, as the search state is kept inside the query
        // between them. Starting again with init lets one query and its node pool serve every
        // iteration.
        p.query->initSlicedFindPath(p.startRef, p.endRef, p.startPos, p.endPos, &p.filter);
        p.query->updateSlicedFindPath(65535, nullptr);
        int count = 0;
        // Finalising stores a length in count, and the next call receives the same variable
        // together with the capacity of the path array.
        p.query->finalizeSlicedFindPath(&count);
        p.query->getPathResult(path, &count, 1024);
        total += count;
    }
    benchmark::DoNotOptimize(total);
}

// A* over the mesh's links with standard containers: the same entry points on the portals,
// area costs and 0.999-scaled heuristic, so both searches expand the same graph.
int BaselineAStar(const PathSetup& p, dtPolyRef* out, int maxPath)
{
    // The best route known to a polygon: entry point, cost from the start, cost plus heuristic,
    // and the polygon before it. A parent of 0 marks the start.
    struct Rec
    {
        Vector3f pos;
        float cost;
        float total;
        dtPolyRef parent;
        bool closed;
    };
    struct Entry
    {
        float total;
        uint64_t order;
        dtPolyRef ref;
        // The queue pops its largest entry, so the comparison is reversed: of totals 5 and 7, the
        // 5 comes out first. Equal totals come out in the order they were pushed, which keeps the
        // result repeatable.
        bool operator<(const Entry& o) const { return total != o.total ? total > o.total : order > o.order; }
    };
    const dtNavMesh* nav = p.grid.mesh;
    const dtNavMeshQuery* q = p.query;
    std::unordered_map<dtPolyRef, Rec> nodes;
    std::priority_queue<Entry> open;
    uint64_t order = 0;
    Vector3f c;
    q->closestPointOnPoly(p.startRef, p.endPos, &c);
    const float h0 = dtMul(dtVdist(c, p.endPos), 0.999f);
    nodes[p.startRef] = Rec{p.startPos, 0.0f, h0, 0, false};
    open.push(Entry{h0, order++, p.startRef});
    dtPolyRef best = p.startRef;
    float bestH = h0;
    while (!open.empty())
    {
        const Entry e = open.top();
        open.pop();
        Rec& cur = nodes[e.ref];
        // The queue cannot update an entry in place, so an improved polygon is pushed again and
        // its old entry stays. Such leftovers are recognised here by a closed record or a total
        // that no longer matches.
        if (cur.closed || e.total != cur.total)
            continue;
        cur.closed = true;
        if (e.ref == p.endRef)
        {
            best = e.ref;
            break;
        }
        const Rec curCopy = cur;
        for (const dtLink* l = nav->getFirstLink(e.ref); l != nullptr; l = nav->getLink(l->next))
        {
            const dtPolyRef nref = l->ref;
            // Skips links without a target, the step straight back to where this polygon was
            // entered from, and polygons the filter rejects.
            if (nref == 0 || nref == curCopy.parent || !q->passFilter(nref, &p.filter))
                continue;
            auto it = nodes.find(nref);
            const bool fresh = it == nodes.end();
            Vector3f pos;
            // The entry point is worked out on the first visit only; later routes to the same
            // polygon reuse it, even if they arrive through another portal.
            if (fresh)
            {
                Vector3f left, right;
                if (dtStatusFailed(q->getPortalPoints(e.ref, nref, &left, &right)))
                    continue;
                const Vector3f d = dtVsub(right, left);
                // This is the squared length, so the 1e-4 limit means a portal 0.01 units wide.
                // Narrower ones use their left end, which also avoids dividing by zero.
                const float len = dtVdot(d, d);
                float t = len > 1e-4f ? dtVdot(dtVsub(curCopy.pos, left), d) / len : 0.0f;
                // Keeps the point off the portal's corners. On a 4-unit portal, a point 3.9 units
                // along gives t = 0.975, which is cut to 0.95, or 3.8 units.
                t = len > 1e-4f ? (t < 0.05f ? 0.05f : (t > 0.95f ? 0.95f : t)) : 0.0f;
                pos = dtVmad(left, d, t);
            }
            else
                pos = it->second.pos;
            // The leg from the last entry point to this one crosses the polygon being left, so
            // that polygon's area cost applies.
            float cost =
                dtAdd(curCopy.cost, dtMul(dtVdist(curCopy.pos, pos), q->getAreaCost(e.ref, &p.filter)));
            float h;
            if (nref == p.endRef)
            {
                // Entering the goal polygon also adds the last leg to the end position, at the
                // goal's own area cost. Nothing is left to estimate, so the heuristic is 0.
                cost = dtAdd(cost, dtMul(dtVdist(pos, p.endPos), q->getAreaCost(p.endRef, &p.filter)));
                h = 0.0f;
            }
            else
            {
                Vector3f b;
                q->closestPointOnPolyBoundary(nref, p.endPos, &b);
                h = dtMul(dtVdist(b, p.endPos), 0.999f);
            }
            // Remembers the polygon that looks closest to the goal, so a search that never reaches
            // it still returns a path as far as it got.
            if (bestH > h)
            {
                bestH = h;
                best = nref;
            }
            const float total = dtAdd(cost, h);
            // Only a strictly better total replaces a known route. A closed polygon can be opened
            // again this way, as its new record has closed set to false. The iterator is last used
            // here, before the insertion below can invalidate it.
            if (!fresh && total >= it->second.total)
                continue;
            nodes[nref] = Rec{pos, cost, total, e.ref, false};
            open.push(Entry{total, order++, nref});
        }
    }
    // Walk back from the goal (or the nearest node) and reverse.
    int n = 0;
    // Runs from the end towards the start, so if the path is longer than maxPath it is the part
    // nearest the start that is left out.
    for (dtPolyRef r = best; r != 0 && n < maxPath; r = nodes[r].parent)
        out[n++] = r;
    for (int i = 0, j = n - 1; i < j; ++i, --j)
        std::swap(out[i], out[j]);
    return n;
}

void BM_StdAStarPathSearch(benchmark::State& state)
{
    dtPolyRef path[1024];
    int total = 0;
    // The map and queue are built afresh in each call, so their allocations count towards the
    // baseline's time.
    for (auto _ : state)
        total += BaselineAStar(*s_path, path, 1024);
    benchmark::DoNotOptimize(total);
}

BENCHMARK(BM_QueryPolygonsTree)->MinTime(0.3);
BENCHMARK(BM_QueryPolygonsNoTree)->MinTime(0.3);
BENCHMARK(BM_SlicedPathSearch)->MinTime(0.3);
BENCHMARK(BM_StdAStarPathSearch)->MinTime(0.3);
} // namespace

int main(int argc, char** argv)
{
    // Installed before the first mesh or query is created, so that memory is allocated and freed
    // through the same set of functions.
    dtAllocSetCustom(BenchAlloc, BenchFree, BenchAlloc, BenchFree, BenchRealloc);
    s_path = new PathSetup();
    {
        // Both searches must find the same path, or the comparison means nothing.
        dtPolyRef a[1024], b[1024];
        PathSetup& p = *s_path;
        p.query->initSlicedFindPath(p.startRef, p.endRef, p.startPos, p.endPos, &p.filter);
        p.query->updateSlicedFindPath(65535, nullptr);
        int na = 0;
        p.query->finalizeSlicedFindPath(&na);
        const dtStatus st = p.query->getPathResult(a, &na, 1024);
        const int nb = BaselineAStar(p, b, 1024);
        // The lengths are compared first, so the element check never reads past what the baseline
        // wrote. A mismatch is only printed; the benchmarks still run.
        std::printf("path: %d polygons (status 0x%08x), baseline %d polygons, %s\n", na, st, nb,
                    na == nb && std::equal(a, a + na, b) ? "identical" : "DIFFERENT");
    }
    std::vector<char*> args = RatioReporter::RepeatInterleaved(argc, argv);
    int count = int(args.size()) - 1;
    benchmark::Initialize(&count, args.data());
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatio("BM_QueryPolygonsTree", "BM_QueryPolygonsNoTree");
    reporter.PrintRatio("BM_SlicedPathSearch", "BM_StdAStarPathSearch");
    benchmark::Shutdown();
    // Frees the mesh and query while the hooks that allocated them are still in place.
    delete s_path;
    dtRemoveAllocHooks();
    return 0;
}
