using System;
using System.Collections;
using System.Collections.Generic;
using System.Runtime.CompilerServices;
using ZelvaEngine;

// Script classes of the method-table and life-cycle tests. The life-cycle scripts write
// what the engine calls into one journal that the tests read.
public static class LifeJournal
{
    public static List<string> entries = new List<string>();
    public static void Add(string entry) { entries.Add(entry); }
    public static string Joined() { return string.Join(",", entries.ToArray()); }
    public static void Clear() { entries.Clear(); }

    // Destroys the calling behaviour at once (the engine's immediate destruction).
    [MethodImpl(MethodImplOptions.InternalCall)]
    public static extern void DestroyNow(MonoBehaviour behaviour);
}

// Method-table cases.
public class CoroutineStartScript : MonoBehaviour
{
    IEnumerator Start() { yield return null; }
    IEnumerator Main() { yield return null; }
}
public class PlainStartScript : MonoBehaviour
{
    void Start() {}
    void Main() {}
}
public class Foo : MonoBehaviour
{
    void Update(int frames) {}
    IEnumerator LateUpdate() { yield return null; }
    void OnRenderImage(RenderTexture source) {}
    void OnCollisionEnter(int collision) {}
    void OnApplicationQuit(int code) {}
    void OnCollisionExit(Collision a, Collision b) {}
    void OnAudioFilterRead(float[] data, string channels) {}
}
public class TextureImageScript : MonoBehaviour
{
    void OnRenderImage(Texture source, Texture destination) {}
    void OnTriggerEnter(Component other) {}
    void OnCollisionEnter(Collision collision) {}
    void OnAudioFilterRead(float[] data, int channels) {}
}
public class ObjectImageScript : MonoBehaviour
{
    void OnRenderImage(object source, object destination) {}
    void OnCollisionStay(object collision) {}
    void OnApplicationPause(bool paused) {}
    void OnJointBreak(float force) {}
}
public class BaseUpdater : MonoBehaviour
{
    private void Update() {}
    void LateUpdate() {}
}
public class DerivedUpdater : BaseUpdater
{
    void LateUpdate() {}
}
public class StaticUpdater : MonoBehaviour
{
    static void Update() {}
}

// Life-cycle cases.
public class LifeCycleScript : MonoBehaviour
{
    void Awake() { LifeJournal.Add("Awake"); }
    void OnEnable() { LifeJournal.Add("OnEnable"); }
    void Main() { LifeJournal.Add("Main"); }
    void Start() { LifeJournal.Add("Start"); }
    void Update() { LifeJournal.Add("Update"); }
    void LateUpdate() { LifeJournal.Add("LateUpdate"); }
    void OnDisable() { LifeJournal.Add("OnDisable"); }
    void OnDestroy() { LifeJournal.Add("OnDestroy"); }
    void OnCollisionEnter(Collision collision)
    {
        LifeJournal.Add("OnCollisionEnter:" + (collision != null ? "collision" : "null"));
    }
    void OnPreRender() { LifeJournal.Add("OnPreRender"); }
    void OnApplicationPause(bool paused) { LifeJournal.Add("OnApplicationPause:" + paused); }
}
public class ThrowingAwakeScript : MonoBehaviour
{
    void Awake() { LifeJournal.Add("Awake"); throw new InvalidOperationException("awake failed"); }
    void OnEnable() { LifeJournal.Add("OnEnable"); }
    void Start() { LifeJournal.Add("Start"); }
    void Update() { LifeJournal.Add("Update"); }
    void OnDisable() { LifeJournal.Add("OnDisable"); }
}
public class ThrowingUpdateScript : MonoBehaviour
{
    void Update() { LifeJournal.Add("Throw"); throw new InvalidOperationException("update failed"); }
}
public class CountingUpdateScript : MonoBehaviour
{
    void Update() { LifeJournal.Add("Count"); }
}
public class SelfDestroyingUpdateScript : MonoBehaviour
{
    void Update() { LifeJournal.Add("Destroy"); LifeJournal.DestroyNow(this); LifeJournal.Add("After"); }
    void LateUpdate() { LifeJournal.Add("LateUpdate"); }
    void OnDisable() { LifeJournal.Add("OnDisable"); }
    void OnDestroy() { LifeJournal.Add("OnDestroy"); }
}
public class SelfDestroyingAwakeScript : MonoBehaviour
{
    void Awake() { LifeJournal.Add("Awake"); LifeJournal.DestroyNow(this); }
    void OnEnable() { LifeJournal.Add("OnEnable"); }
    void Start() { LifeJournal.Add("Start"); }
}

// Calls with an argument.
public class ArgumentScript : MonoBehaviour
{
    public void TakeInt(int value) { LifeJournal.Add("int:" + value); }
    // Hundredths, so the journal needs no floating-point formatting.
    public void TakeFloat(float value) { LifeJournal.Add("float:" + (int)(value * 100)); }
    public void TakeString(string value) { LifeJournal.Add("string:" + value); }
    public void TakeObject(object value) { LifeJournal.Add("object:" + value); }
    public void TakeNothing() { LifeJournal.Add("nothing"); }
    public void TakeTwo(int a, int b) { LifeJournal.Add("two"); }
    public void TakeLong(long value) { LifeJournal.Add("long:" + value); }
    public void Throws(int value) { throw new ArgumentException("bad " + value); }
}

// The behaviour benchmark's script and its managed baseline: the same Update calls made by
// a C# loop over the instances.
public class BenchUpdateScript : MonoBehaviour
{
    public static long updates;
    public void Update() { updates++; }
}
public static class BenchUpdateLoop
{
    public static void UpdateAll(BenchUpdateScript[] scripts)
    {
        for (int i = 0; i < scripts.Length; i++)
            scripts[i].Update();
    }
}
