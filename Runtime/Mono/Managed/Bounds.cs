using System;

// The managed members of Bounds, an axis-aligned box kept as centre and half size (extents);
// the bound queries (Contains, SqrDistance, IntersectRay, ClosestPoint) are in MathBindings.cs.
namespace ZelvaEngine
{
    public partial struct Bounds : IEquatable<Bounds>
    {
        public Bounds(Vector3 center, Vector3 size) { this.center = center; extents = size * 0.5f; }

        public Vector3 size { get { return extents * 2f; } set { extents = value * 0.5f; } }
        public Vector3 min { get { return center - extents; } set { SetMinMax(value, max); } }
        public Vector3 max { get { return center + extents; } set { SetMinMax(min, value); } }

        public void SetMinMax(Vector3 min, Vector3 max)
        {
            extents = (max - min) * 0.5f;
            center = min + extents;
        }

        // Grows the box to hold the point, or the other box.
        public void Encapsulate(Vector3 point) { SetMinMax(Vector3.Min(min, point), Vector3.Max(max, point)); }
        public void Encapsulate(Bounds bounds)
        {
            Encapsulate(bounds.center - bounds.extents);
            Encapsulate(bounds.center + bounds.extents);
        }

        // Grows the size by amount on every axis (the extents by half of it).
        public void Expand(float amount)
        {
            amount *= 0.5f;
            extents += new Vector3(amount, amount, amount);
        }
        public void Expand(Vector3 amount) { extents += amount * 0.5f; }

        // Touching boxes intersect.
        public bool Intersects(Bounds bounds)
        {
            Vector3 aMin = min, aMax = max, bMin = bounds.min, bMax = bounds.max;
            return aMin.x <= bMax.x && aMax.x >= bMin.x && aMin.y <= bMax.y && aMax.y >= bMin.y && aMin.z <= bMax.z && aMax.z >= bMin.z;
        }

        // Approximate, through Vector3's comparison.
        public static bool operator ==(Bounds lhs, Bounds rhs) { return lhs.center == rhs.center && lhs.extents == rhs.extents; }
        public static bool operator !=(Bounds lhs, Bounds rhs) { return !(lhs == rhs); }

        public bool Equals(Bounds other) { return center.Equals(other.center) && extents.Equals(other.extents); }
        public override bool Equals(object other) { return other is Bounds && Equals((Bounds)other); }
        public override int GetHashCode() { return center.GetHashCode() ^ (extents.GetHashCode() << 2); }

        // "Center: (0.0, 0.0, 0.0), Extents: (0.5, 0.5, 0.5)".
        public override string ToString() { return "Center: " + center.ToString() + ", Extents: " + extents.ToString(); }
        public string ToString(string format) { return "Center: " + center.ToString(format) + ", Extents: " + extents.ToString(format); }
    }
}
