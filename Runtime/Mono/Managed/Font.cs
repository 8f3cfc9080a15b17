using System;
using System.Runtime.CompilerServices;

namespace ZelvaEngine
{
    public enum FontStyle
    {
        Normal = 0,
        Bold = 1,
        Italic = 2,
        BoldAndItalic = 3
    }

    public enum TextAnchor
    {
        UpperLeft = 0,
        UpperCenter = 1,
        UpperRight = 2,
        MiddleLeft = 3,
        MiddleCenter = 4,
        MiddleRight = 5,
        LowerLeft = 6,
        LowerCenter = 7,
        LowerRight = 8
    }

    public enum TextAlignment
    {
        Left = 0,
        Center = 1,
        Right = 2
    }

    // One character of a font: where its glyph lies in the font texture (uv) and where its quad
    // lies relative to the pen (vert), with its advance.
    public struct CharacterInfo
    {
        public int index;
        public Rect uv;
        public Rect vert;
        public float width;
        public int size;
        public FontStyle style;
        public bool flipped;
        // The font's ascent in pixels (the same for every character of the font).
        public int ascent;

        // The glyph's metrics in whole pixels, over the rectangles above: the advance, the
        // quad's edges relative to the pen (the vertex rectangle's height is negative) and its
        // size.
        public int advance { get { return (int)Math.Round(width, MidpointRounding.AwayFromZero); } set { width = value; } }
        public int bearing { get { return (int)vert.x; } set { vert.x = value; } }
        public int minX { get { return (int)vert.x; } set { vert.width += vert.x - value; vert.x = value; } }
        public int maxX { get { return (int)(vert.x + vert.width); } set { vert.width = value - vert.x; } }
        public int maxY { get { return (int)vert.y; } set { vert.height += value - vert.y; vert.y = value; } }
        public int minY { get { return (int)(vert.y + vert.height); } set { vert.height = value - vert.y; } }
        public int glyphWidth { get { return (int)vert.width; } set { vert.width = value; } }
        public int glyphHeight { get { return (int)-vert.height; } set { float top = vert.y; vert.height = -value; vert.y = top; } }
        // The glyph's corners in the font texture; a flipped glyph is stored turned a quarter.
        public Vector2 uvBottomLeft { get { return new Vector2(uv.x, uv.y); } }
        public Vector2 uvBottomRight { get { return flipped ? new Vector2(uv.x, uv.yMax) : new Vector2(uv.xMax, uv.y); } }
        public Vector2 uvTopLeft { get { return flipped ? new Vector2(uv.xMax, uv.y) : new Vector2(uv.x, uv.yMax); } }
        public Vector2 uvTopRight { get { return new Vector2(uv.xMax, uv.yMax); } }
    }

    // A font asset: a fixed character table over a texture, or a dynamic font whose glyphs are
    // rasterised into its texture on demand.
    public sealed class Font : Object
    {
        public static event Action<Font> textureRebuilt;
        public event FontTextureRebuildCallback textureRebuildCallback;
        public delegate void FontTextureRebuildCallback();

        public Font() { Internal_CreateFont(this, null); }
        public Font(string name) { Internal_CreateFont(this, name); }
        private Font(string[] names, int size) { Internal_CreateDynamicFont(this, names, size); }

        public static Font CreateDynamicFontFromOSFont(string fontname, int size) { return new Font(new string[] { fontname }, size); }
        public static Font CreateDynamicFontFromOSFont(string[] fontnames, int size) { return new Font(fontnames, size); }

        [MethodImpl(MethodImplOptions.InternalCall)] public static extern string[] GetOSInstalledFontNames();
        [MethodImpl(MethodImplOptions.InternalCall)] private static extern void Internal_CreateFont(Font self, string name);
        [MethodImpl(MethodImplOptions.InternalCall)] private static extern void Internal_CreateDynamicFont(Font self, string[] names, int size);

        public extern Material material { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        [MethodImpl(MethodImplOptions.InternalCall)] public extern bool HasCharacter(char c);
        public extern string[] fontNames { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern CharacterInfo[] characterInfo { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }

        public void RequestCharactersInTexture(string characters) { RequestCharactersInTexture(characters, 0, FontStyle.Normal); }
        public void RequestCharactersInTexture(string characters, int size) { RequestCharactersInTexture(characters, size, FontStyle.Normal); }
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void RequestCharactersInTexture(string characters, int size, FontStyle style);

        public bool GetCharacterInfo(char ch, out CharacterInfo info) { return GetCharacterInfo(ch, out info, 0, FontStyle.Normal); }
        public bool GetCharacterInfo(char ch, out CharacterInfo info, int size) { return GetCharacterInfo(ch, out info, size, FontStyle.Normal); }
        [MethodImpl(MethodImplOptions.InternalCall)] public extern bool GetCharacterInfo(char ch, out CharacterInfo info, int size, FontStyle style);

        public extern bool dynamic { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern int ascent { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern int lineHeight { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern int fontSize { [MethodImpl(MethodImplOptions.InternalCall)] get; }

        // Called by the engine when the font's texture was rebuilt.
        private static void InvokeTextureRebuilt_Internal(Font font)
        {
            Action<Font> handlers = textureRebuilt;
            if (handlers != null)
                handlers(font);
            if (font.textureRebuildCallback != null)
                font.textureRebuildCallback();
        }
    }

    // Text in the 3D scene, drawn by the MeshRenderer of its game object.
    public sealed class TextMesh : Component
    {
        public extern string text { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern Font font { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern int fontSize { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern FontStyle fontStyle { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern float offsetZ { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern TextAlignment alignment { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern TextAnchor anchor { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern float characterSize { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern float lineSpacing { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern float tabSize { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern bool richText { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public Color color { get { Color c; INTERNAL_get_color(out c); return c; } set { INTERNAL_set_color(ref value); } }
        [MethodImpl(MethodImplOptions.InternalCall)] private extern void INTERNAL_get_color(out Color value);
        [MethodImpl(MethodImplOptions.InternalCall)] private extern void INTERNAL_set_color(ref Color value);
    }
}
