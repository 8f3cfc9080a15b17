using System;
using System.Runtime.CompilerServices;

namespace ZelvaEngine
{
    // A bundle being opened in the background; its bundle is there once it is done.
    public sealed partial class AssetBundleCreateRequest : AsyncOperation
    {
        public extern AssetBundle assetBundle { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        [MethodImpl(MethodImplOptions.InternalCall)] internal extern void DisableCompatibilityChecks();
    }

    // A background load of a bundle's assets; the result is read from the bundle once done.
    public sealed partial class AssetBundleRequest : AsyncOperation
    {
        internal AssetBundle m_AssetBundle;
        internal string m_Path;
        internal Type m_Type;
        public Object asset { get { return m_Path == null || m_Path.Length == 0 ? m_AssetBundle.mainAsset : m_AssetBundle.LoadAsset(m_Path, m_Type); } }
        public Object[] allAssets { get { return m_AssetBundle.LoadAssetWithSubAssets_Internal(m_Path, m_Type); } }
    }

    // A set of assets and scenes packed into one file.
    public sealed partial class AssetBundle : Object
    {
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern AssetBundleCreateRequest CreateFromMemory(byte[] binary);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern AssetBundle CreateFromMemoryImmediate(byte[] binary);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern AssetBundle CreateFromFile(string path);
        public extern Object mainAsset { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        [MethodImpl(MethodImplOptions.InternalCall)] public extern bool Contains(string name);
        [Obsolete("Use LoadAsset")] [MethodImpl(MethodImplOptions.InternalCall)] public extern Object Load(string name, Type type);
        [Obsolete("Use LoadAssetAsync")] [MethodImpl(MethodImplOptions.InternalCall)] public extern AssetBundleRequest LoadAsync(string name, Type type);
        [Obsolete("Use LoadAllAssets")] [MethodImpl(MethodImplOptions.InternalCall)] public extern Object[] LoadAll(Type type);

        static void CheckAssetArguments(string name, Type type)
        {
            if (name == null) throw new NullReferenceException("The input asset name cannot be null.");
            if (name.Length == 0) throw new ArgumentException("The input asset name cannot be empty.");
            if (type == null) throw new NullReferenceException("The input type cannot be null.");
        }
        public Object LoadAsset(string name) { return LoadAsset(name, typeof(Object)); }
        public Object LoadAsset(string name, Type type)
        {
            CheckAssetArguments(name, type);
            return LoadAsset_Internal(name, type);
        }
        [MethodImpl(MethodImplOptions.InternalCall)] private extern Object LoadAsset_Internal(string name, Type type);
        public AssetBundleRequest LoadAssetAsync(string name, Type type)
        {
            CheckAssetArguments(name, type);
            return LoadAssetAsync_Internal(name, type);
        }
        [MethodImpl(MethodImplOptions.InternalCall)] private extern AssetBundleRequest LoadAssetAsync_Internal(string name, Type type);
        public Object[] LoadAssetWithSubAssets(string name, Type type)
        {
            CheckAssetArguments(name, type);
            return LoadAssetWithSubAssets_Internal(name, type);
        }
        [MethodImpl(MethodImplOptions.InternalCall)] internal extern Object[] LoadAssetWithSubAssets_Internal(string name, Type type);
        public AssetBundleRequest LoadAssetWithSubAssetsAsync(string name, Type type) { return LoadAssetWithSubAssetsAsync_Internal(name, type); }
        [MethodImpl(MethodImplOptions.InternalCall)] private extern AssetBundleRequest LoadAssetWithSubAssetsAsync_Internal(string name, Type type);
        public Object[] LoadAllAssets(Type type) { return LoadAssetWithSubAssets_Internal("", type); }
        public Object[] LoadAllAssets() { return LoadAllAssets(typeof(Object)); }
        public AssetBundleRequest LoadAllAssetsAsync(Type type) { return LoadAssetWithSubAssetsAsync_Internal("", type); }
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void Unload(bool unloadAllLoadedObjects);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern string[] GetAllAssetNames();
        [MethodImpl(MethodImplOptions.InternalCall)] public extern string[] GetAllScenePaths();
    }

    // The names, variants, hashes and dependencies of a set of bundles.
    public sealed partial class AssetBundleManifest : Object
    {
        [MethodImpl(MethodImplOptions.InternalCall)] public extern string[] GetAllAssetBundles();
        [MethodImpl(MethodImplOptions.InternalCall)] public extern string[] GetAllAssetBundlesWithVariant();
        [MethodImpl(MethodImplOptions.InternalCall)] public extern Hash128 GetAssetBundleHash(string assetBundleName);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern string[] GetDirectDependencies(string assetBundleName);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern string[] GetAllDependencies(string assetBundleName);
    }
}

namespace ZelvaEngine
{
    public sealed partial class AssetBundle
    {
        // The loading calls under their other names, and the typed forms.
        public static AssetBundle LoadFromFile(string path) { return CreateFromFile(path); }
        public static AssetBundle LoadFromMemory(byte[] binary) { return CreateFromMemoryImmediate(binary); }
        public static AssetBundleCreateRequest LoadFromMemoryAsync(byte[] binary) { return CreateFromMemory(binary); }
        // Reads the file now and makes the bundle in the background.
        public static AssetBundleCreateRequest LoadFromFileAsync(string path)
        {
            if (path == null)
                throw new ArgumentNullException("path");
            return CreateFromMemory(System.IO.File.ReadAllBytes(path));
        }

        public T LoadAsset<T>(string name) where T : Object { return (T)LoadAsset(name, typeof(T)); }
        public AssetBundleRequest LoadAssetAsync(string name) { return LoadAssetAsync(name, typeof(Object)); }
        public AssetBundleRequest LoadAssetAsync<T>(string name) { return LoadAssetAsync(name, typeof(T)); }
        public Object[] LoadAssetWithSubAssets(string name) { return LoadAssetWithSubAssets(name, typeof(Object)); }
        public T[] LoadAssetWithSubAssets<T>(string name) where T : Object { return ConvertObjectsOrNull<T>(LoadAssetWithSubAssets(name, typeof(T))); }
        public AssetBundleRequest LoadAssetWithSubAssetsAsync(string name) { return LoadAssetWithSubAssetsAsync(name, typeof(Object)); }
        public AssetBundleRequest LoadAssetWithSubAssetsAsync<T>(string name) { return LoadAssetWithSubAssetsAsync(name, typeof(T)); }
        public T[] LoadAllAssets<T>() where T : Object { return ConvertObjectsOrNull<T>(LoadAllAssets(typeof(T))); }
        public AssetBundleRequest LoadAllAssetsAsync() { return LoadAllAssetsAsync(typeof(Object)); }
        public AssetBundleRequest LoadAllAssetsAsync<T>() { return LoadAllAssetsAsync(typeof(T)); }

        internal static T[] ConvertObjectsOrNull<T>(Object[] objects) where T : Object
        {
            if (objects == null)
                return null;
            T[] typed = new T[objects.Length];
            for (int i = 0; i < objects.Length; ++i)
                typed[i] = (T)objects[i];
            return typed;
        }
    }

    public static partial class Resources
    {
        public static T[] LoadAll<T>(string path) where T : Object { return AssetBundle.ConvertObjectsOrNull<T>(LoadAll(path, typeof(T))); }
        public static T[] FindObjectsOfTypeAll<T>() where T : Object { return AssetBundle.ConvertObjectsOrNull<T>(FindObjectsOfTypeAll(typeof(T))); }
    }

    public sealed partial class Texture2D
    {
        // Packs into an atlas of at most 2048 pixels a side.
        public Rect[] PackTextures(Texture2D[] textures, int padding) { return PackTextures(textures, padding, 2048, false); }
    }
}
