using System;
using System.Runtime.CompilerServices;

// Methods the start-up test lists as load-time initialisers: each tells the engine its name,
// and the engine notes how many game objects exist at that moment.
namespace LoadTimeProbe
{
    public static class Probe
    {
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void Note(string what);
    }

    public class EngineSide
    {
        public static void Before() { Probe.Note("EngineBefore"); }
        public static void After() { Probe.Note("EngineAfter"); }
    }

    public class GameSide
    {
        public static void Before() { Probe.Note("GameBefore"); }
        public static void After() { Probe.Note("GameAfter"); }
        public static void Throws()
        {
            Probe.Note("Throws");
            throw new InvalidOperationException("probe failure");
        }
    }
}
