using System;
using System.Reflection;
using ZelvaEngine;

// Calls the terrain's script API and answers what happened as text.
public static class TerrainProbe
{
    static string F(float value) { return value.ToString("0.###", System.Globalization.CultureInfo.InvariantCulture); }

    static string Outcome(Action action)
    {
        try
        {
            action();
            return "ok";
        }
        catch (Exception e)
        {
            return e.GetType().Name + ": " + e.Message;
        }
    }

    // The rectangle calls with an array shorter than the rectangle, through their internal calls
    // (the public wrappers size the rectangle from the array).
    static string CallInternal(TerrainData data, string name, params object[] arguments)
    {
        MethodInfo method = typeof(TerrainData).GetMethod(name, BindingFlags.NonPublic | BindingFlags.Instance);
        try
        {
            method.Invoke(data, arguments);
            return "ok";
        }
        catch (TargetInvocationException e)
        {
            return e.InnerException.GetType().Name;
        }
    }

    public static string ShortArrays(TerrainData data)
    {
        return CallInternal(data, "Internal_SetHeights", 0, 0, 3, 3, new float[2, 4]) + " " +
               CallInternal(data, "Internal_SetHeightsDelayLOD", 0, 0, 2, 2, new float[1, 3]) + " " +
               CallInternal(data, "Internal_SetHeights", 0, 0, 2, 2, new float[2, 2]) + " " + F(data.GetHeight(1, 1));
    }

    public static string HeightRectangles(TerrainData data)
    {
        int w = data.heightmapWidth;
        return Outcome(() => data.GetHeights(1, 0, w - 1, 1)) + " | " + Outcome(() => data.GetHeights(1, 0, w, 1)) + " | " +
               Outcome(() => data.GetHeights(-1, 0, 1, 1)) + " | " + data.GetHeights(0, 0, 3, 2).GetLength(0) + "x" +
               data.GetHeights(0, 0, 3, 2).GetLength(1);
    }

    // Heights written past an edge are refused as reading them is, whatever the call; one
    // rectangle reaching the last sample is written.
    public static string SetHeightRectangles(TerrainData data)
    {
        int w = data.heightmapWidth;
        return Outcome(() => data.SetHeights(3, w - 2, new float[3, 1])) + " | " +
               Outcome(() => data.SetHeightsDelayLOD(w - 2, 3, new float[1, 3])) + " | " +
               Outcome(() => data.SetHeights(-1, 0, new float[1, 1])) + " | " +
               Outcome(() => data.SetHeights(w - 1, w - 1, new float[,] { { 1f } })) + " " + F(data.GetHeights(w - 1, w - 1, 1, 1)[0, 0]);
    }

    public static string Trees(TerrainData data)
    {
        data.treePrototypes = new TreePrototype[] { new TreePrototype(), new TreePrototype() };
        TreeInstance a = new TreeInstance();
        a.position = new Vector3(0.25f, 0, 0.5f);
        a.widthScale = 2;
        a.heightScale = 3;
        a.rotation = 0.5f;
        a.color = new Color32(1, 2, 3, 4);
        a.lightmapColor = new Color32(5, 6, 7, 8);
        a.prototypeIndex = 1;
        data.treeInstances = new TreeInstance[] { a };
        TreeInstance back = data.treeInstances[0];
        string text = data.treeInstanceCount + " " + F(back.widthScale) + " " + F(back.heightScale) + " " + F(back.rotation) + " " +
                      back.color.b + " " + back.lightmapColor.a + " " + back.prototypeIndex;
        TreeInstance both = back;
        both.prototypeIndex = 0;
        both.position.x = 0.75f;
        TreeInstance moved = back;
        moved.position.z = 0.25f;
        TreeInstance scaled = back;
        scaled.widthScale = 5;
        text += " | " + Outcome(() => data.SetTreeInstance(0, both)) + " | " + Outcome(() => data.SetTreeInstance(0, moved)) +
                " | " + Outcome(() => data.SetTreeInstance(1, scaled)) + " | " + Outcome(() => data.SetTreeInstance(0, scaled)) +
                " " + F(data.GetTreeInstance(0).widthScale) + " | " + Outcome(() => { data.treeInstances = null; }) + " | " +
                Outcome(() => { data.treePrototypes = new TreePrototype[] { new TreePrototype(), null }; }) + " | " +
                data.treePrototypes.Length;
        return text;
    }

    public static string Alphamaps(TerrainData data)
    {
        return data.GetAlphamaps(0, 0, 0, 4).Length + " | " + Outcome(() => data.GetAlphamaps(0, -1, 1, 1));
    }

    public static string TerrainSettings(Terrain terrain)
    {
        terrain.legacySpecular = new Color(2, -1, 0.5f, 1);
        Color c = terrain.legacySpecular;
        terrain.treeDistance = 123;
        terrain.drawTreesAndFoliage = false;
        var probes = new System.Collections.Generic.List<ZelvaEngine.Rendering.ReflectionProbeBlendInfo>();
        probes.Add(new ZelvaEngine.Rendering.ReflectionProbeBlendInfo());
        terrain.GetClosestReflectionProbes(probes);
        return F(c.r) + " " + F(c.g) + " " + F(c.b) + " " + F(c.a) + " | " + terrain.lightmapIndex + " | " + F(terrain.treeDistance) +
               " " + terrain.drawTreesAndFoliage + " | " + (terrain.terrainData != null) + " | probes " + probes.Count;
    }

    public static string TreeData(Tree tree)
    {
        tree.data = null;
        return (tree.data == null) + " " + tree.hasSpeedTreeWind;
    }

    public static string Details(TerrainData data, Texture2D texture)
    {
        data.SetDetailResolution(32, 8);
        string text = data.detailWidth + " " + data.detailResolution;
        DetailPrototype grass = new DetailPrototype();
        grass.prototypeTexture = texture;
        grass.minWidth = 3;
        grass.healthyColor = new Color(0.25f, 0.5f, 0.75f, 1);
        grass.renderMode = DetailRenderMode.GrassBillboard;
        data.detailPrototypes = new DetailPrototype[] { new DetailPrototype(), grass };
        DetailPrototype[] back = data.detailPrototypes;
        text += " | " + back.Length + " " + (back[1].prototypeTexture == texture) + " " + F(back[1].minWidth) + " " +
                F(back[1].healthyColor.b) + " " + back[1].renderMode + " " + (back[0].prototypeTexture == null) + " " +
                back[0].renderMode;

        // A 3 x 2 block across the first patch edge (x = 8); 300 is stored as 255.
        int[,] counts = new int[2, 3];
        counts[0, 0] = 1;
        counts[0, 2] = 7;
        counts[1, 1] = 300;
        data.SetDetailLayer(6, 7, 1, counts);
        int[,] read = data.GetDetailLayer(5, 7, 4, 2, 1);
        text += " | " + read.GetLength(0) + "x" + read.GetLength(1) + " " + read[0, 0] + " " + read[0, 1] + " " + read[0, 3] +
                " " + read[1, 2] + " | " + string.Join(",", data.GetSupportedLayers(0, 0, 32, 32)) + " " +
                data.GetSupportedLayers(16, 16, 8, 8).Length;

        // 8 values for 3 x 3: refused, and layer 0 stays absent.
        int[,] fives = new int[2, 4];
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 4; ++x)
                fives[y, x] = 5;
        text += " | " + CallInternal(data, "Internal_SetDetailLayer", 0, 0, 3, 3, 0, fives) + " " +
                string.Join(",", data.GetSupportedLayers(0, 0, 32, 32)) + " | " +
                Outcome(() => data.GetDetailLayer(0, 0, -1, 1, 1)) + " | " +
                Outcome(() => { data.detailPrototypes = new DetailPrototype[] { grass, null }; }) + " | " +
                CallInternal(data, "RemoveDetailPrototype", 0) + " " + data.detailPrototypes.Length;

        data.wavingGrassStrength = 0.25f;
        data.wavingGrassAmount = 0.125f;
        data.wavingGrassSpeed = 2;
        data.wavingGrassTint = new Color(0.1f, 0.2f, 0.3f, 0.4f);
        Color tint = data.wavingGrassTint;
        text += " | " + F(data.wavingGrassStrength) + " " + F(data.wavingGrassAmount) + " " + F(data.wavingGrassSpeed) + " " +
                F(tint.r) + " " + F(tint.a);
        return text;
    }

    public static string Refresh(TerrainData data)
    {
        data.RefreshPrototypes();
        return "ok";
    }

    public static string NullSelf(TerrainData data)
    {
        return Outcome(() => { int w = data.heightmapWidth; });
    }
}
