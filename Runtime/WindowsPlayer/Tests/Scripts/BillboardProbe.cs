using System;
using ZelvaEngine;

// Managed calls of the billboard asset and renderer bindings inside a started engine.
public static class BillboardProbe
{
    static string Try(Action action)
    {
        try { action(); return "done"; }
        catch (Exception e) { return e.GetType().FullName + ":" + e.Message; }
    }

    public static string Billboards(BillboardAsset asset, Mesh render, Mesh preview, MaterialPropertyBlock block, Material material)
    {
        asset.width = 2; asset.height = 4; asset.bottom = -1;
        string size = (asset.width == 2) + "," + (asset.height == 4) + "," + (asset.bottom == -1) + "," +
                      asset.imageCount + "," + asset.vertexCount + "," + asset.indexCount;
        asset.material = material;
        bool kept = asset.material == material;
        asset.material = null;
        string materials = kept + "," + (asset.material == null);
        asset.MakeRenderMesh(render, 1, 2, 3);
        asset.MakePreviewMesh(preview);
        Camera eye = new GameObject("eye").AddComponent<Camera>();
        asset.MakeMaterialProperties(block, eye);
        string refused = Try(() => asset.MakeRenderMesh(null, 1, 2, 3)) + "|" + Try(() => asset.MakeMaterialProperties(null, eye)) + "|" +
                         Try(() => asset.MakeMaterialProperties(block, null));
        BillboardRenderer renderer = new GameObject("billboard").AddComponent<BillboardRenderer>();
        string before = (renderer.billboard == null).ToString();
        renderer.billboard = asset;
        renderer.billboard = asset;
        return size + "|" + materials + "|" + refused + "|" + before + "," + (renderer.billboard == asset);
    }
}
