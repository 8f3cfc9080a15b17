using System;
using ZelvaEngine;
using Object = ZelvaEngine.Object;

// Managed calls of the asset bundle bindings inside a started engine.
public static class AssetBundleProbe
{
    // The obsolete name of LoadAllAssets, which old games still call: what the probe checks.
#pragma warning disable 618
    static bool LoadAllOfOldName(AssetBundle bundle) { return bundle.LoadAll(typeof(Object)) == null; }
#pragma warning restore 618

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
               LoadAllOfOldName(bundle);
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

    static AssetBundleCreateRequest s_Create;
    static AssetBundleRequest s_Load, s_LoadAll;

    // Starts a background open of the bytes.
    public static string StartOpen(byte[] bytes)
    {
        s_Create = AssetBundle.CreateFromMemory(bytes);
        return (s_Create != null && s_Create.assetBundle == null).ToString();
    }
    // Once the open is integrated: starts background loads of one asset and of all of them.
    public static string StartLoads()
    {
        AssetBundle bundle = s_Create.assetBundle;
        if (bundle == null)
            return "no bundle";
        s_Load = bundle.LoadAssetAsync("CUBE", typeof(Object));
        s_LoadAll = bundle.LoadAllAssetsAsync(typeof(Object));
        return "started";
    }
    public static string FinishLoads()
    {
        string result = s_Load.asset.name + "," + s_LoadAll.allAssets.Length;
        s_Create.assetBundle.Unload(true);
        return result;
    }
}
