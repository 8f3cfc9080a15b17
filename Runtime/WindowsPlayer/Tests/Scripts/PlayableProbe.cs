using System;
using System.Collections.Generic;
using ZelvaEngine;
using ZelvaEngine.Experimental.Director;

// A script playable that counts the time and state changes it is told of.
public class CountingPlayable : Playable
{
    public int times, states;
    public float lastTime;
    public void OnSetTime(float time) { ++times; lastTime = time; }
    public void OnSetPlayState(int state) { ++states; }
}

// Overrides only the preparation: time and state stop at it.
public class PrepareOnlyPlayable : Playable
{
    public int prepared;
    public void PrepareFrame(FrameData info) { ++prepared; }
}

// Writes each pass that reaches it into one log.
public class ScriptedPlayable : Playable
{
    public static string log = "";
    public void PrepareFrame(FrameData info) { log += "P" + info.updateId + ";"; }
    public void ProcessFrame(FrameData info, object data) { log += "F" + info.updateId + ":" + data + ";"; }
}

// Managed calls of the playable and director player bindings.
public static class PlayableProbe
{
    static string Try(Func<string> action)
    {
        try { return action(); }
        catch (Exception e) { return e.GetType().FullName + ":" + e.Message; }
    }

    public static string Graph()
    {
        Playable a = new Playable(), b = new Playable(), c = new Playable();
        // The ids count on from the process's earlier playables: one apart, from one upwards.
        string ids = (a.uniqueId >= 1) + "," + (b.uniqueId - a.uniqueId) + "," + (c.uniqueId - a.uniqueId) + "," +
                     (a.GetNativeUniqueId() == a.GetNativeUniqueId()) + "," + (a.GetNativeUniqueId() != b.GetNativeUniqueId());
        bool first = Playable.Connect(a, c);
        bool occupied = Playable.Connect(a, b);
        string connect = first + "," + occupied + "," + b.inputCount + "," + (c.GetInput(0) == a) + "," + (a.GetOutput(0) == c);
        string weights = c.SetInputWeight(5, 0.5f) + "," + (c.GetInputWeight(5) == -1) + "," + c.SetInputWeight(0, -1) + "," +
                         (c.GetInputWeight(0) == 1) + "," + (c.GetInput(-1) == null);
        Playable.Connect(null, c);
        Playable[] inputs = c.GetInputs();
        string empty = inputs.Length + "," + (inputs[0] == a) + "," + (inputs[1] == null);
        Playable.Disconnect(c, 2);
        Playable.Disconnect(c, 0);
        string disconnected = (c.GetInput(0) == null) + "," + (a.GetOutput(0) == null) + "," + c.inputCount;

        CountingPlayable leaf = new CountingPlayable();
        Playable root = new Playable();
        Playable.Connect(leaf, root);
        root.time = 2.5;
        root.state = PlayState.Paused;
        string spread = leaf.times + "," + (leaf.lastTime == 2.5f) + "," + leaf.states + "," + leaf.state + "," + (root.time == 0);
        List<Playable> list = new List<Playable>();
        root.GetInputs(list);
        string listed = list.Count + "," + (list[0] == leaf);
        root.ClearInputs();
        string cleared = root.inputCount + "," + (leaf.GetOutput(0) == null);

        a.Dispose();
        a.Dispose();
        string released = Try(() => a.inputCount.ToString()) + "," + Try(() => { a.GetInputs(null); return "listed"; });
        return ids + "|" + connect + "|" + weights + "|" + empty + "|" + disconnected + "|" + spread + "|" + listed + "|" +
               cleared + "|" + released;
    }

    // A script may connect playables into a cycle (or a playable to itself): a time or state
    // then reaches each playable on it once.
    public static string Cycle()
    {
        CountingPlayable a = new CountingPlayable(), b = new CountingPlayable(), self = new CountingPlayable();
        bool linked = Playable.Connect(a, b) && Playable.Connect(b, a) && Playable.Connect(self, self);
        a.time = 1.0;
        a.state = PlayState.Paused;
        self.time = 2.0;
        self.state = PlayState.Paused;
        return linked + "|" + a.times + "," + b.times + "," + a.states + "," + b.states + "," + b.state + "|" +
               self.times + "," + self.states + "," + self.inputCount;
    }

    public static string Player(DirectorPlayer player)
    {
        string before = (player.GetTime() == 0) + ",";
        player.SetTimeUpdateMode(DirectorUpdateMode.Manual);
        before += player.GetTimeUpdateMode();
        Playable root = new Playable();
        player.Play(root);
        player.SetTime(4);
        string playing = (player.GetTime() == 4) + "," + root.GetOutputs().Length + "," + (root.GetOutputs()[0] == null) + "," +
                         Playable.Connect(root, new Playable());
        player.Play(null);
        string unbound = (player.GetTime() == 0) + "";
        player.Stop();
        return before + "|" + playing + "|" + unbound + "|" + (player.GetTime() == 0);
    }

    public static string PrepareOnly()
    {
        PrepareOnlyPlayable top = new PrepareOnlyPlayable();
        CountingPlayable below = new CountingPlayable();
        Playable.Connect(below, top);
        top.time = 3;
        top.state = PlayState.Paused;
        return below.times + "," + below.states + "," + top.state + "," + below.state + "," + top.prepared;
    }

    public static string FrameDataLayout()
    {
        Type t = typeof(FrameData);
        return System.Runtime.InteropServices.Marshal.OffsetOf(t, "updateId") + "," +
               System.Runtime.InteropServices.Marshal.OffsetOf(t, "time") + "," +
               System.Runtime.InteropServices.Marshal.OffsetOf(t, "lastTime") + "," +
               System.Runtime.InteropServices.Marshal.OffsetOf(t, "timeScale");
    }

    static Playable s_Root;
    public static string PlayScripted(DirectorPlayer player)
    {
        ScriptedPlayable.log = "";
        s_Root = new ScriptedPlayable();
        player.Play(s_Root, "data");
        return ScriptedPlayable.log;
    }

    public static string PlayPlain(DirectorPlayer player)
    {
        s_Root = new Playable();
        player.Play(s_Root);
        return s_Root.outputCount + "," + (s_Root.GetOutput(0) == null);
    }

    public static string ScriptedLog() { return ScriptedPlayable.log; }

    static Playable s_Kept;
    public static string Keep()
    {
        s_Kept = new CountingPlayable();
        Playable.Connect(new Playable(), s_Kept);
        return s_Kept.inputCount.ToString();
    }

    public static string KeptAfterRelease() { return Try(() => s_Kept.inputCount.ToString()); }
}
