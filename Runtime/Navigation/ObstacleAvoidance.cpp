/*
 * Scores candidate velocities for one agent by how far they stray from the desired and current
 * velocity and how soon they lead to a hit, then refines the best one over shrinking sampling
 * patterns. The caller runs reset first, then adds obstacles, then calls sampleVelocityAdaptive;
 * the add methods use the stored position, radius or height at once, so entries made before a
 * reset are lost. prepare derives the per-query values, and processSample reads them for each
 * candidate. Obstacles sit in fixed arrays with counters, and entries beyond kMaxEntries are
 * dropped silently.
 */
#include "Runtime/Navigation/ObstacleAvoidance.h"

#include "Runtime/Foundation/Math/MathUtility.h"
#include "Runtime/Foundation/Math/Vector2.h"
#include "Runtime/Navigation/NavMeshMath.h"
#include "Runtime/Navigation/ObstacleShapes.h"

#include <cfloat>
#include <cmath>
#include <cstring>

namespace
{
// The centre plus 7 divisions on each of 3 rings, 22 points. It must match the clamps in
// sampleVelocityAdaptive, or pat overflows.
const int kMaxPatternPoints = 1 + 7 * 3;

// Squared horizontal distance from (ax, az) to the segment p-q.
float DistSqrPointSegment(float ax, float az, float px, float pz, float qx, float qz)
{
    const float dx = qx - px, dz = qz - pz;
    const float len = dx * dx + dz * dz;
    // A zero-length segment leaves t at 0, so the distance is measured to p and nothing is divided
    // by zero.
    float t = 0.0f;
    if (len > 0.0f)
        t = Clamp01(((ax - px) * dx + (az - pz) * dz) / len);
    const float cx = px + dx * t - ax, cz = pz + dz * t - az;
    return cx * cx + cz * cz;
}

float Length2(float x, float z)
{
    return std::sqrt(x * x + z * z);
}
} // namespace

dtObstacleAvoidanceParams dtDefaultObstacleAvoidanceParams()
{
    dtObstacleAvoidanceParams p;
    p.velBias = 0.7f;
    p.weightDesVel = 0.2f;
    p.weightCurVel = 0.1f;
    p.weightToi = 2.0f;
    p.adaptiveDivs = 7;
    p.adaptiveRings = 3;
    p.adaptiveDepth = 3;
    return p;
}

dtObstacleAvoidanceQuery::dtObstacleAvoidanceQuery()
    : m_params(dtDefaultObstacleAvoidanceParams()), m_pos(0, 0, 0), m_radius(0), m_height(0), m_ncircles(0),
      m_nwalls(0), m_nshapes(0), m_horizon(0), m_invHorizon(0), m_invVmax(0)
{
}

void dtObstacleAvoidanceQuery::reset(const Vector3f& pos, float radius, float height)
{
    // Only the counts go back; old entries stay in the arrays unread until they are overwritten.
    m_ncircles = m_nwalls = m_nshapes = 0;
    m_pos = pos;
    m_radius = radius;
    m_height = height;
}

void dtObstacleAvoidanceQuery::addCircle(const Vector3f& pos, float radius, float weight, const Vector3f& vel)
{
    if (m_ncircles >= kMaxEntries)
        return;
    Circle& c = m_circles[m_ncircles++];
    c.px = pos.x;
    c.pz = pos.z;
    c.vx = vel.x;
    c.vz = vel.z;
    // The radii are summed here so that processSample can treat the agent as a point.
    c.rad = m_radius + radius;
    c.weight = weight;
}

void dtObstacleAvoidanceQuery::addSegment(const Vector3f& p, const Vector3f& q)
{
    if (m_nwalls >= kMaxEntries)
        return;
    // 0.0025 is 0.05 squared. A wall this near is kept whichever side the agent is on, and
    // processSample then checks only the candidate's direction against it.
    const bool touch = DistSqrPointSegment(m_pos.x, m_pos.z, p.x, p.z, q.x, q.z) < 0.0025f;
    // For p (0, 0) and q (0, 1), an agent at x = 1 gives 1 and the wall is kept; at x = -1 it
    // gives -1 and the wall is dropped.
    if (!touch && (m_pos.x - p.x) * (q.z - p.z) - (q.x - p.x) * (m_pos.z - p.z) < 0.0f)
        return; // the agent is behind the wall
    Wall& w = m_walls[m_nwalls++];
    w.px = p.x;
    w.pz = p.z;
    w.qx = q.x;
    w.qz = q.z;
    w.factor = 0.5f;
    w.touch = touch;
}

void dtObstacleAvoidanceQuery::addShape(float px, float pz, float qx, float qz, float rad, float weight,
                                        const Vector3f& vel)
{
    if (m_nshapes >= kMaxEntries)
        return;
    Shape& s = m_shapes[m_nshapes++];
    // Also zeroes the midpoint, direction and half length, which prepare fills in before sampling.
    s = Shape{};
    s.px = px;
    s.pz = pz;
    s.qx = qx;
    s.qz = qz;
    s.vx = vel.x;
    s.vz = vel.z;
    s.rad = rad;
    s.weight = weight;
}

void dtObstacleAvoidanceQuery::addCapsule(const Vector3f& position, const Vector3f& extents,
                                          const Vector3f& axisY, const Vector3f& velocity)
{
    Vector2f pts[4];
    float r = 0.0f;
    // The band is the agent's own height range, so a capsule that lies clear above or below it
    // adds nothing.
    const int k = SliceCapsuleInHeightBand(pts, r, position, extents, axisY, m_pos.y, m_pos.y + m_height);
    if (k == 0)
        return;
    const float rad = m_radius + r;
    for (int i = 0; i < k; ++i)
        if (m_ncircles < kMaxEntries)
        {
            Circle& c = m_circles[m_ncircles++];
            c.px = pts[i].x;
            c.pz = pts[i].y;
            c.vx = velocity.x;
            c.vz = velocity.z;
            c.rad = rad;
            c.weight = 1.0f;
        }
    // The circles round off the two ends, and the shape covers the straight part between them. A
    // single slice point has no such part.
    if (k == 2)
        addShape(pts[0].x, pts[0].y, pts[1].x, pts[1].y, rad, 1.0f, velocity);
}

void dtObstacleAvoidanceQuery::addBox(const Vector3f& position, const Vector3f& extents,
                                      const Vector3f& axisX, const Vector3f& axisY, const Vector3f& axisZ,
                                      const Vector3f& velocity)
{
    Vector3f corners[8];
    dtCalcBoxCorners(corners, position, extents, axisX, axisY, axisZ);
    float segs[4 * kMaxBoxSlicePoints];
    Vector2f hull[kMaxBoxSlicePoints];
    const int n = BuildBoxSliceSegments(segs, hull, corners, m_pos.y, m_pos.y + m_height, m_radius);
    if (n == 0)
        return;
    // Edge k runs from hull[k - 1] to hull[k]; its pushed-out copy is segment k - 1.
    bool active[kMaxBoxSlicePoints];
    for (int k = 0; k < n; ++k)
    {
        const Vector2f& a = hull[(k + n - 1) % n];
        const Vector2f& b = hull[k];
        const float side = (b.y - a.y) * (m_pos.x - a.x) - (m_pos.z - a.y) * (b.x - a.x);
        const float* s = &segs[4 * ((k + n - 1) % n)];
        // side is zero or negative when the agent is on or outside the edge. Edges facing away are
        // left out unless the agent is within 0.05 of their pushed-out copy.
        active[k] = side <= 0.0f || DistSqrPointSegment(m_pos.x, m_pos.z, s[0], s[1], s[2], s[3]) < 0.0025f;
    }
    for (int k = 0; k < n; ++k)
    {
        const Vector2f& a = hull[(k + n - 1) % n];
        const Vector2f& b = hull[k];
        if (active[k])
            addShape(a.x, a.y, b.x, b.y, m_radius, 1.0f, velocity);
        // Vertex k ends edge k and starts edge k + 1, so its rounding circle is needed if either
        // is active, and is added just once.
        if ((active[k] || active[(k + 1) % n]) && m_ncircles < kMaxEntries)
        {
            Circle& c = m_circles[m_ncircles++];
            c.px = b.x;
            c.pz = b.y;
            c.vx = velocity.x;
            c.vz = velocity.z;
            c.rad = m_radius;
            c.weight = 1.0f;
        }
    }
}

// Both horizon and vmax become divisors here; sampleVelocityAdaptive returns before this call when
// either is below 1e-5.
void dtObstacleAvoidanceQuery::prepare(float horizon, float vmax, const dtObstacleAvoidanceParams& params)
{
    for (int i = 0; i < m_nshapes; ++i)
    {
        Shape& s = m_shapes[i];
        s.midx = (s.px + s.qx) * 0.5f;
        s.midz = (s.pz + s.qz) * 0.5f;
        float dx = s.qx - s.px, dz = s.qz - s.pz;
        const float len = Length2(dx, dz);
        // Points this close give no usable direction. The half length of 0 makes processSample
        // treat the shape as a circle.
        if (len < 1e-6f)
        {
            s.dirx = s.dirz = 0.0f;
            s.halfLen = 0.0f;
        }
        else
        {
            s.dirx = dx / len;
            s.dirz = dz / len;
            s.halfLen = len * 0.5f;
        }
    }
    m_params = params;
    m_horizon = horizon;
    m_invHorizon = 1.0f / horizon;
    m_invVmax = 1.0f / vmax;
}

// Finds the earliest predicted hit over circles, shapes and walls, capped at the horizon, and
// turns it into a penalty where lower is better. It changes no member, so candidates can be scored
// in any order.
float dtObstacleAvoidanceQuery::processSample(float vcx, float vcz, float velX, float velZ, float dvelX,
                                              float dvelZ, float* tminOut) const
{
    const float ax = m_pos.x, az = m_pos.z;
    float tmin = m_horizon;

    // Time of the first hit of the moving circle, or no hit.
    auto circleHit = [&](float cx, float cz, float rad, float vabx, float vabz, float& t) -> bool
    {
        const float a = vabx * vabx + vabz * vabz;
        // A relative speed below 0.01 counts as no hit, which also keeps a usable as a divisor.
        if (a < 1e-4f)
            return false;
        const float dx = cx - ax, dz = cz - az;
        const float b = dx * vabx + dz * vabz;
        const float c = dx * dx + dz * dz - rad * rad;
        // The hit times solve a*t*t - 2*b*t + c = 0, so the usual factors of 2 and 4 cancel. A
        // negative value means the path passes the circle by.
        const float disc = b * b - a * c;
        if (disc < 0.0f)
            return false;
        const float sq = std::sqrt(disc);
        float t0 = (b - sq) / a;
        const float t1 = (b + sq) / a;
        // Entry in the past and exit ahead mean the agent already overlaps. The result is then a
        // score and not a time: entry -3 and exit 1 give 6, entry -1 and exit 3 give 0.67, so the
        // shorter way out looks better.
        if (t0 < 0.0f && t1 > 0.0f)
            t0 = -t0 * 2.0f / t1;
        // Still negative when the circle lies wholly behind; the callers discard that.
        t = t0;
        return true;
    };

    for (int i = 0; i < m_ncircles; ++i)
    {
        const Circle& c = m_circles[i];
        // The candidate is measured against a blend of both velocities. With weight 0.5, the agent
        // at 1 and the neighbour at -1 along x, the blend is 0, so a candidate of 1 closes at 1;
        // with weight 1 it would close at 2.
        const float vabx = vcx - (c.weight * c.vx + (1.0f - c.weight) * velX);
        const float vabz = vcz - (c.weight * c.vz + (1.0f - c.weight) * velZ);
        float t = 0.0f;
        if (circleHit(c.px, c.pz, c.rad, vabx, vabz, t) && t >= 0.0f && t < tmin)
            tmin = t;
    }

    for (int i = 0; i < m_nshapes; ++i)
    {
        const Shape& s = m_shapes[i];
        const float vabx = vcx - (s.weight * s.vx + (1.0f - s.weight) * velX);
        const float vabz = vcz - (s.weight * s.vz + (1.0f - s.weight) * velZ);
        float t0 = 0.0f;
        if (s.halfLen < 1e-6f)
        {
            if (circleHit(s.midx, s.midz, s.rad, vabx, vabz, t0) && t0 >= 0.0f && t0 < tmin)
                tmin = t0;
            continue;
        }
        float tlo = -FLT_MAX, thi = FLT_MAX;
        bool candidate = false;
        // From here the agent is handled in the segment's own frame: u and sv are its position and
        // relative speed along the segment, v and w the same across it. tlo keeps the latest entry
        // and thi the earliest exit.
        const float relx = ax - s.midx, relz = az - s.midz;
        const float u = relx * s.dirx + relz * s.dirz;
        const float sv = vabx * s.dirx + vabz * s.dirz;
        // Keeps a quotient that overflows within the finite range.
        auto clampT = [](float t) { return t > FLT_MAX ? FLT_MAX : (t < -FLT_MAX ? -FLT_MAX : t); };
        if (std::fabs(sv) > 1e-6f)
        {
            float a = clampT((s.halfLen - u) / sv), b = clampT((-s.halfLen - u) / sv);
            if (a > b)
                std::swap(a, b);
            tlo = a;
            thi = b;
            candidate = true;
        }
        const float nx = -s.dirz, nz = s.dirx;
        const float v = relx * nx + relz * nz;
        const float w = vabx * nx + vabz * nz;
        if (std::fabs(w) > 1e-6f)
        {
            float a = clampT((s.rad - v) / w), b = clampT((-s.rad - v) / w);
            if (a > b)
                std::swap(a, b);
            if (a > tlo)
                tlo = a;
            if (b < thi)
                thi = b;
            candidate = true;
        }
        // An entry later than the exit means the two intervals never overlap, so there is no hit.
        if (!candidate || tlo > thi)
            continue;
        t0 = tlo;
        const float t1 = thi;
        if (t0 < 0.0f && t1 > 0.0f)
            t0 = -t0 * 2.0f / t1;
        // Contacts near the middle of the segment count as sooner.
        const float hx = ax + vabx * t0, hz = az + vabz * t0;
        const float dx = s.qx - s.px, dz = s.qz - s.pz;
        const float len = dx * dx + dz * dz;
        const float sp = len > 0.0f ? Clamp01(((hx - s.px) * dx + (hz - s.pz) * dz) / len) : 0.0f;
        // The factor below is 1 at either end and 0.5 in the middle; a quarter of the way along, k
        // is 0.5 and the factor 0.625.
        const float k = 1.0f - 2.0f * sp;
        t0 = t0 * (0.5f + 0.5f * k * k);
        if (t0 >= 0.0f && t0 < tmin)
            tmin = t0;
    }

    for (int i = 0; i < m_nwalls; ++i)
    {
        const Wall& w = m_walls[i];
        const float sx = w.qx - w.px, sz = w.qz - w.pz;
        if (w.touch)
        {
            // For a wall being touched only the direction counts: heading out through it, sliding
            // along it or standing still gives time 0, and heading inwards ignores it. Nothing can
            // be lower than 0, hence the break.
            if (vcx * sz - vcz * sx <= 0.0f)
            {
                tmin = 0.0f;
                break;
            }
            continue;
        }
        // Ray from the agent along the candidate against the segment.
        float htmin = FLT_MAX;
        const float d = vcz * sx - vcx * sz;
        // d is near zero when the candidate is parallel to the wall or has almost no speed; no
        // crossing is computed then.
        if (std::fabs(d) >= 1e-6f)
        {
            const float wx = ax - w.px, wz = az - w.pz;
            const float t = (sz * wx - sx * wz) / d;
            // sp is the place of the crossing on the wall, 0 at p and 1 at q.
            const float sp = (vcz * wx - vcx * wz) / d;
            if (t >= 0.0f && sp >= 0.0f && sp <= 1.0f)
                htmin = t;
        }
        // The factor of 0.5 doubles the time, so a hit at 1 counts as 2 and walls weigh less than
        // circles at equal distance in time. A miss stays at FLT_MAX, overflows to infinity and
        // cannot lower tmin.
        const float time = htmin / w.factor;
        if (time <= tmin)
            tmin = time;
    }

    if (tminOut != nullptr)
        *tminOut = tmin;
    const float dDes = Length2(vcx - dvelX, vcz - dvelZ);
    const float dCur = Length2(vcx - velX, vcz - velZ);
    // Velocity terms are relative to vmax and the time to the horizon. With weightToi 2, a free
    // path costs 2 / 1.1, about 1.82, and immediate contact 2 / 0.1 = 20; the added 0.1 keeps the
    // division finite.
    return m_params.weightDesVel * dDes * m_invVmax + m_params.weightCurVel * dCur * m_invVmax +
           m_params.weightToi / (tmin * m_invHorizon + 0.1f);
}

// The two unnamed arguments are ignored, since radius and height come from reset. Each round
// scores one pattern of candidates and hands its best to the next round as the new centre.
int dtObstacleAvoidanceQuery::sampleVelocityAdaptive(const Vector3f& vel, const Vector3f& dvel, float, float,
                                                     float vmax, Vector3f& nvel, float horizon,
                                                     const dtObstacleAvoidanceParams& params)
{
    // Shapes need no check of their own: addCapsule and addBox never leave a shape without at
    // least one circle in the list.
    if (horizon < 1e-5f || (m_ncircles == 0 && m_nwalls == 0))
    {
        nvel = dvel;
        return 0;
    }
    nvel = Vector3f(0.0f, 0.0f, 0.0f);
    if (vmax < 1e-5f)
        return 0;
    prepare(horizon, vmax, params);

    // The clamps keep the pattern between 2 and 22 points, within pat.
    const int divs = params.adaptiveDivs < 1 ? 1 : (params.adaptiveDivs > 7 ? 7 : params.adaptiveDivs);
    const int rings = params.adaptiveRings < 1 ? 1 : (params.adaptiveRings > 3 ? 3 : params.adaptiveRings);
    const int depth = params.adaptiveDepth;

    float pat[kMaxPatternPoints * 2];
    int npat = 0;
    pat[npat * 2] = 0.0f;
    pat[npat * 2 + 1] = 0.0f;
    ++npat;
    const float da = 6.2831855f / static_cast<float>(divs);
    // The first spoke points along the desired velocity.
    const float dang = std::atan2(dvel.z, dvel.x);
    for (int j = 0; j < rings; ++j)
    {
        const float r = static_cast<float>(rings - j) / static_cast<float>(rings);
        // Every second ring is turned by half a step, so its points fall between the spokes of its
        // neighbours.
        float a = dang + ((j & 1) ? 0.5f * da : 0.0f);
        for (int i = 0; i < divs; ++i)
        {
            pat[npat * 2] = std::cos(a) * r;
            pat[npat * 2 + 1] = std::sin(a) * r;
            ++npat;
            a += da;
        }
    }

    // With velBias 0.7 the search covers a radius of 0.3 vmax around 0.7 of the desired velocity.
    // The 0.04 terms shift that centre sideways, to (0.7, -0.04) for a desired (1, 0), so the
    // pattern is not mirrored about the desired direction.
    float cr = vmax * (1.0f - params.velBias);
    float resx = params.velBias * dvel.x + 0.04f * dvel.z;
    float resz = params.velBias * dvel.z - 0.04f * dvel.x;
    // The margin of 0.001 stops rounding from rejecting candidates at full speed.
    const float limit = (vmax + 0.001f) * (vmax + 0.001f);
    int ns = 0;
    for (int k = 0; k < depth; ++k)
    {
        float best = FLT_MAX;
        float bx = 0.0f, bz = 0.0f;
        for (int i = 0; i < npat; ++i)
        {
            float vx, vz;
            // The very first candidate is the desired velocity itself, exempt from the speed
            // limit.
            if (k == 0 && i == 0)
            {
                vx = dvel.x;
                vz = dvel.z;
            }
            else
            {
                vx = resx + pat[i * 2] * cr;
                vz = resz + pat[i * 2 + 1] * cr;
                if (vx * vx + vz * vz > limit)
                    continue;
            }
            const float penalty = processSample(vx, vz, vel.x, vel.z, dvel.x, dvel.z);
            ++ns;
            // Strict, so a tie goes to the earlier candidate; in the first round that favours the
            // desired velocity.
            if (penalty < best)
            {
                best = penalty;
                bx = vx;
                bz = vz;
            }
        }
        resx = bx;
        resz = bz;
        // With the defaults the radius runs through 0.3, 0.15 and 0.075 of vmax, for at most 3 *
        // 22 = 66 evaluations.
        cr *= 0.5f;
    }
    nvel = Vector3f(resx, 0.0f, resz);
    return ns;
}
