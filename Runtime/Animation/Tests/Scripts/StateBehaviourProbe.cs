using System.Runtime.InteropServices;
using ZelvaEngine;

// The state identity a state message carries, in the order the engine passes it.
[StructLayout(LayoutKind.Sequential)]
public struct ProbeStateInfo
{
    public int nameID, pathID, fullPathID;
    public float normalizedTime, length, speed, speedMultiplier;
    public int tagID, loop;
}

// Receives state machine messages and writes what it got into a log the tests read.
public class StateBehaviourProbe : MonoBehaviour
{
    public static string log = "";

    void OnStateEnter(Object animator, ProbeStateInfo info, int layer)
    {
        log += "enter " + info.fullPathID + " " + info.nameID + " t " + (int)(info.normalizedTime * 100f) + " layer " + layer +
               " by " + (animator == null ? "null" : animator.name) + ";";
    }
    void OnStateExit(Object animator, ProbeStateInfo info, int layer, object controller)
    {
        log += "exit with controller " + (controller == null ? "null" : "set") + ";";
    }
    void OnStateUpdate(Object animator, ProbeStateInfo info, int layer)
    {
        throw new System.InvalidOperationException("from the behaviour");
    }
    void OnStateMachineEnter(Object animator, int pathID) { log += "machine enter " + pathID + ";"; }
    // Tears the animator down from inside the message.
    void OnStateIK(Object animator, ProbeStateInfo info, int layer)
    {
        log += "ik;";
        StateBehaviourHooks.TearDown();
    }

    public static string TakeLog() { string l = log; log = ""; return l; }
}

public static class StateBehaviourHooks
{
    [System.Runtime.CompilerServices.MethodImpl(System.Runtime.CompilerServices.MethodImplOptions.InternalCall)]
    public static extern void TearDown();
}
