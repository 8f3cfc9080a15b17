using System;
using System.Runtime.CompilerServices;

namespace ZelvaEngine
{
    public enum SpriteMeshType { FullRect = 0, Tight = 1 }
    public enum SpritePackingMode { Tight = 0, Rectangle = 1 }
    public enum SpritePackingRotation { None = 0, Any = 15 }

    // A region of a texture drawn as a 2D image, with its pivot, border and mesh.
    public sealed partial class Sprite : Object
    {
        public static Sprite Create(Texture2D texture, Rect rect, Vector2 pivot, float pixelsPerUnit, uint extrude, SpriteMeshType meshType, Vector4 border)
        {
            return INTERNAL_CALL_Create(texture, ref rect, ref pivot, pixelsPerUnit, extrude, meshType, ref border);
        }
        public static Sprite Create(Texture2D texture, Rect rect, Vector2 pivot, float pixelsPerUnit, uint extrude, SpriteMeshType meshType)
        {
            return Create(texture, rect, pivot, pixelsPerUnit, extrude, meshType, new Vector4());
        }
        public static Sprite Create(Texture2D texture, Rect rect, Vector2 pivot, float pixelsPerUnit, uint extrude) { return Create(texture, rect, pivot, pixelsPerUnit, extrude, SpriteMeshType.Tight); }
        public static Sprite Create(Texture2D texture, Rect rect, Vector2 pivot, float pixelsPerUnit) { return Create(texture, rect, pivot, pixelsPerUnit, 0, SpriteMeshType.Tight); }
        public static Sprite Create(Texture2D texture, Rect rect, Vector2 pivot) { return Create(texture, rect, pivot, 100.0f, 0, SpriteMeshType.Tight); }
        [MethodImpl(MethodImplOptions.InternalCall)] private static extern Sprite INTERNAL_CALL_Create(Texture2D texture, ref Rect rect, ref Vector2 pivot, float pixelsPerUnit, uint extrude, SpriteMeshType meshType, ref Vector4 border);

        public Bounds bounds { get { Bounds b; INTERNAL_get_bounds(out b); return b; } }
        [MethodImpl(MethodImplOptions.InternalCall)] private extern void INTERNAL_get_bounds(out Bounds value);
        public Rect rect { get { Rect r; INTERNAL_get_rect(out r); return r; } }
        [MethodImpl(MethodImplOptions.InternalCall)] private extern void INTERNAL_get_rect(out Rect value);
        public extern float pixelsPerUnit { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern Texture2D texture { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern Texture2D associatedAlphaSplitTexture { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public Rect textureRect { get { Rect r; INTERNAL_get_textureRect(out r); return r; } }
        [MethodImpl(MethodImplOptions.InternalCall)] private extern void INTERNAL_get_textureRect(out Rect value);
        public Vector2 textureRectOffset { get { Vector2 v; Internal_GetTextureRectOffset(this, out v); return v; } }
        [MethodImpl(MethodImplOptions.InternalCall)] private static extern void Internal_GetTextureRectOffset(Sprite sprite, out Vector2 output);
        public extern bool packed { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern SpritePackingMode packingMode { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern SpritePackingRotation packingRotation { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public Vector2 pivot { get { Vector2 v; Internal_GetPivot(this, out v); return v; } }
        [MethodImpl(MethodImplOptions.InternalCall)] private static extern void Internal_GetPivot(Sprite sprite, out Vector2 output);
        public Vector4 border { get { Vector4 v; INTERNAL_get_border(out v); return v; } }
        [MethodImpl(MethodImplOptions.InternalCall)] private extern void INTERNAL_get_border(out Vector4 value);
        public extern Vector2[] vertices { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern ushort[] triangles { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern Vector2[] uv { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        [MethodImpl(MethodImplOptions.InternalCall)] public extern bool OverrideGeometry(Vector2[] vertices, ushort[] triangles);
    }

    public partial class Renderer : Component {}

    // Draws one sprite, tinted by its colour.
    public sealed partial class SpriteRenderer : Renderer
    {
        public Sprite sprite { get { return GetSprite_INTERNAL(); } set { SetSprite_INTERNAL(value); } }
        [MethodImpl(MethodImplOptions.InternalCall)] private extern Sprite GetSprite_INTERNAL();
        [MethodImpl(MethodImplOptions.InternalCall)] private extern void SetSprite_INTERNAL(Sprite sprite);
        public Color color { get { Color c; INTERNAL_get_color(out c); return c; } set { INTERNAL_set_color(ref value); } }
        [MethodImpl(MethodImplOptions.InternalCall)] private extern void INTERNAL_get_color(out Color value);
        [MethodImpl(MethodImplOptions.InternalCall)] private extern void INTERNAL_set_color(ref Color value);
    }

    // The sorting layers of the project: value 0 is the default layer, unique ID 0 stands for it.
    public partial struct SortingLayer
    {
        private int m_Id;
        public int id { get { return m_Id; } }
        public string name { get { return IDToName(m_Id); } }
        public int value { get { return GetLayerValueFromID(m_Id); } }
        public static SortingLayer[] layers
        {
            get
            {
                int[] ids = GetSortingLayerIDsInternal();
                SortingLayer[] result = new SortingLayer[ids.Length];
                for (int i = 0; i < ids.Length; ++i)
                    result[i].m_Id = ids[i];
                return result;
            }
        }
        [MethodImpl(MethodImplOptions.InternalCall)] private static extern int[] GetSortingLayerIDsInternal();
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern int GetLayerValueFromID(int id);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern int GetLayerValueFromName(string name);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern int NameToID(string name);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern string IDToName(int id);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern bool IsValid(int id);
    }
}

namespace ZelvaEngine.Sprites
{
    // Texture-space measures of a sprite for user-interface drawing.
    public sealed class DataUtility
    {
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern Vector4 GetInnerUV(Sprite sprite);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern Vector4 GetOuterUV(Sprite sprite);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern Vector4 GetPadding(Sprite sprite);
        public static Vector2 GetMinSize(Sprite sprite) { Vector2 v; Internal_GetMinSize(sprite, out v); return v; }
        [MethodImpl(MethodImplOptions.InternalCall)] private static extern void Internal_GetMinSize(Sprite sprite, out Vector2 output);
    }
}
