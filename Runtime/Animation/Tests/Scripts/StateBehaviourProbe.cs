using System.Runtime.InteropServices;
using ZelvaEngine;


// Receives state machine messages and writes what it got into a log the tests read.
public class StateBehaviourProbe : MonoBehaviour
{
    public static string log = "";

    void OnStateEnter(Animator animator, AnimatorStateInfo info, int layer)
    {
        log += "enter " + info.fullPathHash + " " + info.shortNameHash + " t " + (int)(info.normalizedTime * 100f) + " layer " + layer +
               " by " + (animator == null ? "null" : animator.name) + ";";
    }
    void OnStateExit(Animator animator, AnimatorStateInfo info, int layer, ZelvaEngine.Experimental.Director.AnimatorControllerPlayable controller)
    {
        log += "exit with controller " + (controller == null ? "null" : "set") + ";";
    }
    void OnStateUpdate(Animator animator, AnimatorStateInfo info, int layer)
    {
        throw new System.InvalidOperationException("from the behaviour");
    }
    void OnStateMachineEnter(Object animator, int pathID) { log += "machine enter " + pathID + ";"; }
    // Tears the animator down from inside the message.
    void OnStateIK(Animator animator, AnimatorStateInfo info, int layer)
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
