using System;
using ZelvaEngine;
using ZelvaEngineInternal;

// Managed calls of the DynamicGI, GI debug view and procedural material bindings inside a
// started engine.
public static class LightingExtrasProbe
{
    static string Try(Action action)
    {
        try { action(); return "done"; }
        catch (Exception e) { return e.GetType().FullName + ":" + e.Message; }
    }

    // Hundredths, so that no float is formatted.
    static string F(float value)
    {
        return ((int)Math.Round(value * 100)).ToString();
    }

    // The GI settings round-trip; without a GI runtime the DynamicGI calls answer false or 0
    // and test no argument; the debug view's calls reach its state.
    public static string GI()
    {
        DynamicGI.indirectScale = 2.5f;
        DynamicGI.updateThreshold = 0.25f;
        DynamicGI.synchronousMode = true;
        DynamicGI.UpdateMaterials((Renderer)null);
        DynamicGI.SetEmissive(null, new Color());
        DynamicGI.UpdateEnvironment();
        GIDebugVisualisation.PlayCycleMode();
        GIDebugVisualisation.texType = 3;
        return F(DynamicGI.indirectScale) + "," + F(DynamicGI.updateThreshold) + "," + DynamicGI.synchronousMode + "|" +
               GIDebugVisualisation.cycleMode + "," + GIDebugVisualisation.pauseCycleMode + "," + GIDebugVisualisation.texType;
    }

    // With a GI runtime: the synchronous mode round-trip, the renderer and terrain refreshes
    // (the right half of the terrain), emission for a renderer and for none, and the exceptions
    // of a missing renderer or terrain.
    public static string GIRuntime(Renderer renderer, Terrain terrain)
    {
        DynamicGI.synchronousMode = true;
        string mode = DynamicGI.synchronousMode.ToString();
        Color red = new Color();
        red.r = 1;
        red.a = 1;
        string calls = Try(() => DynamicGI.SetEmissive(renderer, red)) + "," +
                       Try(() => DynamicGI.SetEmissive(null, red)) + "," +
                       Try(() => DynamicGI.UpdateMaterials(renderer)) + "," +
                       Try(() => DynamicGI.UpdateMaterials(terrain, 1, 0, 1, 1)) + "," +
                       Try(() => DynamicGI.UpdateEnvironment());
        string missing = Try(() => DynamicGI.UpdateMaterials((Renderer)null)) + "," +
                         Try(() => DynamicGI.UpdateMaterials((Terrain)null)) + "," +
                         Try(() => DynamicGI.UpdateMaterials(new Terrain()));
        DynamicGI.synchronousMode = false;
        return mode + "," + DynamicGI.synchronousMode + "|" + calls + "|" + missing;
    }

    public static string GITerrainWhole(Terrain terrain)
    {
        return Try(() => DynamicGI.UpdateMaterials(terrain));
    }

    // The inputs by name, enumerations, cache classes, loading behaviours, presets and the
    // generated texture of a material the test set up.
    public static string Procedural(ProceduralMaterial material)
    {
        ProceduralPropertyDescription[] all = material.GetProceduralPropertyDescriptions();
        string descriptions = all.Length + ":" + all[0].name + "," + all[0].hasRange + "," + F(all[0].maximum) + "," + (int)all[1].type + "," +
                              string.Join("/", all[1].enumOptions) + "," + all[2].componentLabels.Length;
        material.SetProceduralFloat("Roughness", 0.75f);
        string floats = F(material.GetProceduralFloat("Roughness")) + "," + F(material.GetProceduralFloat("Missing")) + "," +
                        material.HasProceduralProperty("roughness") + "," + material.GetProceduralBoolean("Roughness");
        material.SetProceduralEnum("Choice", 1);
        string enums = material.GetProceduralEnum("Choice") + ",";
        material.SetProceduralEnum("Choice", 2);
        enums += material.GetProceduralEnum("Choice") + "," + material.GetProceduralEnum("Roughness");
        Color set = new Color(); set.r = 0.5f; set.g = 0.25f; set.b = 1; set.a = 1;
        material.SetProceduralColor("Tint", set);
        Color tint = material.GetProceduralColor("Tint");
        string colors = F(tint.r) + "," + F(tint.g);
        material.CacheProceduralProperty("Roughness", true);
        string cached = material.IsProceduralPropertyCached("Roughness") + "," + material.IsProceduralPropertyCached("Missing");
        string cache = ((int)material.cacheSize).ToString();
        string loading = material.isLoadTimeGenerated + ",";
        material.isLoadTimeGenerated = true;
        loading += material.isLoadTimeGenerated + "," + (int)material.loadingBehavior;
        material.isReadable = true;
        material.animationUpdateRate = 7;
        string flags = material.isReadable + "," + material.animationUpdateRate + "," + ProceduralMaterial.isSupported;
        string preset = material.preset;
        material.SetProceduralFloat("Roughness", 0.1f);
        material.preset = preset.Replace("formatversion=\"1.0\"", "formatversion=\"2.0\"");
        string refused = F(material.GetProceduralFloat("Roughness"));
        material.preset = preset;
        string applied = F(material.GetProceduralFloat("Roughness"));
        Texture[] generated = material.GetGeneratedTextures();
        ProceduralTexture output = material.GetGeneratedTexture("Out_diffuse");
        Color32[] pixels = output.GetPixels32();
        string texture = generated.Length + "," + (generated[0] == output) + "," + (material.GetGeneratedTexture("none") == null) + "," +
                         output.hasAlpha + "," + pixels.Length + "," + pixels[0].a;
        ZelvaEngine.Object.DestroyImmediate(output);
        return descriptions + "|" + floats + "|" + enums + "|" + colors + "|" + cached + "|" + cache + "|" + loading + "|" + flags + "|" +
               refused + "," + applied + "|" + texture + "|" + Try(() => output.GetPixels32());
    }
}
