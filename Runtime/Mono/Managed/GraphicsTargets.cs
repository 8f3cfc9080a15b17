using System;
using System.Runtime.CompilerServices;
using ZelvaEngine.Rendering;

namespace ZelvaEngine.Rendering
{
    public enum RenderBufferLoadAction { Load = 0, DontCare = 2 }
    public enum RenderBufferStoreAction { Store = 0, DontCare = 1 }
}

namespace ZelvaEngine
{
    // The load and store actions the next render-target switch uses for a buffer's surface.
    public partial struct RenderBuffer
    {
        public RenderBufferLoadAction loadAction
        {
            get { return (RenderBufferLoadAction)RenderBufferHelper.GetLoadAction(ref this); }
            set { RenderBufferHelper.SetLoadAction(ref this, (int)value); }
        }
        public RenderBufferStoreAction storeAction
        {
            get { return (RenderBufferStoreAction)RenderBufferHelper.GetStoreAction(ref this); }
            set { RenderBufferHelper.SetStoreAction(ref this, (int)value); }
        }
    }

    internal sealed class RenderBufferHelper
    {
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern int GetLoadAction(ref RenderBuffer b);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void SetLoadAction(ref RenderBuffer b, int a);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern int GetStoreAction(ref RenderBuffer b);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void SetStoreAction(ref RenderBuffer b, int a);
    }

    // Several colour buffers, a depth buffer and the actions of a render-target switch.
    public struct RenderTargetSetup
    {
        public RenderBuffer[] color;
        public RenderBuffer depth;
        public int mipLevel;
        public CubemapFace cubemapFace;
        public RenderBufferLoadAction[] colorLoad;
        public RenderBufferStoreAction[] colorStore;
        public RenderBufferLoadAction depthLoad;
        public RenderBufferStoreAction depthStore;
    }

    internal struct Internal_DrawTextureArguments
    {
        public Rect screenRect;
        public Texture texture;
        public Rect sourceRect;
        public int leftBorder, rightBorder, topBorder, bottomBorder;
        public Color32 color;
        public Material mat;
    }

    // Procedural draws, blits, command buffers run at once, render and random-write targets.
    public sealed partial class Graphics
    {
        // A texture drawn into a screen rectangle (y downward) with the current matrices: a source
        // rectangle in normalised texture coordinates, nine-slice borders in pixels, a vertex colour
        // (half grey by default) and a material (the built-in GUI texture material by default).
        public static void DrawTexture(Rect screenRect, Texture texture) { DrawTexture(screenRect, texture, null); }
        public static void DrawTexture(Rect screenRect, Texture texture, Material mat) { DrawTexture(screenRect, texture, 0, 0, 0, 0, mat); }
        public static void DrawTexture(Rect screenRect, Texture texture, int leftBorder, int rightBorder, int topBorder, int bottomBorder) { DrawTexture(screenRect, texture, leftBorder, rightBorder, topBorder, bottomBorder, null); }
        public static void DrawTexture(Rect screenRect, Texture texture, int leftBorder, int rightBorder, int topBorder, int bottomBorder, Material mat)
        {
            Rect whole = new Rect(); whole.width = 1f; whole.height = 1f;
            DrawTexture(screenRect, texture, whole, leftBorder, rightBorder, topBorder, bottomBorder, mat);
        }
        public static void DrawTexture(Rect screenRect, Texture texture, Rect sourceRect, int leftBorder, int rightBorder, int topBorder, int bottomBorder) { DrawTexture(screenRect, texture, sourceRect, leftBorder, rightBorder, topBorder, bottomBorder, null); }
        public static void DrawTexture(Rect screenRect, Texture texture, Rect sourceRect, int leftBorder, int rightBorder, int topBorder, int bottomBorder, Material mat)
        {
            Color32 grey = new Color32(); grey.r = grey.g = grey.b = grey.a = 128;
            DrawTextureWith(screenRect, texture, sourceRect, leftBorder, rightBorder, topBorder, bottomBorder, grey, mat);
        }
        public static void DrawTexture(Rect screenRect, Texture texture, Rect sourceRect, int leftBorder, int rightBorder, int topBorder, int bottomBorder, Color color) { DrawTexture(screenRect, texture, sourceRect, leftBorder, rightBorder, topBorder, bottomBorder, color, null); }
        public static void DrawTexture(Rect screenRect, Texture texture, Rect sourceRect, int leftBorder, int rightBorder, int topBorder, int bottomBorder, Color color, Material mat)
        {
            Color32 bytes = new Color32();
            bytes.r = ToByte(color.r); bytes.g = ToByte(color.g); bytes.b = ToByte(color.b); bytes.a = ToByte(color.a);
            DrawTextureWith(screenRect, texture, sourceRect, leftBorder, rightBorder, topBorder, bottomBorder, bytes, mat);
        }
        static byte ToByte(float value)
        {
            float clamped = value < 0f ? 0f : (value > 1f ? 1f : value);
            return (byte)(clamped * 255f + 0.5f);
        }
        static void DrawTextureWith(Rect screenRect, Texture texture, Rect sourceRect, int leftBorder, int rightBorder, int topBorder, int bottomBorder, Color32 color, Material mat)
        {
            Internal_DrawTextureArguments arguments = new Internal_DrawTextureArguments();
            arguments.screenRect = screenRect; arguments.texture = texture; arguments.sourceRect = sourceRect;
            arguments.leftBorder = leftBorder; arguments.rightBorder = rightBorder;
            arguments.topBorder = topBorder; arguments.bottomBorder = bottomBorder;
            arguments.color = color; arguments.mat = mat;
            DrawTexture(ref arguments);
        }
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void DrawTexture(ref Internal_DrawTextureArguments arguments);

        public static void DrawProcedural(MeshTopology topology, int vertexCount) { DrawProcedural(topology, vertexCount, 1); }
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void DrawProcedural(MeshTopology topology, int vertexCount, int instanceCount);
        public static void DrawProceduralIndirect(MeshTopology topology, ComputeBuffer bufferWithArgs) { DrawProceduralIndirect(topology, bufferWithArgs, 0); }
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void DrawProceduralIndirect(MeshTopology topology, ComputeBuffer bufferWithArgs, int argsOffset);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void ExecuteCommandBuffer(CommandBuffer buffer);

        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void Blit(Texture source, RenderTexture dest);
        public static void Blit(Texture source, RenderTexture dest, Material mat) { Blit(source, dest, mat, -1); }
        public static void Blit(Texture source, RenderTexture dest, Material mat, int pass) { Internal_BlitMaterial(source, dest, mat, pass, true); }
        public static void Blit(Texture source, Material mat) { Blit(source, mat, -1); }
        public static void Blit(Texture source, Material mat, int pass) { Internal_BlitMaterial(source, null, mat, pass, false); }
        [MethodImpl(MethodImplOptions.InternalCall)] private static extern void Internal_BlitMaterial(Texture source, RenderTexture dest, Material mat, int pass, bool setRT);
        public static void BlitMultiTap(Texture source, RenderTexture dest, Material mat, params Vector2[] offsets) { Internal_BlitMultiTap(source, dest, mat, offsets); }
        [MethodImpl(MethodImplOptions.InternalCall)] private static extern void Internal_BlitMultiTap(Texture source, RenderTexture dest, Material mat, Vector2[] offsets);

        public static void SetRenderTarget(RenderTexture rt) { SetRenderTarget(rt, 0, (CubemapFace)(-1)); }
        public static void SetRenderTarget(RenderTexture rt, int mipLevel) { SetRenderTarget(rt, mipLevel, (CubemapFace)(-1)); }
        public static void SetRenderTarget(RenderTexture rt, int mipLevel, CubemapFace face)
        {
            if (rt == null)
                Internal_SetNullRT();
            else
                SetRenderTarget(rt.colorBuffer, rt.depthBuffer, mipLevel, face);
        }
        public static void SetRenderTarget(RenderBuffer colorBuffer, RenderBuffer depthBuffer) { SetRenderTarget(colorBuffer, depthBuffer, 0, (CubemapFace)(-1)); }
        public static void SetRenderTarget(RenderBuffer colorBuffer, RenderBuffer depthBuffer, int mipLevel) { SetRenderTarget(colorBuffer, depthBuffer, mipLevel, (CubemapFace)(-1)); }
        public static void SetRenderTarget(RenderBuffer colorBuffer, RenderBuffer depthBuffer, int mipLevel, CubemapFace face) { Internal_SetRTSimple(ref colorBuffer, ref depthBuffer, mipLevel, (int)face); }
        public static void SetRenderTarget(RenderBuffer[] colorBuffers, RenderBuffer depthBuffer) { Internal_SetMRTSimple(colorBuffers, ref depthBuffer, 0, -1); }
        public static void SetRenderTarget(RenderTargetSetup setup)
        {
            if (setup.color != null && setup.color.Length == 1 && (setup.colorLoad == null || setup.colorLoad.Length == 1) && (setup.colorStore == null || setup.colorStore.Length == 1))
            {
                int load = setup.colorLoad != null ? (int)setup.colorLoad[0] : 0;
                int store = setup.colorStore != null ? (int)setup.colorStore[0] : 0;
                Internal_SetRTFullSetup(ref setup.color[0], ref setup.depth, setup.mipLevel, (int)setup.cubemapFace, load, store, (int)setup.depthLoad, (int)setup.depthStore);
            }
            else
                Internal_SetMRTFullSetup(setup.color, ref setup.depth, setup.mipLevel, (int)setup.cubemapFace, setup.colorLoad, setup.colorStore, (int)setup.depthLoad, (int)setup.depthStore);
        }
        [MethodImpl(MethodImplOptions.InternalCall)] private static extern void Internal_SetNullRT();
        [MethodImpl(MethodImplOptions.InternalCall)] private static extern void Internal_SetRTSimple(ref RenderBuffer color, ref RenderBuffer depth, int mip, int face);
        [MethodImpl(MethodImplOptions.InternalCall)] private static extern void Internal_SetRTFullSetup(ref RenderBuffer color, ref RenderBuffer depth, int mip, int face, int colorLoad, int colorStore, int depthLoad, int depthStore);
        [MethodImpl(MethodImplOptions.InternalCall)] private static extern void Internal_SetMRTSimple(RenderBuffer[] colors, ref RenderBuffer depth, int mip, int face);
        [MethodImpl(MethodImplOptions.InternalCall)] private static extern void Internal_SetMRTFullSetup(RenderBuffer[] colors, ref RenderBuffer depth, int mip, int face, RenderBufferLoadAction[] colorLoad, RenderBufferStoreAction[] colorStore, int depthLoad, int depthStore);

        public static RenderBuffer activeColorBuffer { get { RenderBuffer r; GetActiveColorBuffer(out r); return r; } }
        public static RenderBuffer activeDepthBuffer { get { RenderBuffer r; GetActiveDepthBuffer(out r); return r; } }
        [MethodImpl(MethodImplOptions.InternalCall)] private static extern void GetActiveColorBuffer(out RenderBuffer res);
        [MethodImpl(MethodImplOptions.InternalCall)] private static extern void GetActiveDepthBuffer(out RenderBuffer res);

        public static void SetRandomWriteTarget(int index, RenderTexture uav) { Internal_SetRandomWriteTargetRT(index, uav); }
        public static void SetRandomWriteTarget(int index, ComputeBuffer uav) { Internal_SetRandomWriteTargetBuffer(index, uav); }
        [MethodImpl(MethodImplOptions.InternalCall)] private static extern void Internal_SetRandomWriteTargetRT(int index, RenderTexture uav);
        [MethodImpl(MethodImplOptions.InternalCall)] private static extern void Internal_SetRandomWriteTargetBuffer(int index, ComputeBuffer uav);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void SetupVertexLights(Light[] lights);
    }

    public sealed partial class GL
    {
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void LoadPixelMatrix();
        public static Matrix4x4 GetGPUProjectionMatrix(Matrix4x4 proj, bool renderIntoTexture)
        {
            Matrix4x4 result;
            INTERNAL_CALL_GetGPUProjectionMatrix(ref proj, renderIntoTexture, out result);
            return result;
        }
        [MethodImpl(MethodImplOptions.InternalCall)] private static extern void INTERNAL_CALL_GetGPUProjectionMatrix(ref Matrix4x4 proj, bool renderIntoTexture, out Matrix4x4 value);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void ClearWithSkybox(bool clearDepth, Camera camera);
    }
}
