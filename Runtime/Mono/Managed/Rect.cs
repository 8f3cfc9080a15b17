using System;
using System.Globalization;

// The managed members of Rect: an origin (x, y) and a size, y growing downwards in screen
// space as in GUI coordinates. Computed here without a call into the engine.
namespace ZelvaEngine
{
    public partial struct Rect : IEquatable<Rect>
    {
        public Rect(float x, float y, float width, float height) { this.x = x; this.y = y; this.width = width; this.height = height; }
        public Rect(Vector2 position, Vector2 size) { x = position.x; y = position.y; width = size.x; height = size.y; }
        public Rect(Rect source) { x = source.x; y = source.y; width = source.width; height = source.height; }

        public static Rect zero { get { return new Rect(0f, 0f, 0f, 0f); } }

        public static Rect MinMaxRect(float xmin, float ymin, float xmax, float ymax) { return new Rect(xmin, ymin, xmax - xmin, ymax - ymin); }
        public void Set(float x, float y, float width, float height) { this.x = x; this.y = y; this.width = width; this.height = height; }

        public Vector2 position { get { return new Vector2(x, y); } set { x = value.x; y = value.y; } }
        public Vector2 size { get { return new Vector2(width, height); } set { width = value.x; height = value.y; } }
        public Vector2 center
        {
            get { return new Vector2(x + width / 2f, y + height / 2f); }
            set { x = value.x - width / 2f; y = value.y - height / 2f; }
        }
        public Vector2 min { get { return new Vector2(xMin, yMin); } set { xMin = value.x; yMin = value.y; } }
        public Vector2 max { get { return new Vector2(xMax, yMax); } set { xMax = value.x; yMax = value.y; } }

        // Setting an edge keeps the opposite edge where it is.
        public float xMin { get { return x; } set { float oldMax = xMax; x = value; width = oldMax - x; } }
        public float yMin { get { return y; } set { float oldMax = yMax; y = value; height = oldMax - y; } }
        public float xMax { get { return width + x; } set { width = value - x; } }
        public float yMax { get { return height + y; } set { height = value - y; } }

        // Inside when on or after the minimum edges and before the maximum ones.
        public bool Contains(Vector2 point) { return point.x >= xMin && point.x < xMax && point.y >= yMin && point.y < yMax; }
        public bool Contains(Vector3 point) { return Contains(new Vector2(point.x, point.y)); }
        // With allowInverse, a rectangle of negative width or height counts as its flipped self.
        public bool Contains(Vector3 point, bool allowInverse)
        {
            if (!allowInverse)
                return Contains(point);
            return OrderMinMax(this).Contains(point);
        }

        public bool Overlaps(Rect other) { return other.xMax > xMin && other.xMin < xMax && other.yMax > yMin && other.yMin < yMax; }
        public bool Overlaps(Rect other, bool allowInverse)
        {
            if (!allowInverse)
                return Overlaps(other);
            return OrderMinMax(this).Overlaps(OrderMinMax(other));
        }

        static Rect OrderMinMax(Rect rect)
        {
            if (rect.xMin > rect.xMax)
            {
                float swap = rect.xMin;
                rect.xMin = rect.xMax;
                rect.xMax = swap;
            }
            if (rect.yMin > rect.yMax)
            {
                float swap = rect.yMin;
                rect.yMin = rect.yMax;
                rect.yMax = swap;
            }
            return rect;
        }

        // The point at the normalised coordinates (each clamped to 0..1), and back.
        public static Vector2 NormalizedToPoint(Rect rectangle, Vector2 normalizedRectCoordinates)
        {
            return new Vector2(Mathf.Lerp(rectangle.x, rectangle.xMax, normalizedRectCoordinates.x),
                               Mathf.Lerp(rectangle.y, rectangle.yMax, normalizedRectCoordinates.y));
        }
        public static Vector2 PointToNormalized(Rect rectangle, Vector2 point)
        {
            return new Vector2(Mathf.InverseLerp(rectangle.x, rectangle.xMax, point.x),
                               Mathf.InverseLerp(rectangle.y, rectangle.yMax, point.y));
        }

        // Exact.
        public static bool operator ==(Rect lhs, Rect rhs) { return lhs.x == rhs.x && lhs.y == rhs.y && lhs.width == rhs.width && lhs.height == rhs.height; }
        public static bool operator !=(Rect lhs, Rect rhs) { return !(lhs == rhs); }

        public bool Equals(Rect other) { return x.Equals(other.x) && y.Equals(other.y) && width.Equals(other.width) && height.Equals(other.height); }
        public override bool Equals(object other) { return other is Rect && Equals((Rect)other); }
        public override int GetHashCode() { return x.GetHashCode() ^ (width.GetHashCode() << 2) ^ (y.GetHashCode() >> 2) ^ (height.GetHashCode() >> 1); }

        // "(x:0.00, y:0.00, width:1.00, height:1.00)".
        public override string ToString() { return ToString("F2"); }
        public string ToString(string format)
        {
            return "(x:" + x.ToString(format, CultureInfo.InvariantCulture) + ", y:" +
                   y.ToString(format, CultureInfo.InvariantCulture) + ", width:" +
                   width.ToString(format, CultureInfo.InvariantCulture) + ", height:" +
                   height.ToString(format, CultureInfo.InvariantCulture) + ")";
        }
    }
}
