// A walker on a terrain made at run time: a ramp rising along x with a flat top, trees planted on
// it and a grass patch; the walker follows the ground each frame. Each check prints "TW OK
// <name>" or "TW DIFF ..."; the last line is "TW END <ok> <diff>".
using System;
using ZelvaEngine;

public class SamplePlayer : MonoBehaviour
{
    int ok, diff, frames;
    Terrain terrain;
    TerrainData data;
    Transform walker;
    float lastHeight = -1f;
    bool alwaysClimbing = true, onGround = true;
    const int Resolution = 33;
    const float Width = 100f, MaxHeight = 20f;

    void Check(string name, bool good, object got, object expected)
    {
        if (good) { ok++; Debug.Log("TW OK " + name); }
        else { diff++; Debug.Log("TW DIFF " + name + ": got " + got + " expected " + expected); }
    }

    static bool Near(float a, float b, float tolerance) { return Mathf.Abs(a - b) <= tolerance; }

    // The ramp: height rises with x over the first 3/4 of the terrain, flat after.
    static float Ramp(float u) { return Mathf.Min(u, 0.75f) * 0.5f; }

    void Start()
    {
        data = new TerrainData();
        data.heightmapResolution = Resolution;
        data.size = new Vector3(Width, MaxHeight, Width);
        float[,] heights = new float[Resolution, Resolution];
        for (int y = 0; y < Resolution; y++)
            for (int x = 0; x < Resolution; x++)
                heights[y, x] = Ramp(x / (float)(Resolution - 1));
        data.SetHeights(0, 0, heights);

        GameObject ground = Terrain.CreateTerrainGameObject(data);
        ground.name = "Hills";
        terrain = ground.GetComponent<Terrain>();
        terrain.materialType = Terrain.MaterialType.BuiltInLegacyDiffuse;

        Check("terrain component", terrain != null && terrain.terrainData == data, terrain, "a terrain with our data");
        // The sample scene has a terrain of its own: ours is one of the active terrains.
        Check("among the active terrains", Array.IndexOf(Terrain.activeTerrains, terrain) >= 0, Terrain.activeTerrains.Length, "ours among them");
        Check("terrain collider", ground.GetComponent<TerrainCollider>() != null && ground.GetComponent<TerrainCollider>().terrainData == data, "", "a collider with our data");
        Check("material type", terrain.materialType == Terrain.MaterialType.BuiltInLegacyDiffuse, terrain.materialType, Terrain.MaterialType.BuiltInLegacyDiffuse);
        terrain.materialType = Terrain.MaterialType.Custom;
        Check("material type set again", terrain.materialType == Terrain.MaterialType.Custom, terrain.materialType, Terrain.MaterialType.Custom);
        terrain.materialType = Terrain.MaterialType.BuiltInStandard;

        Check("heightmap resolution", data.heightmapWidth == Resolution && data.heightmapHeight == Resolution, data.heightmapWidth, Resolution);
        Check("terrain size", data.size == new Vector3(Width, MaxHeight, Width), data.size, new Vector3(Width, MaxHeight, Width));
        Check("stored height", Near(data.GetHeight(16, 3), Ramp(0.5f) * MaxHeight, 0.01f), data.GetHeight(16, 3), Ramp(0.5f) * MaxHeight);
        float[,] back = data.GetHeights(0, 0, Resolution, Resolution);
        Check("heights read back", Near(back[5, 8], Ramp(8 / 32f), 0.001f) && Near(back[20, 32], Ramp(1f), 0.001f), back[5, 8] + " " + back[20, 32], "the ramp");
        Check("interpolated height", Near(data.GetInterpolatedHeight(0.5f, 0.5f), Ramp(0.5f) * MaxHeight, 0.05f), data.GetInterpolatedHeight(0.5f, 0.5f), Ramp(0.5f) * MaxHeight);
        float slope = Mathf.Atan(0.5f * MaxHeight / Width) * Mathf.Rad2Deg;
        Check("steepness on the ramp", Near(data.GetSteepness(0.4f, 0.5f), slope, 1f), data.GetSteepness(0.4f, 0.5f), slope);
        Check("flat top", data.GetSteepness(0.9f, 0.5f) < 1f, data.GetSteepness(0.9f, 0.5f), "< 1 degree");
        Vector3 normal = data.GetInterpolatedNormal(0.4f, 0.5f);
        Check("normal leans back from the slope", normal.x < -0.05f && normal.y > 0.9f, normal, "x < 0, y near 1");
        Check("sample height in the world", Near(terrain.SampleHeight(new Vector3(50f, 100f, 50f)), Ramp(0.5f) * MaxHeight, 0.05f),
              terrain.SampleHeight(new Vector3(50f, 100f, 50f)), Ramp(0.5f) * MaxHeight);

        // Trees.
        GameObject pine = GameObject.CreatePrimitive(PrimitiveType.Cylinder);
        pine.name = "Pine";
        pine.SetActive(false);
        TreePrototype prototype = new TreePrototype();
        prototype.prefab = pine;
        data.treePrototypes = new[] { prototype };
        for (int i = 0; i < 4; i++)
        {
            TreeInstance tree = new TreeInstance();
            tree.position = new Vector3(0.2f + 0.2f * i, 0f, 0.3f);
            tree.widthScale = 1f;
            tree.heightScale = 1f + i * 0.25f;
            tree.color = Color.white;
            tree.lightmapColor = Color.white;
            tree.prototypeIndex = 0;
            terrain.AddTreeInstance(tree);
        }
        Check("trees planted", data.treeInstanceCount == 4 && data.treeInstances.Length == 4, data.treeInstanceCount, 4);
        Check("tree prototype kept", data.treePrototypes.Length == 1 && data.treePrototypes[0].prefab == pine, data.treePrototypes.Length, 1);
        TreeInstance third = data.GetTreeInstance(2);
        Check("tree position and scale", Near(third.position.x, 0.6f, 0.001f) && Near(third.heightScale, 1.5f, 0.001f), third.position + " " + third.heightScale, "(0.6, _, 0.3) 1.5");

        // Grass.
        Texture2D blade = new Texture2D(8, 8);
        DetailPrototype grass = new DetailPrototype();
        grass.prototypeTexture = blade;
        grass.renderMode = DetailRenderMode.GrassBillboard;
        grass.minHeight = 0.5f;
        grass.maxHeight = 1f;
        data.SetDetailResolution(64, 16);
        data.detailPrototypes = new[] { grass };
        int[,] patch = new int[64, 64];
        for (int y = 10; y < 20; y++)
            for (int x = 30; x < 40; x++)
                patch[y, x] = 5;
        data.SetDetailLayer(0, 0, 0, patch);
        Check("detail resolution", data.detailWidth == 64 && data.detailHeight == 64 && data.detailResolution == 64, data.detailWidth, 64);
        Check("one detail prototype", data.detailPrototypes.Length == 1 && data.detailPrototypes[0].renderMode == DetailRenderMode.GrassBillboard,
              data.detailPrototypes.Length, 1);
        int[,] read = data.GetDetailLayer(0, 0, 64, 64, 0);
        Check("grass density read back", read[15, 35] == 5 && read[5, 5] == 0, read[15, 35] + " " + read[5, 5], "5 0");
        int[] layers = data.GetSupportedLayers(30, 10, 10, 10);
        Check("grass layer in the patch", layers.Length == 1 && layers[0] == 0, layers.Length, 1);

        GameObject hiker = new GameObject("Walker");
        walker = hiker.transform;
        walker.position = new Vector3(2f, 0f, 50f);
    }

    void Update()
    {
        frames++;
        if (frames <= 60)
        {
            // Walk along the ramp, standing on the ground.
            Vector3 p = walker.position;
            p.x += 1.5f;
            p.y = terrain.SampleHeight(p) + terrain.transform.position.y;
            walker.position = p;
            if (p.x < Width * 0.75f - 2f && lastHeight >= 0f && p.y <= lastHeight)
                alwaysClimbing = false;
            float expected = Ramp(p.x / Width) * MaxHeight;
            if (!Near(p.y, expected, 0.1f))
                onGround = false;
            lastHeight = p.y;
        }
        if (frames == 61)
        {
            Check("walker climbed the ramp", alwaysClimbing, lastHeight, "rising");
            Check("walker stayed on the ground", onGround, walker.position, "on the ramp");
            Check("walker on the flat top", Near(walker.position.y, Ramp(1f) * MaxHeight, 0.05f), walker.position.y, Ramp(1f) * MaxHeight);
            Debug.Log("TW END " + ok + " " + diff);
            Application.Quit();
        }
    }
}
