using System;
using System.Runtime.CompilerServices;

namespace ZelvaEngine
{
    // Loading assets by path from the game's resource folders, the engine's built-in
    // resources, and unloading assets nothing uses.
    public static partial class Resources
    {
        // The first asset stored under the path (letter case ignored) that is of the type, or
        // a game object there carrying a component of it; null when there is none.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern Object Load(string path, Type systemTypeInstance);
        public static Object Load(string path) { return Load(path, typeof(Object)); }
        public static T Load<T>(string path) where T : Object { return (T)Load(path, typeof(T)); }

        // Loads the assets under the path in the background.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern ResourceRequest LoadAsync(string path, Type type);
        public static ResourceRequest LoadAsync(string path) { return LoadAsync(path, typeof(Object)); }
        public static ResourceRequest LoadAsync<T>(string path) where T : Object { return LoadAsync(path, typeof(T)); }

        // Every asset of the type in the folder or file at the path; an empty path takes all.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern Object[] LoadAll(string path, Type systemTypeInstance);
        public static Object[] LoadAll(string path) { return LoadAll(path, typeof(Object)); }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern Object GetBuiltinResource(Type type, string path);
        public static T GetBuiltinResource<T>(string path) where T : Object { return (T)GetBuiltinResource(typeof(T), path); }

        // Queues unloading every asset that nothing references.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern AsyncOperation UnloadUnusedAssets();
    }

    // A background load by path: the asset once the request is done.
    public sealed partial class ResourceRequest
    {
        internal string m_Path;
        internal Type m_Type;

        public Object asset { get { return Resources.Load(m_Path, m_Type); } }
    }

    // An asset holding a text of any bytes.
    public partial class TextAsset : Object
    {
        // The text up to its first zero byte.
        public extern string text
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }

        // Every byte of the text.
        public extern byte[] bytes
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }

        public override string ToString() { return text; }
    }

    // The state of a background operation.
    public partial class AsyncOperation
    {
        public extern bool isDone
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }

        // From 0 to 1.
        public extern float progress
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }

        // Higher priorities load first; negative values become 0.
        public extern int priority
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        // Whether a loaded scene becomes active as soon as it is ready.
        public extern bool allowSceneActivation
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
    }
}
