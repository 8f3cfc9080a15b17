using ZelvaEngine;

// Script components the animation tests bind curves to and fire events on.
public class AnimatedScript : MonoBehaviour
{
    public float speed;
    public bool flag;
    public Transform target;
}

public enum EventMood { Calm, Angry }

public class EventReceiver : MonoBehaviour
{
    public static string log = "";

    void NoArgument() { log += "none;"; }
    void WithFloat(float value) { log += "float tenths " + (int)(value * 10f) + ";"; }
    void WithInt(int value) { log += "int " + value + ";"; }
    void WithString(string value) { log += "string " + value + ";"; }
    void WithMood(EventMood mood) { log += "mood " + mood + ";"; }
    void WithTransform(Transform t) { log += "transform " + (t == null ? "null" : t.name) + ";"; }
    void WithEvent(AnimationEvent e) { log += "event " + e.functionName + " " + e.intParameter + " " + e.stringParameter + ";"; }
    // The Animator's records on the event; the clip by its instance ID (the clip getter's call
    // is not bound here).
    void WithInfos(AnimationEvent e)
    {
        object clipID = typeof(AnimatorClipInfo).GetField("m_ClipInstanceID", System.Reflection.BindingFlags.Instance | System.Reflection.BindingFlags.NonPublic).GetValue(e.animatorClipInfo);
        log += "infos " + e.isFiredByAnimator + " " + e.animatorStateInfo.fullPathHash + " " + e.animatorStateInfo.normalizedTime + " " + clipID + " " + e.animatorClipInfo.weight + ";";
    }
    void Twice(int a, int b) { log += "twice;"; }
    void Throws() { throw new System.InvalidOperationException("from the event"); }
}

public class SecondReceiver : MonoBehaviour
{
    void Twice() { EventReceiver.log += "second twice;"; }
    void Throws() { EventReceiver.log += "second throws;"; }
}

// Calls back into the legacy animation tests from an event: the code says what the test does.
public class LegacyEventHook : MonoBehaviour
{
    void Hook(int code) { EventReceiver.log += "hook " + code + ";"; AnimationProbe.LegacyHook(code); }
}

public static class AnimationProbe
{
    [System.Runtime.CompilerServices.MethodImpl(System.Runtime.CompilerServices.MethodImplOptions.InternalCall)]
    public static extern void LegacyHook(int code);

    // Filled by the test: keys (0, 1) and (2, 3).
    [System.Runtime.CompilerServices.MethodImpl(System.Runtime.CompilerServices.MethodImplOptions.InternalCall)]
    public static extern void FillCurve(AnimationCurve curve);

    public static string TakeLog() { string log = EventReceiver.log; EventReceiver.log = ""; return log; }
    public static string TargetName(AnimatedScript script) { return script.target == null ? "null" : script.target.name; }

    public static string Describe(AnimationClip clip)
    {
        return clip.length + " " + clip.startTime + " " + clip.stopTime + " " + clip.legacy + " " + clip.humanMotion +
               " " + clip.frameRate + " " + clip.wrapMode;
    }

    public static string Edit(AnimationClip clip)
    {
        AnimationCurve curve = new AnimationCurve();
        FillCurve(curve);
        clip.SetCurve("Hips", typeof(Transform), "localPosition.y", curve);
        clip.frameRate = 24f;
        clip.wrapMode = WrapMode.Loop;
        clip.localBounds = new Bounds(new Vector3(1f, 2f, 3f), new Vector3(2f, 2f, 2f));
        Bounds back = clip.localBounds;
        string result = Describe(clip) + " " + back.extents.x;
        clip.ClearCurves();
        clip.EnsureQuaternionContinuity();
        return result + " | " + Describe(clip);
    }
}
