using System;
using ZelvaEngine;

// Managed calls of the cube map, volume and sparse texture bindings inside a started engine.
public static class VolumeTextureProbe
{
    static string Try(Func<string> action)
    {
        try { return action(); }
        catch (Exception e) { return e.GetType().FullName + ":" + e.Message; }
    }

    public static string Cubemaps()
    {
        Cubemap cube = new Cubemap(256, TextureFormat.ARGB32, true);
        string shape = cube.width + "," + cube.mipmapCount + "," + cube.format + "," + cube.GetPixels(CubemapFace.PositiveZ, 9).Length;
        Color red = new Color(); red.r = 1; red.a = 1;
        cube.SetPixel(CubemapFace.NegativeY, 3, 4, red);
        string faces = (cube.GetPixel(CubemapFace.NegativeY, 3, 4).r == 1) + "," + (cube.GetPixel(CubemapFace.PositiveY, 3, 4).r == 1) + "," +
                       (cube.GetPixel((CubemapFace)6, 0, 0).g == 1);
        Color[] level = new Color[64 * 64];
        level[0] = red;
        cube.SetPixels(level, CubemapFace.PositiveX, 2);
        cube.SetPixels(new Color[3], CubemapFace.PositiveX, 2);
        string levels = (cube.GetPixels(CubemapFace.PositiveX, 2)[0].r == 1) + "," + cube.GetPixels(CubemapFace.PositiveX, 2).Length;
        cube.SmoothEdges(2);
        cube.Apply(false, true);
        string sealedCube = Try(() => cube.GetPixel(CubemapFace.PositiveX, 0, 0).a == 1 ? "read" : "dark");
        string bad = Try(() => new Cubemap(48, TextureFormat.ARGB32, false).width.ToString());
        return shape + "|" + faces + "|" + levels + "|" + sealedCube + "|" + bad;
    }

    public static string Volumes()
    {
        Texture3D volume = new Texture3D(4, 4, 4, TextureFormat.ARGB32, true);
        string shape = volume.width + "," + volume.height + "," + volume.depth + "," + volume.format + "," +
                       volume.GetPixels(0).Length + "," + volume.GetPixels32(1).Length + "," + volume.GetPixels(9).Length;
        Color32[] tooMany = new Color32[65];
        tooMany[0].r = 9;
        volume.SetPixels32(tooMany);
        string refused = volume.GetPixels32()[0].r == 9 ? "written" : "kept";
        Color32[] exact = new Color32[64];
        exact[63].b = 200;
        volume.SetPixels32(exact);
        Color[] colors = new Color[65];
        colors[1].g = 1;
        bool set = volume.SetPixels(colors);
        bool shortSet = volume.SetPixels(new Color[10]);
        string written = refused + "," + set + "," + (volume.GetPixels()[1].g == 1) + "," + shortSet;
        volume.Apply(true);
        Texture3D made = null;
        string npot = Try(() => { made = new Texture3D(48, 4, 4, TextureFormat.ARGB32, false); return "made"; });
        string dxt = Try(() => new Texture3D(4, 4, 4, TextureFormat.DXT1, false).depth.ToString());
        return shape + "|" + written + "|" + npot + "," + (made == null) + "|" + dxt;
    }

    public static string Sparse()
    {
        string zero = Try(() => new SparseTexture(0, 64, TextureFormat.RGBA32, 1).tileWidth.ToString());
        SparseTexture sparse = new SparseTexture(256, 256, TextureFormat.RGBA32, -1, true);
        int tile = sparse.tileWidth * sparse.tileHeight;
        sparse.UpdateTile(0, 0, 0, new Color32[tile]);
        sparse.UpdateTile(0, 0, 0, null);
        sparse.UpdateTile(0, 0, 0, new Color32[tile - 1]);
        sparse.UpdateTileRaw(0, 0, 0, new byte[tile * 4]);
        sparse.UpdateTileRaw(0, 0, 0, new byte[3]);
        sparse.UpdateTile(1000, 0, 0, new Color32[tile]);
        sparse.UpdateTile(0, 1000, 0, new Color32[tile]);
        sparse.UnloadTile(0, 0, 99);
        sparse.UnloadTile(0, 0, 0);
        return zero + "|" + sparse.isCreated + "," + (sparse.tileWidth > 0) + "," + (sparse.tileHeight > 0);
    }
}
