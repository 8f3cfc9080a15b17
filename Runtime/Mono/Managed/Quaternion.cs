using System;
using System.Globalization;
using System.Runtime.CompilerServices;

// The managed members of Quaternion: products, comparison and the helpers built on the bound
// conversions of MathBindings.cs (Euler, LookRotation, FromToRotation, SlerpUnclamped).
namespace ZelvaEngine
{
    public partial struct Quaternion : IEquatable<Quaternion>
    {
        // Two rotations whose dot product exceeds 1 - kEpsilon are the same rotation.
        public const float kEpsilon = 1E-06f;

        public float this[int index]
        {
            get
            {
                switch (index)
                {
                    case 0: return x;
                    case 1: return y;
                    case 2: return z;
                    case 3: return w;
                    default: throw new IndexOutOfRangeException("Invalid Quaternion index!");
                }
            }
            set
            {
                switch (index)
                {
                    case 0: x = value; break;
                    case 1: y = value; break;
                    case 2: z = value; break;
                    case 3: w = value; break;
                    default: throw new IndexOutOfRangeException("Invalid Quaternion index!");
                }
            }
        }

        public void Set(float newX, float newY, float newZ, float newW) { x = newX; y = newY; z = newZ; w = newW; }

        // Degrees about z, then x, then y, as the Vector3 form.
        public static Quaternion Euler(float x, float y, float z) { return Euler(new Vector3(x, y, z)); }

        // The rotation of rhs followed by that of lhs.
        [MethodImpl(MethodImplOptions.AggressiveInlining)] public static Quaternion operator *(Quaternion lhs, Quaternion rhs)
        {
            return new Quaternion(lhs.w * rhs.x + lhs.x * rhs.w + lhs.y * rhs.z - lhs.z * rhs.y,
                                  lhs.w * rhs.y + lhs.y * rhs.w + lhs.z * rhs.x - lhs.x * rhs.z,
                                  lhs.w * rhs.z + lhs.z * rhs.w + lhs.x * rhs.y - lhs.y * rhs.x,
                                  lhs.w * rhs.w - lhs.x * rhs.x - lhs.y * rhs.y - lhs.z * rhs.z);
        }

        // The point rotated (the rotation is taken as unit length).
        [MethodImpl(MethodImplOptions.AggressiveInlining)] public static Vector3 operator *(Quaternion rotation, Vector3 point)
        {
            float x2 = rotation.x * 2f, y2 = rotation.y * 2f, z2 = rotation.z * 2f;
            float xx = rotation.x * x2, yy = rotation.y * y2, zz = rotation.z * z2;
            float xy = rotation.x * y2, xz = rotation.x * z2, yz = rotation.y * z2;
            float wx = rotation.w * x2, wy = rotation.w * y2, wz = rotation.w * z2;
            return new Vector3((1f - (yy + zz)) * point.x + (xy - wz) * point.y + (xz + wy) * point.z,
                               (xy + wz) * point.x + (1f - (xx + zz)) * point.y + (yz - wx) * point.z,
                               (xz - wy) * point.x + (yz + wx) * point.y + (1f - (xx + yy)) * point.z);
        }

        [MethodImpl(MethodImplOptions.AggressiveInlining)] public static float Dot(Quaternion a, Quaternion b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; }

        static bool IsEqualUsingDot(float dot) { return dot > 1f - kEpsilon; }

        // Approximate: equal when the dot product exceeds 1 - kEpsilon, so q and -q (the same
        // rotation) compare unequal, while Angle between them is 0.
        public static bool operator ==(Quaternion lhs, Quaternion rhs) { return IsEqualUsingDot(Dot(lhs, rhs)); }
        public static bool operator !=(Quaternion lhs, Quaternion rhs) { return !(lhs == rhs); }

        // The angle in degrees between the two rotations.
        public static float Angle(Quaternion a, Quaternion b)
        {
            float dot = Dot(a, b);
            return IsEqualUsingDot(dot) ? 0f : (float)Math.Acos(Math.Min(Math.Abs(dot), 1f)) * 2f * Mathf.Rad2Deg;
        }

        // Scaled to unit length; identity for a rotation too short (or not finite) to scale.
        public static Quaternion Normalize(Quaternion q)
        {
            double length = Math.Sqrt((double)q.x * q.x + (double)q.y * q.y + (double)q.z * q.z + (double)q.w * q.w);
            if (!(length > Mathf.Epsilon) || double.IsInfinity(length))
                return identity;
            return new Quaternion((float)(q.x / length), (float)(q.y / length), (float)(q.z / length), (float)(q.w / length));
        }
        public void Normalize() { this = Normalize(this); }
        public Quaternion normalized { get { return Normalize(this); } }

        // Turns from towards to by at most maxDegreesDelta (a negative value turns away).
        public static Quaternion RotateTowards(Quaternion from, Quaternion to, float maxDegreesDelta)
        {
            float angle = Angle(from, to);
            if (angle == 0f)
                return to;
            return SlerpUnclamped(from, to, Math.Min(1f, maxDegreesDelta / angle));
        }

        public void SetFromToRotation(Vector3 fromDirection, Vector3 toDirection) { this = FromToRotation(fromDirection, toDirection); }
        public void SetLookRotation(Vector3 view) { this = LookRotation(view); }
        public void SetLookRotation(Vector3 view, Vector3 up) { this = LookRotation(view, up); }

        public bool Equals(Quaternion other) { return x.Equals(other.x) && y.Equals(other.y) && z.Equals(other.z) && w.Equals(other.w); }
        public override bool Equals(object other) { return other is Quaternion && Equals((Quaternion)other); }
        public override int GetHashCode() { return x.GetHashCode() ^ (y.GetHashCode() << 2) ^ (z.GetHashCode() >> 2) ^ (w.GetHashCode() >> 1); }

        public override string ToString() { return ToString("F1"); }
        public string ToString(string format)
        {
            return "(" + x.ToString(format, CultureInfo.InvariantCulture) + ", " +
                   y.ToString(format, CultureInfo.InvariantCulture) + ", " +
                   z.ToString(format, CultureInfo.InvariantCulture) + ", " +
                   w.ToString(format, CultureInfo.InvariantCulture) + ")";
        }
    }
}
