using System;
using System.Globalization;

// The managed members of Color (float components, 0..1) and Color32 (bytes), computed here;
// the colour-space conversions use the bound Mathf curves.
namespace ZelvaEngine
{
    public partial struct Color : IEquatable<Color>
    {
        public Color(float r, float g, float b, float a) { this.r = r; this.g = g; this.b = b; this.a = a; }
        // Opaque.
        public Color(float r, float g, float b) { this.r = r; this.g = g; this.b = b; a = 1f; }

        public float this[int index]
        {
            get
            {
                switch (index)
                {
                    case 0: return r;
                    case 1: return g;
                    case 2: return b;
                    case 3: return a;
                    default: throw new IndexOutOfRangeException("Invalid Color index!");
                }
            }
            set
            {
                switch (index)
                {
                    case 0: r = value; break;
                    case 1: g = value; break;
                    case 2: b = value; break;
                    case 3: a = value; break;
                    default: throw new IndexOutOfRangeException("Invalid Color index!");
                }
            }
        }

        public static Color red { get { return new Color(1f, 0f, 0f, 1f); } }
        public static Color green { get { return new Color(0f, 1f, 0f, 1f); } }
        public static Color blue { get { return new Color(0f, 0f, 1f, 1f); } }
        public static Color white { get { return new Color(1f, 1f, 1f, 1f); } }
        public static Color black { get { return new Color(0f, 0f, 0f, 1f); } }
        public static Color yellow { get { return new Color(1f, 0.921568632f, 0.0156862754f, 1f); } }
        public static Color cyan { get { return new Color(0f, 1f, 1f, 1f); } }
        public static Color magenta { get { return new Color(1f, 0f, 1f, 1f); } }
        public static Color gray { get { return new Color(0.5f, 0.5f, 0.5f, 1f); } }
        public static Color grey { get { return new Color(0.5f, 0.5f, 0.5f, 1f); } }
        public static Color clear { get { return new Color(0f, 0f, 0f, 0f); } }

        // Perceived brightness.
        public float grayscale { get { return 0.299f * r + 0.587f * g + 0.114f * b; } }
        public float maxColorComponent { get { return Mathf.Max(Mathf.Max(r, g), b); } }
        // The colour's components converted from gamma to linear space, or back; alpha kept.
        public Color linear
        {
            get { return new Color(Mathf.GammaToLinearSpace(r), Mathf.GammaToLinearSpace(g), Mathf.GammaToLinearSpace(b), a); }
        }
        public Color gamma
        {
            get { return new Color(Mathf.LinearToGammaSpace(r), Mathf.LinearToGammaSpace(g), Mathf.LinearToGammaSpace(b), a); }
        }

        public static Color Lerp(Color a, Color b, float t) { return LerpUnclamped(a, b, Mathf.Clamp01(t)); }
        public static Color LerpUnclamped(Color a, Color b, float t)
        {
            return new Color(a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t);
        }

        // Hue, saturation and value, each 0..1.
        public static void RGBToHSV(Color rgbColor, out float H, out float S, out float V)
        {
            float max = rgbColor.maxColorComponent;
            float min = Mathf.Min(Mathf.Min(rgbColor.r, rgbColor.g), rgbColor.b);
            float range = max - min;
            V = max;
            S = max > 0f ? range / max : 0f;
            if (range <= 0f)
            {
                H = 0f;
                return;
            }
            float hue;
            if (max == rgbColor.r)
                hue = (rgbColor.g - rgbColor.b) / range;
            else if (max == rgbColor.g)
                hue = 2f + (rgbColor.b - rgbColor.r) / range;
            else
                hue = 4f + (rgbColor.r - rgbColor.g) / range;
            H = Mathf.Repeat(hue / 6f, 1f);
        }
        public static Color HSVToRGB(float H, float S, float V)
        {
            if (S <= 0f)
                return new Color(V, V, V, 1f);
            float sector = Mathf.Repeat(H, 1f) * 6f;
            int index = Mathf.Min((int)sector, 5);
            float fraction = sector - index;
            float p = V * (1f - S), q = V * (1f - S * fraction), t = V * (1f - S * (1f - fraction));
            switch (index)
            {
                case 0: return new Color(V, t, p, 1f);
                case 1: return new Color(q, V, p, 1f);
                case 2: return new Color(p, V, t, 1f);
                case 3: return new Color(p, q, V, 1f);
                case 4: return new Color(t, p, V, 1f);
                default: return new Color(V, p, q, 1f);
            }
        }

        public static Color operator +(Color a, Color b) { return new Color(a.r + b.r, a.g + b.g, a.b + b.b, a.a + b.a); }
        public static Color operator -(Color a, Color b) { return new Color(a.r - b.r, a.g - b.g, a.b - b.b, a.a - b.a); }
        public static Color operator *(Color a, Color b) { return new Color(a.r * b.r, a.g * b.g, a.b * b.b, a.a * b.a); }
        public static Color operator *(Color a, float b) { return new Color(a.r * b, a.g * b, a.b * b, a.a * b); }
        public static Color operator *(float b, Color a) { return new Color(a.r * b, a.g * b, a.b * b, a.a * b); }
        public static Color operator /(Color a, float b) { return new Color(a.r / b, a.g / b, a.b / b, a.a / b); }

        // Approximate, as Vector4's.
        public static bool operator ==(Color lhs, Color rhs) { return (Vector4)lhs == (Vector4)rhs; }
        public static bool operator !=(Color lhs, Color rhs) { return !(lhs == rhs); }

        public static implicit operator Vector4(Color c) { return new Vector4(c.r, c.g, c.b, c.a); }
        public static implicit operator Color(Vector4 v) { return new Color(v.x, v.y, v.z, v.w); }

        public bool Equals(Color other) { return r.Equals(other.r) && g.Equals(other.g) && b.Equals(other.b) && a.Equals(other.a); }
        public override bool Equals(object other) { return other is Color && Equals((Color)other); }
        public override int GetHashCode() { return ((Vector4)this).GetHashCode(); }

        // "RGBA(1.000, 0.000, 0.000, 1.000)".
        public override string ToString() { return ToString("F3"); }
        public string ToString(string format)
        {
            return "RGBA(" + r.ToString(format, CultureInfo.InvariantCulture) + ", " +
                   g.ToString(format, CultureInfo.InvariantCulture) + ", " +
                   b.ToString(format, CultureInfo.InvariantCulture) + ", " +
                   a.ToString(format, CultureInfo.InvariantCulture) + ")";
        }
    }

    public partial struct Color32
    {
        public Color32(byte r, byte g, byte b, byte a) { this.r = r; this.g = g; this.b = b; this.a = a; }

        // Each component times 255, rounded and clamped to a byte.
        public static implicit operator Color32(Color c)
        {
            return new Color32(ToByte(c.r), ToByte(c.g), ToByte(c.b), ToByte(c.a));
        }
        public static implicit operator Color(Color32 c) { return new Color(c.r / 255f, c.g / 255f, c.b / 255f, c.a / 255f); }

        static byte ToByte(float component)
        {
            // NaN lands on 0: no comparison with it holds.
            float scaled = component * 255f;
            if (!(scaled > 0f))
                return 0;
            if (scaled >= 255f)
                return 255;
            return (byte)Math.Round(scaled);
        }

        public static Color32 Lerp(Color32 a, Color32 b, float t) { return LerpUnclamped(a, b, Mathf.Clamp01(t)); }
        public static Color32 LerpUnclamped(Color32 a, Color32 b, float t)
        {
            return new Color32((byte)(a.r + (b.r - a.r) * t), (byte)(a.g + (b.g - a.g) * t), (byte)(a.b + (b.b - a.b) * t), (byte)(a.a + (b.a - a.a) * t));
        }

        // "RGBA(255, 0, 0, 255)".
        public override string ToString() { return ToString(null); }
        public string ToString(string format)
        {
            return "RGBA(" + r.ToString(format, CultureInfo.InvariantCulture) + ", " +
                   g.ToString(format, CultureInfo.InvariantCulture) + ", " +
                   b.ToString(format, CultureInfo.InvariantCulture) + ", " +
                   a.ToString(format, CultureInfo.InvariantCulture) + ")";
        }
    }
}
