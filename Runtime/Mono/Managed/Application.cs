using System;
using System.Runtime.CompilerServices;

namespace ZelvaEngine
{
    // The user's language as the engine numbers it (42 for a language without a number).
    public enum SystemLanguage
    {
        Afrikaans = 0,
        Arabic = 1,
        Basque = 2,
        Belarusian = 3,
        Bulgarian = 4,
        Catalan = 5,
        Chinese = 6,
        Czech = 7,
        Danish = 8,
        Dutch = 9,
        English = 10,
        Estonian = 11,
        Faroese = 12,
        Finnish = 13,
        French = 14,
        German = 15,
        Greek = 16,
        Hebrew = 17,
        Hungarian = 18,
        Icelandic = 19,
        Indonesian = 20,
        Italian = 21,
        Japanese = 22,
        Korean = 23,
        Latvian = 24,
        Lithuanian = 25,
        Norwegian = 26,
        Polish = 27,
        Portuguese = 28,
        Romanian = 29,
        Russian = 30,
        SerboCroatian = 31,
        Slovak = 32,
        Slovenian = 33,
        Spanish = 34,
        Swedish = 35,
        Thai = 36,
        Turkish = 37,
        Ukrainian = 38,
        Vietnamese = 39,
        Unknown = 42
    }

    // How the game came onto the machine.
    public enum ApplicationInstallMode
    {
        Unknown = 0
    }

    // The running player: its command line, URLs, background running, frame rate, the
    // loaded scene and the user's language.
    public static partial class Application
    {
        // True when the command line holds the option (given without its leading "-").
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern bool HasARGV(string name);

        // The first value after the option on the command line; "" when there is none.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern string GetValueForARGV(string name);

        // Starts loading a build scene by name (index -1) or index, additively or replacing the
        // loaded scenes; null when the scene is not in the build settings.
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern AsyncOperation LoadLevelAsync(string monoLevelName, int index, bool additive,
                                                            bool mustCompleteNextFrame);

        // Loads a build scene by index or name at the end of this frame, replacing the loaded
        // scenes (LoadLevel) or adding to them (LoadLevelAdditive).
        public static void LoadLevel(int index) { LoadLevelAsync(null, index, false, true); }
        public static void LoadLevel(string name) { LoadLevelAsync(name, -1, false, true); }
        public static void LoadLevelAdditive(int index) { LoadLevelAsync(null, index, true, true); }
        public static void LoadLevelAdditive(string name) { LoadLevelAsync(name, -1, true, true); }

        public static AsyncOperation LoadLevelAsync(int index)
        {
            return LoadLevelAsync(null, index, false, false);
        }

        public static AsyncOperation LoadLevelAsync(string name)
        {
            return LoadLevelAsync(name, -1, false, false);
        }

        public static AsyncOperation LoadLevelAdditiveAsync(int index)
        {
            return LoadLevelAsync(null, index, true, false);
        }

        public static AsyncOperation LoadLevelAdditiveAsync(string name)
        {
            return LoadLevelAsync(name, -1, true, false);
        }

        // Hands the URL to the system's URL handler.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void OpenURL(string url);

        // Whether the player keeps running while its window is not focused.
        public static extern bool runInBackground
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        // Frames per second the player aims at; -1 runs as fast as it can.
        public static extern int targetFrameRate
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        // The game's data folder.
        public static extern string dataPath
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }

        // The data folder's "StreamingAssets" folder.
        public static extern string streamingAssetsPath
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }

        // The user's folder for the game's lasting data (named after company and product).
        public static extern string persistentDataPath
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }

        // The user's cache folder of the game (named after company and product).
        public static extern string temporaryCachePath
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }

        // The name of the last scene loaded.
        public static extern string loadedLevelName
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }

        public static extern SystemLanguage systemLanguage
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }

        // The game's identity from its player settings.
        public static extern string bundleIdentifier
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }

        public static extern string version
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }

        // How the game was installed; this player always answers Unknown.
        public static extern ApplicationInstallMode installMode
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }

        // The engine's log callback dispatcher (message, stack trace, log type, whether the
        // entry came from the main thread).
        public static void CallLogCallback(string logString, string stackTrace, int type, bool invokedOnMainThread)
        {
            DispatchLogCallback(logString, stackTrace, (LogType)type, invokedOnMainThread);
        }

        // The same as Object.DontDestroyOnLoad.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void DontDestroyOnLoad(Object target);

        // Writes the screen to a PNG file at the end of the frame; the size factor (0 to 16)
        // scales the picture.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void CaptureScreenshot(string filename, int superSize);
        public static void CaptureScreenshot(string filename) { CaptureScreenshot(filename, 0); }
    }

    // What the player knows of the machine.
    public sealed partial class SystemInfo
    {
        // Physical memory in megabytes, rounded up.
        public static extern int systemMemorySize
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
    }
}
