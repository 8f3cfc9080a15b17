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

    public static string NullSelf(TerrainData data)
    {
        return Outcome(() => { int w = data.heightmapWidth; });
    }
}
