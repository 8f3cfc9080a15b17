using System;
using System.Collections.Generic;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace ZelvaEngine
{
    public enum VerticalWrapMode
    {
        Truncate = 0,
        Overflow = 1
    }

    public enum HorizontalWrapMode
    {
        Wrap = 0,
        Overflow = 1
    }

    // One vertex of UI geometry as the engine lays it out (60 bytes).
    [StructLayout(LayoutKind.Sequential)]
    public struct UIVertex
    {
        public Vector3 position;
        public Vector3 normal;
        public Color32 color;
        public Vector2 uv0;
        public Vector2 uv1;
        public Vector4 tangent;

        // A white vertex at the origin facing the viewer.
        public static UIVertex simpleVert = new UIVertex
        {
            position = Vector3.zero,
            normal = Vector3.back,
            tangent = new Vector4(1f, 0f, 0f, -1f),
            color = new Color32(255, 255, 255, 255),
            uv0 = Vector2.zero,
            uv1 = Vector2.zero
        };
    }

    // Where a laid-out character starts and how wide it is (12 bytes).
    [StructLayout(LayoutKind.Sequential)]
    public struct UICharInfo
    {
        public Vector2 cursorPos;
        public float charWidth;
    }

    // The first character and the height of a laid-out line (8 bytes).
    [StructLayout(LayoutKind.Sequential)]
    public struct UILineInfo
    {
        public int startCharIdx;
        public int height;
    }

    public struct TextGenerationSettings
    {
        public Font font;
        public Color color;
        public int fontSize;
        public float lineSpacing;
        public bool richText;
        public float scaleFactor;
        public FontStyle fontStyle;
        public TextAnchor textAnchor;
        public bool resizeTextForBestFit;
        public int resizeTextMinSize;
        public int resizeTextMaxSize;
        public bool updateBounds;
        public VerticalWrapMode verticalOverflow;
        public HorizontalWrapMode horizontalOverflow;
        public Vector2 generationExtents;
        public Vector2 pivot;
        public bool generateOutOfBounds;
    }

    // Lays out text for UI: the vertices, characters and lines of the last populate.
    [StructLayout(LayoutKind.Sequential)]
    public sealed class TextGenerator : IDisposable
    {
        internal IntPtr m_Ptr;

        public TextGenerator() { Init(); }
        ~TextGenerator() { Dispose_cpp(); }
        public void Dispose() { Dispose_cpp(); GC.SuppressFinalize(this); }

        [MethodImpl(MethodImplOptions.InternalCall)] private extern void Init();
        [MethodImpl(MethodImplOptions.InternalCall)] private extern void Dispose_cpp();

        public bool Populate(string str, TextGenerationSettings settings)
        {
            if (settings.fontSize == 0 && settings.font != null)
                settings.fontSize = settings.font.fontSize;
            return Populate_Internal(str, settings.font, settings.color, settings.fontSize, settings.scaleFactor,
                                     settings.lineSpacing, settings.fontStyle, settings.richText,
                                     settings.resizeTextForBestFit, settings.resizeTextMinSize,
                                     settings.resizeTextMaxSize, settings.verticalOverflow,
                                     settings.horizontalOverflow, settings.updateBounds, settings.textAnchor,
                                     settings.generationExtents, settings.pivot, settings.generateOutOfBounds);
        }

        private bool Populate_Internal(string str, Font font, Color color, int fontSize, float scaleFactor,
                                       float lineSpacing, FontStyle style, bool richText, bool resizeTextForBestFit,
                                       int resizeTextMinSize, int resizeTextMaxSize, VerticalWrapMode verticalOverFlow,
                                       HorizontalWrapMode horizontalOverflow, bool updateBounds, TextAnchor anchor,
                                       Vector2 extents, Vector2 pivot, bool generateOutOfBounds)
        {
            return INTERNAL_CALL_Populate_Internal_cpp(this, str, font, ref color, fontSize, scaleFactor, lineSpacing,
                                                       (int)style, richText, resizeTextForBestFit, resizeTextMinSize,
                                                       resizeTextMaxSize, (int)verticalOverFlow, (int)horizontalOverflow,
                                                       updateBounds, (int)anchor, ref extents, ref pivot,
                                                       generateOutOfBounds);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern bool INTERNAL_CALL_Populate_Internal_cpp(TextGenerator self, string str, Font font,
            ref Color color, int fontSize, float scaleFactor, float lineSpacing, int style, bool richText,
            bool resizeTextForBestFit, int resizeTextMinSize, int resizeTextMaxSize, int verticalOverFlow,
            int horizontalOverflow, bool updateBounds, int anchor, ref Vector2 extents, ref Vector2 pivot,
            bool generateOutOfBounds);

        public Rect rectExtents { get { Rect r; INTERNAL_get_rectExtents(out r); return r; } }
        [MethodImpl(MethodImplOptions.InternalCall)] private extern void INTERNAL_get_rectExtents(out Rect value);

        public extern int vertexCount { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern int characterCount { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern int lineCount { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern int fontSizeUsedForBestFit { [MethodImpl(MethodImplOptions.InternalCall)] get; }

        // The last populate's vertices, characters and lines, as new lists.
        public IList<UIVertex> verts { get { List<UIVertex> list = new List<UIVertex>(); GetVertices(list); return list; } }
        public IList<UICharInfo> characters { get { List<UICharInfo> list = new List<UICharInfo>(); GetCharacters(list); return list; } }
        public IList<UILineInfo> lines { get { List<UILineInfo> list = new List<UILineInfo>(); GetLines(list); return list; } }

        // The size the text takes with these settings (in pixels, before the scale factor).
        public float GetPreferredWidth(string str, TextGenerationSettings settings)
        {
            settings.horizontalOverflow = HorizontalWrapMode.Overflow;
            settings.verticalOverflow = VerticalWrapMode.Overflow;
            settings.updateBounds = true;
            Populate(str, settings);
            return rectExtents.width;
        }
        public float GetPreferredHeight(string str, TextGenerationSettings settings)
        {
            settings.verticalOverflow = VerticalWrapMode.Overflow;
            settings.updateBounds = true;
            Populate(str, settings);
            return rectExtents.height;
        }

        public void GetVertices(List<UIVertex> vertices) { GetVerticesInternal(vertices); }
        public void GetCharacters(List<UICharInfo> characters) { GetCharactersInternal(characters); }
        public void GetLines(List<UILineInfo> lines) { GetLinesInternal(lines); }
        [MethodImpl(MethodImplOptions.InternalCall)] private extern void GetVerticesInternal(object vertices);
        [MethodImpl(MethodImplOptions.InternalCall)] private extern void GetCharactersInternal(object characters);
        [MethodImpl(MethodImplOptions.InternalCall)] private extern void GetLinesInternal(object lines);

        [MethodImpl(MethodImplOptions.InternalCall)] public extern UIVertex[] GetVerticesArray();
        [MethodImpl(MethodImplOptions.InternalCall)] public extern UICharInfo[] GetCharactersArray();
        [MethodImpl(MethodImplOptions.InternalCall)] public extern UILineInfo[] GetLinesArray();
    }
}
