using System;
using System.Runtime.CompilerServices;

namespace ZelvaEngine
{
    public sealed partial class Gradient
    {
        [MethodImpl(MethodImplOptions.InternalCall)] public extern Color Evaluate(float time);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void SetKeys(GradientColorKey[] colorKeys, GradientAlphaKey[] alphaKeys);
    }

    // Editing aids drawn in the scene view; the player draws none of them.
    public sealed partial class Gizmos
    {
        public static void DrawLine(Vector3 from, Vector3 to) { INTERNAL_CALL_DrawLine(ref from, ref to); }
        [MethodImpl(MethodImplOptions.InternalCall)] private static extern void INTERNAL_CALL_DrawLine(ref Vector3 from, ref Vector3 to);
        public static void DrawWireSphere(Vector3 center, float radius) { INTERNAL_CALL_DrawWireSphere(ref center, radius); }
        [MethodImpl(MethodImplOptions.InternalCall)] private static extern void INTERNAL_CALL_DrawWireSphere(ref Vector3 center, float radius);
        public static void DrawSphere(Vector3 center, float radius) { INTERNAL_CALL_DrawSphere(ref center, radius); }
        [MethodImpl(MethodImplOptions.InternalCall)] private static extern void INTERNAL_CALL_DrawSphere(ref Vector3 center, float radius);
        public static void DrawWireCube(Vector3 center, Vector3 size) { INTERNAL_CALL_DrawWireCube(ref center, ref size); }
        [MethodImpl(MethodImplOptions.InternalCall)] private static extern void INTERNAL_CALL_DrawWireCube(ref Vector3 center, ref Vector3 size);
        public static void DrawCube(Vector3 center, Vector3 size) { INTERNAL_CALL_DrawCube(ref center, ref size); }
        [MethodImpl(MethodImplOptions.InternalCall)] private static extern void INTERNAL_CALL_DrawCube(ref Vector3 center, ref Vector3 size);
        public static void DrawMesh(Mesh mesh, int submeshIndex, Vector3 position, Quaternion rotation, Vector3 scale) { INTERNAL_CALL_DrawMesh(mesh, submeshIndex, ref position, ref rotation, ref scale); }
        [MethodImpl(MethodImplOptions.InternalCall)] private static extern void INTERNAL_CALL_DrawMesh(Mesh mesh, int submeshIndex, ref Vector3 position, ref Quaternion rotation, ref Vector3 scale);
        public static void DrawWireMesh(Mesh mesh, int submeshIndex, Vector3 position, Quaternion rotation, Vector3 scale) { INTERNAL_CALL_DrawWireMesh(mesh, submeshIndex, ref position, ref rotation, ref scale); }
        [MethodImpl(MethodImplOptions.InternalCall)] private static extern void INTERNAL_CALL_DrawWireMesh(Mesh mesh, int submeshIndex, ref Vector3 position, ref Quaternion rotation, ref Vector3 scale);
        public static void DrawIcon(Vector3 center, string name, bool allowScaling) { INTERNAL_CALL_DrawIcon(ref center, name, allowScaling); }
        [MethodImpl(MethodImplOptions.InternalCall)] private static extern void INTERNAL_CALL_DrawIcon(ref Vector3 center, string name, bool allowScaling);
        public static void DrawGUITexture(Rect screenRect, Texture texture, int leftBorder, int rightBorder, int topBorder, int bottomBorder, Material mat)
        {
            INTERNAL_CALL_DrawGUITexture(ref screenRect, texture, leftBorder, rightBorder, topBorder, bottomBorder, mat);
        }
        [MethodImpl(MethodImplOptions.InternalCall)] private static extern void INTERNAL_CALL_DrawGUITexture(ref Rect screenRect, Texture texture, int leftBorder, int rightBorder, int topBorder, int bottomBorder, Material mat);
        public static Color color { get { Color c; INTERNAL_get_color(out c); return c; } set { INTERNAL_set_color(ref value); } }
        [MethodImpl(MethodImplOptions.InternalCall)] private static extern void INTERNAL_get_color(out Color value);
        [MethodImpl(MethodImplOptions.InternalCall)] private static extern void INTERNAL_set_color(ref Color value);
        public static Matrix4x4 matrix { get { Matrix4x4 m; INTERNAL_get_matrix(out m); return m; } set { INTERNAL_set_matrix(ref value); } }
        [MethodImpl(MethodImplOptions.InternalCall)] private static extern void INTERNAL_get_matrix(out Matrix4x4 value);
        [MethodImpl(MethodImplOptions.InternalCall)] private static extern void INTERNAL_set_matrix(ref Matrix4x4 value);
        public static void DrawFrustum(Vector3 center, float fov, float maxRange, float minRange, float aspect) { INTERNAL_CALL_DrawFrustum(ref center, fov, maxRange, minRange, aspect); }
        [MethodImpl(MethodImplOptions.InternalCall)] private static extern void INTERNAL_CALL_DrawFrustum(ref Vector3 center, float fov, float maxRange, float minRange, float aspect);
    }
}
