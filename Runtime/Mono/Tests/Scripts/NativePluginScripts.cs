using System.Runtime.InteropServices;

// A script's native call into the loader tests' plug-in: the runtime asks the engine where
// the library is, which loads and registers it.
public static class NativePluginProbe
{
    [DllImport("ZelvaTestPlugin")]
    private static extern int TestPlugin_LoadCount();

    public static int Loads() { return TestPlugin_LoadCount(); }
}
