using System;
using System.Runtime.CompilerServices;
using ZelvaEngine;

// Scripts the scripting bridge's tests call into.
public class PlayerScript : MonoBehaviour {}
public class DerivedPlayerScript : PlayerScript {}
public class SettingsAsset : ScriptableObject {}
// A script class named like an engine class still belongs to MonoBehaviour.
public class Camera : MonoBehaviour {}

// What a script's call sees of the class library's set-up (the console redirected to the log).
public static class ConsoleSetUpProbe
{
    public static bool SetUpDone() { return ClassLibraryInitializer.Initialized; }
    public static void Forget() { ClassLibraryInitializer.Initialized = false; }
}

// A class whose one constructor takes an argument: it has no default constructor to run.
public class ArgumentOnlyConstructor
{
    public int value;
    public ArgumentOnlyConstructor(int given) { value = given + 1; }
}

public class CallTarget
{
    public int calls;

    public static int staticCalls;

    public void Instance() { calls++; }
    public static void Static() { staticCalls++; }
    public static void Empty() {}
    public static string DomainName() { return AppDomain.CurrentDomain.FriendlyName; }
    public static string CommandLine() { return string.Join("|", Environment.GetCommandLineArgs()); }
    // Where an assembly asked for by name alone came from.
    public static string LoadedFrom(string name) { return System.Reflection.Assembly.Load(name).Location; }
    public static void Throw() { throw new InvalidOperationException("thrown on purpose"); }
    public static int Add(int a, int b) { return a + b; }
    public static bool IsTrue(bool value) { return value; }
    public static string Concat(string a, string b) { return a + b; }
    public static int TakeScript(PlayerScript script, int value) { return value; }
    public static long Wide(long value) { return value * 2; }
    public static long Pointer(IntPtr value) { return value.ToInt64(); }

    // Overloads: the first declared wins a look-up by name.
    public static int Over(int value) { return 1; }
    public static int Over(string value) { return 2; }

    public static T Generic<T>(T value) { return value; }

    [MethodImpl(MethodImplOptions.InternalCall)]
    public static extern int EngineAddOne(int value);

    [MethodImpl(MethodImplOptions.InternalCall)]
    public static extern void EngineRaiseArgument(int length);
    [MethodImpl(MethodImplOptions.InternalCall)]
    public static extern void EngineRaiseIfNull(bool passNull);

    // The message length of the argument exception the engine raises.
    public static int CatchArgumentLength(int length)
    {
        try { EngineRaiseArgument(length); }
        catch (ArgumentException e) { return e.Message.Length; }
        return -1;
    }

    // The message of the null-reference exception, or "none" when nothing was raised.
    public static string CatchNull(bool passNull)
    {
        try { EngineRaiseIfNull(passNull); }
        catch (NullReferenceException e) { return e.Message; }
        return "none";
    }

    [MethodImpl(MethodImplOptions.InternalCall)]
    public static extern void EngineRaiseIfNullHoldingLocals();
    [MethodImpl(MethodImplOptions.InternalCall)]
    public static extern int EngineFillStack();

    // Raises from an engine frame holding locals, then calls the engine again on the same stack.
    public static int RaiseThenFillStack()
    {
        try { EngineRaiseIfNullHoldingLocals(); }
        catch (NullReferenceException) {}
        return EngineFillStack();
    }

    // Calls the engine's internal call count times.
    public static int CallEngine(int count)
    {
        int total = 0;
        for (int i = 0; i < count; i++)
            total = EngineAddOne(total);
        return total;
    }
}

public class BaseWithMethod
{
    public void Inherited() {}
}
public class DerivedWithoutMethod : BaseWithMethod {}
