using System;
using System.Runtime.CompilerServices;

namespace ZelvaEngine
{
    // The height-mapped landscape component; its GI materials are refreshed through DynamicGI.
    public sealed partial class Terrain : Behaviour {}

    // The real-time global-illumination controls.
    public sealed class DynamicGI
    {
        public static extern float indirectScale { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public static extern float updateThreshold { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public static void SetEmissive(Renderer renderer, Color color) { INTERNAL_CALL_SetEmissive(renderer, ref color); }
        [MethodImpl(MethodImplOptions.InternalCall)] private static extern void INTERNAL_CALL_SetEmissive(Renderer renderer, ref Color color);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void UpdateMaterialsForRenderer(Renderer renderer);
        public static void UpdateMaterials(Renderer renderer) { UpdateMaterialsForRenderer(renderer); }
        public static void UpdateMaterials(Terrain terrain)
        {
            Rect whole = new Rect();
            whole.width = 1; whole.height = 1;
            INTERNAL_CALL_UpdateMaterialsForTerrain(terrain, ref whole);
        }
        public static void UpdateMaterials(Terrain terrain, int x, int y, int width, int height)
        {
            Rect part = new Rect();
            part.x = x; part.y = y; part.width = width; part.height = height;
            INTERNAL_CALL_UpdateMaterialsForTerrain(terrain, ref part);
        }
        [MethodImpl(MethodImplOptions.InternalCall)] private static extern void INTERNAL_CALL_UpdateMaterialsForTerrain(Terrain terrain, ref Rect uvBounds);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void UpdateEnvironment();
        public static extern bool synchronousMode { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
    }
}

namespace ZelvaEngineInternal
{
    // The real-time GI debug views.
    public sealed class GIDebugVisualisation
    {
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void ResetRuntimeInputTextures();
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void PlayCycleMode();
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void PauseCycleMode();
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void StopCycleMode();
        public static extern bool cycleMode { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static extern bool pauseCycleMode { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static extern int texType { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void CycleSkipInstances(int skip);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void CycleSkipSystems(int skip);
    }
}

namespace ZelvaEngine.Advertisements
{
    // The advertisement service's native side, which the player does not have.
    internal static class ZelvaAdsInternal
    {
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void RegisterNative();
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void Init(string gameId, bool testModeEnabled, string gameObjectName, string engineVersion);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern bool Show(string zoneId, string rewardItemKey, string options);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern bool CanShowAds(string zoneId);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void SetLogLevel(int logLevel);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void SetCampaignDataURL(string url);
    }
}
