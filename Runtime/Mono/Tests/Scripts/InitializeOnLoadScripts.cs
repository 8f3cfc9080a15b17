using System;

// Methods the load-time initialiser tests name; each appends its name to the record.
public static class InitializeOnLoadRecord
{
    public static string calls = "";

    public static string Take()
    {
        string taken = calls;
        calls = "";
        return taken;
    }
}

namespace LoadTime
{
    public class EngineStartup
    {
        public static void Before() { InitializeOnLoadRecord.calls += "EngineBefore;"; }
        public static void After() { InitializeOnLoadRecord.calls += "EngineAfter;"; }
    }

    public class GameStartup
    {
        public static void Before() { InitializeOnLoadRecord.calls += "GameBefore;"; }
        public static void After() { InitializeOnLoadRecord.calls += "GameAfter;"; }
        public static void Throws()
        {
            InitializeOnLoadRecord.calls += "Throws;";
            throw new InvalidOperationException("load-time failure");
        }
        public static void NeedsValue(int value) { InitializeOnLoadRecord.calls += "NeedsValue;"; }
        public void OnInstance() { InitializeOnLoadRecord.calls += "OnInstance;"; }
    }

    // Found through its base class.
    public class DerivedStartup : GameStartup {}
}

// The event queue's address as scripts see it.
public static class EventQueueProbe
{
    public static long Address() { return ZelvaEngine.ZelvaEventQueueSystem.GetGlobalEventQueue().ToInt64(); }
}
