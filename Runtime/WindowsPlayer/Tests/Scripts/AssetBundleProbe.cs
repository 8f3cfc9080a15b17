using System;
using ZelvaEngine;
using Object = ZelvaEngine.Object;

// Managed calls of the asset bundle bindings inside a started engine.
public static class AssetBundleProbe
{
    static string Describe(AssetBundle bundle)
    {
        if (bundle == null)
            return "null";
        Object cube = bundle.LoadAsset("cube");
        Object typed = bundle.LoadAsset("cube", typeof(Texture2D));
        Object withExtension = bundle.LoadAsset("sphere.prefab");
        Object withoutMatch = bundle.LoadAsset("sphere.fbx");
        return bundle.Contains("Assets\\Models\\CUBE.fbx") + "," + bundle.Contains("assets/models/cube.fbx") + "," +
               bundle.Contains("cube") + "," + bundle.Contains("models/cube") + "," +
               (cube != null ? cube.name : "none") + "," + (typed == null) + "," + (withExtension != null ? withExtension.name : "none") + "," +
               (withoutMatch == null) + "," + string.Join(";", bundle.GetAllAssetNames()) + "," + bundle.GetAllScenePaths().Length + "," +
               bundle.LoadAllAssets().Length + "," + bundle.LoadAssetWithSubAssets("cube", typeof(Object)).Length + "," +
               (bundle.LoadAll(typeof(Object)) == null);
    }

    public static string Bundles(string path, byte[] bytes)
    {
        AssetBundle fromFile = AssetBundle.CreateFromFile(path);
        string file = Describe(fromFile);
        AssetBundle twice = AssetBundle.CreateFromFile(path);
        if (fromFile != null)
            fromFile.Unload(true);
        AssetBundle fromMemory = AssetBundle.CreateFromMemoryImmediate(bytes);
        string memory = Describe(fromMemory);
        if (fromMemory != null)
            fromMemory.Unload(true);
        string bad = (AssetBundle.CreateFromMemoryImmediate(new byte[] { 1, 2, 3, 4 }) == null) + "," +
                     (AssetBundle.CreateFromMemoryImmediate(null) == null) + "," + (AssetBundle.CreateFromFile(path + ".missing") == null) + "," +
                     (AssetBundle.CreateFromMemory(null) == null);
        AssetBundleCreateRequest request = AssetBundle.CreateFromMemory(new byte[] { 1, 2, 3, 4 });
        return file + "|" + (twice == null) + "|" + memory + "|" + bad + "|" + (request != null && request.assetBundle == null);
    }
}
