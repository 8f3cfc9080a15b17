using System;
using System.Globalization;

// Integer vectors: grid cells, tile coordinates and texture sizes, computed here without a call
// into the engine.
namespace ZelvaEngine
{
    public struct Vector2Int : IEquatable<Vector2Int>
    {
        public int x;
        public int y;

        public Vector2Int(int x, int y) { this.x = x; this.y = y; }

        public int this[int index]
        {
            get
            {
                switch (index)
                {
                    case 0: return x;
                    case 1: return y;
                    default: throw new IndexOutOfRangeException("Invalid Vector2Int index addressed: " + index + "!");
                }
            }
            set
            {
                switch (index)
                {
                    case 0: x = value; break;
                    case 1: y = value; break;
                    default: throw new IndexOutOfRangeException("Invalid Vector2Int index addressed: " + index + "!");
                }
            }
        }

        public void Set(int x, int y) { this.x = x; this.y = y; }
        public float magnitude { get { return Mathf.Sqrt(x * x + y * y); } }
        public int sqrMagnitude { get { return x * x + y * y; } }

        public static Vector2Int zero { get { return new Vector2Int(0, 0); } }
        public static Vector2Int one { get { return new Vector2Int(1, 1); } }
        public static Vector2Int up { get { return new Vector2Int(0, 1); } }
        public static Vector2Int down { get { return new Vector2Int(0, -1); } }
        public static Vector2Int left { get { return new Vector2Int(-1, 0); } }
        public static Vector2Int right { get { return new Vector2Int(1, 0); } }

        public static float Distance(Vector2Int a, Vector2Int b) { return (a - b).magnitude; }
        public static Vector2Int Min(Vector2Int a, Vector2Int b) { return new Vector2Int(Math.Min(a.x, b.x), Math.Min(a.y, b.y)); }
        public static Vector2Int Max(Vector2Int a, Vector2Int b) { return new Vector2Int(Math.Max(a.x, b.x), Math.Max(a.y, b.y)); }
        public static Vector2Int Scale(Vector2Int a, Vector2Int b) { return new Vector2Int(a.x * b.x, a.y * b.y); }
        public void Scale(Vector2Int scale) { x *= scale.x; y *= scale.y; }
        public void Clamp(Vector2Int min, Vector2Int max)
        {
            x = Math.Min(max.x, Math.Max(min.x, x));
            y = Math.Min(max.y, Math.Max(min.y, y));
        }
        public static Vector2Int FloorToInt(Vector2 v) { return new Vector2Int(Mathf.FloorToInt(v.x), Mathf.FloorToInt(v.y)); }
        public static Vector2Int CeilToInt(Vector2 v) { return new Vector2Int(Mathf.CeilToInt(v.x), Mathf.CeilToInt(v.y)); }
        public static Vector2Int RoundToInt(Vector2 v) { return new Vector2Int(Mathf.RoundToInt(v.x), Mathf.RoundToInt(v.y)); }

        public static implicit operator Vector2(Vector2Int v) { return new Vector2(v.x, v.y); }
        public static explicit operator Vector3Int(Vector2Int v) { return new Vector3Int(v.x, v.y, 0); }
        public static Vector2Int operator +(Vector2Int a, Vector2Int b) { return new Vector2Int(a.x + b.x, a.y + b.y); }
        public static Vector2Int operator -(Vector2Int a, Vector2Int b) { return new Vector2Int(a.x - b.x, a.y - b.y); }
        public static Vector2Int operator -(Vector2Int v) { return new Vector2Int(-v.x, -v.y); }
        public static Vector2Int operator *(Vector2Int a, Vector2Int b) { return new Vector2Int(a.x * b.x, a.y * b.y); }
        public static Vector2Int operator *(Vector2Int a, int d) { return new Vector2Int(a.x * d, a.y * d); }
        public static Vector2Int operator *(int d, Vector2Int a) { return new Vector2Int(a.x * d, a.y * d); }
        public static Vector2Int operator /(Vector2Int a, int d) { return new Vector2Int(a.x / d, a.y / d); }
        public static bool operator ==(Vector2Int a, Vector2Int b) { return a.x == b.x && a.y == b.y; }
        public static bool operator !=(Vector2Int a, Vector2Int b) { return !(a == b); }

        public override bool Equals(object other) { return other is Vector2Int && Equals((Vector2Int)other); }
        public bool Equals(Vector2Int other) { return x == other.x && y == other.y; }
        public override int GetHashCode() { return x.GetHashCode() ^ (y.GetHashCode() << 2); }
        public override string ToString() { return string.Format(CultureInfo.InvariantCulture, "({0}, {1})", x, y); }
        public string ToString(string format)
        {
            return string.Format(CultureInfo.InvariantCulture, "({0}, {1})", x.ToString(format, CultureInfo.InvariantCulture), y.ToString(format, CultureInfo.InvariantCulture));
        }
    }

    public struct Vector3Int : IEquatable<Vector3Int>
    {
        public int x;
        public int y;
        public int z;

        public Vector3Int(int x, int y, int z) { this.x = x; this.y = y; this.z = z; }

        public int this[int index]
        {
            get
            {
                switch (index)
                {
                    case 0: return x;
                    case 1: return y;
                    case 2: return z;
                    default: throw new IndexOutOfRangeException("Invalid Vector3Int index addressed: " + index + "!");
                }
            }
            set
            {
                switch (index)
                {
                    case 0: x = value; break;
                    case 1: y = value; break;
                    case 2: z = value; break;
                    default: throw new IndexOutOfRangeException("Invalid Vector3Int index addressed: " + index + "!");
                }
            }
        }

        public void Set(int x, int y, int z) { this.x = x; this.y = y; this.z = z; }
        public float magnitude { get { return Mathf.Sqrt(x * x + y * y + z * z); } }
        public int sqrMagnitude { get { return x * x + y * y + z * z; } }

        public static Vector3Int zero { get { return new Vector3Int(0, 0, 0); } }
        public static Vector3Int one { get { return new Vector3Int(1, 1, 1); } }
        public static Vector3Int up { get { return new Vector3Int(0, 1, 0); } }
        public static Vector3Int down { get { return new Vector3Int(0, -1, 0); } }
        public static Vector3Int left { get { return new Vector3Int(-1, 0, 0); } }
        public static Vector3Int right { get { return new Vector3Int(1, 0, 0); } }
        public static Vector3Int forward { get { return new Vector3Int(0, 0, 1); } }
        public static Vector3Int back { get { return new Vector3Int(0, 0, -1); } }

        public static float Distance(Vector3Int a, Vector3Int b) { return (a - b).magnitude; }
        public static Vector3Int Min(Vector3Int a, Vector3Int b) { return new Vector3Int(Math.Min(a.x, b.x), Math.Min(a.y, b.y), Math.Min(a.z, b.z)); }
        public static Vector3Int Max(Vector3Int a, Vector3Int b) { return new Vector3Int(Math.Max(a.x, b.x), Math.Max(a.y, b.y), Math.Max(a.z, b.z)); }
        public static Vector3Int Scale(Vector3Int a, Vector3Int b) { return new Vector3Int(a.x * b.x, a.y * b.y, a.z * b.z); }
        public void Scale(Vector3Int scale) { x *= scale.x; y *= scale.y; z *= scale.z; }
        public void Clamp(Vector3Int min, Vector3Int max)
        {
            x = Math.Min(max.x, Math.Max(min.x, x));
            y = Math.Min(max.y, Math.Max(min.y, y));
            z = Math.Min(max.z, Math.Max(min.z, z));
        }
        public static Vector3Int FloorToInt(Vector3 v) { return new Vector3Int(Mathf.FloorToInt(v.x), Mathf.FloorToInt(v.y), Mathf.FloorToInt(v.z)); }
        public static Vector3Int CeilToInt(Vector3 v) { return new Vector3Int(Mathf.CeilToInt(v.x), Mathf.CeilToInt(v.y), Mathf.CeilToInt(v.z)); }
        public static Vector3Int RoundToInt(Vector3 v) { return new Vector3Int(Mathf.RoundToInt(v.x), Mathf.RoundToInt(v.y), Mathf.RoundToInt(v.z)); }

        public static implicit operator Vector3(Vector3Int v) { return new Vector3(v.x, v.y, v.z); }
        public static explicit operator Vector2Int(Vector3Int v) { return new Vector2Int(v.x, v.y); }
        public static Vector3Int operator +(Vector3Int a, Vector3Int b) { return new Vector3Int(a.x + b.x, a.y + b.y, a.z + b.z); }
        public static Vector3Int operator -(Vector3Int a, Vector3Int b) { return new Vector3Int(a.x - b.x, a.y - b.y, a.z - b.z); }
        public static Vector3Int operator -(Vector3Int v) { return new Vector3Int(-v.x, -v.y, -v.z); }
        public static Vector3Int operator *(Vector3Int a, Vector3Int b) { return new Vector3Int(a.x * b.x, a.y * b.y, a.z * b.z); }
        public static Vector3Int operator *(Vector3Int a, int d) { return new Vector3Int(a.x * d, a.y * d, a.z * d); }
        public static Vector3Int operator *(int d, Vector3Int a) { return new Vector3Int(a.x * d, a.y * d, a.z * d); }
        public static Vector3Int operator /(Vector3Int a, int d) { return new Vector3Int(a.x / d, a.y / d, a.z / d); }
        public static bool operator ==(Vector3Int a, Vector3Int b) { return a.x == b.x && a.y == b.y && a.z == b.z; }
        public static bool operator !=(Vector3Int a, Vector3Int b) { return !(a == b); }

        public override bool Equals(object other) { return other is Vector3Int && Equals((Vector3Int)other); }
        public bool Equals(Vector3Int other) { return x == other.x && y == other.y && z == other.z; }
        public override int GetHashCode() { return x.GetHashCode() ^ (y.GetHashCode() << 4) ^ (z.GetHashCode() >> 28) ^ (z.GetHashCode() << 2); }
        public override string ToString() { return string.Format(CultureInfo.InvariantCulture, "({0}, {1}, {2})", x, y, z); }
        public string ToString(string format)
        {
            return string.Format(CultureInfo.InvariantCulture, "({0}, {1}, {2})", x.ToString(format, CultureInfo.InvariantCulture),
                                 y.ToString(format, CultureInfo.InvariantCulture), z.ToString(format, CultureInfo.InvariantCulture));
        }
    }
}
