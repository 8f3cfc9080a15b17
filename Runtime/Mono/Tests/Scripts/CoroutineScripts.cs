using System;
using System.Collections;
using System.Collections.Generic;
using ZelvaEngine;

// What the coroutine tests' scripts did, in order; the tests add their frame phases to it.
public static class CoroutineJournal
{
    static List<string> s_Lines = new List<string>();
    public static void Add(string line) { s_Lines.Add(line); }
    public static string Take()
    {
        string joined = string.Join("|", s_Lines.ToArray());
        s_Lines.Clear();
        return joined;
    }
}

// A script whose coroutines and invokes the tests start by name from the engine.
public class CoroutineProbe : MonoBehaviour
{
    public Coroutine held;
    public Coroutine second;

    // Starts the coroutine method of that name through StartCoroutine(IEnumerator) and keeps
    // the returned object; answers whether one came back.
    public bool Begin(string routine)
    {
        IEnumerator enumerator = (IEnumerator)GetType().GetMethod(routine,
            System.Reflection.BindingFlags.Instance | System.Reflection.BindingFlags.Public |
            System.Reflection.BindingFlags.NonPublic).Invoke(this, null);
        held = StartCoroutine(enumerator);
        return held != null;
    }

    public IEnumerator YieldNull() { CoroutineJournal.Add("before"); yield return null; CoroutineJournal.Add("after"); }
    public IEnumerator EndOfFrame() { CoroutineJournal.Add("before"); yield return new WaitForEndOfFrame(); CoroutineJournal.Add("after"); }
    public IEnumerator Seconds() { CoroutineJournal.Add("before"); yield return new WaitForSeconds(0.5f); CoroutineJournal.Add("after"); }
    public IEnumerator Fixed() { CoroutineJournal.Add("before"); yield return new WaitForFixedUpdate(); CoroutineJournal.Add("after"); }
    public IEnumerator Other() { CoroutineJournal.Add("before"); yield return 42; CoroutineJournal.Add("after"); }
    public IEnumerator Immediate() { CoroutineJournal.Add("ran"); yield break; }

    // Waits for a child coroutine that yields once; resumes inside the child's last step.
    public IEnumerator Parent()
    {
        CoroutineJournal.Add("parent-before");
        yield return StartCoroutine(Child());
        CoroutineJournal.Add("parent-after");
    }
    IEnumerator Child() { CoroutineJournal.Add("child-before"); yield return null; CoroutineJournal.Add("child-after"); }

    // Yielding a coroutine that finished in its first step: StartCoroutine gave null.
    public IEnumerator WaitsForFinished()
    {
        yield return StartCoroutine(Immediate());
        CoroutineJournal.Add("after-finished");
    }

    // Two waiters on one running coroutine: the second is dropped.
    public IEnumerator Long() { yield return null; yield return null; CoroutineJournal.Add("long-done"); }
    public IEnumerator WaitsForLong() { yield return StartCoroutine("Long"); CoroutineJournal.Add("waiter-after"); }
    public IEnumerator FirstWaiter() { yield return second; CoroutineJournal.Add("first-waiter"); }
    public IEnumerator SecondWaiter() { yield return second; CoroutineJournal.Add("second-waiter"); }
    public void BeginTwoWaiters()
    {
        second = StartCoroutine(Long());
        StartCoroutine(FirstWaiter());
        StartCoroutine(SecondWaiter());
    }

    // Stops itself from inside its own step.
    public IEnumerator StopsItself()
    {
        CoroutineJournal.Add("step");
        StopCoroutine("StopsItself");
        yield return null;
        CoroutineJournal.Add("continued");
    }
    public IEnumerator Ticker(string name)
    {
        for (int i = 0; ; ++i)
        {
            CoroutineJournal.Add(name + i);
            yield return null;
        }
    }
    public IEnumerator TickA() { return Ticker("a"); }
    public IEnumerator TickB() { return Ticker("b"); }

    // Started by name with an argument.
    public IEnumerator Named(int count)
    {
        CoroutineJournal.Add("named" + count);
        yield return null;
        CoroutineJournal.Add("named-done");
    }
    public void NotACoroutine(int value) { CoroutineJournal.Add("plain" + value); }
    public bool BeginByName(string name, int value) { held = StartCoroutine(name, value); return held != null; }

    // The exception texts of refused calls ("" when none was raised).
    public string TryStartNull()
    {
        try { StartCoroutine((IEnumerator)null); }
        catch (NullReferenceException e) { return e.Message; }
        return "";
    }
    public string TryInvokeRepeating(float rate)
    {
        try { InvokeRepeating("Tick", 0.0f, rate); }
        catch (ZelvaException e) { return e.Message; }
        return "";
    }

    // Waits on an asynchronous operation the test made.
    public bool WaitFor(AsyncOperation operation, string name)
    {
        held = StartCoroutine(WaitForOperation(operation, name));
        return held != null;
    }
    IEnumerator WaitForOperation(AsyncOperation operation, string name)
    {
        yield return operation;
        CoroutineJournal.Add(name);
    }

    public void Tick() { CoroutineJournal.Add("tick"); }
    public void Tock() { CoroutineJournal.Add("tock"); }
    public void InvokeTick(float time) { Invoke("Tick", time); }
    public void InvokeTock(float time) { Invoke("Tock", time); }
    public void CancelTick() { CancelInvoke("Tick"); }
    public void CancelAll() { CancelInvoke(); }
    public bool IsTicking() { return IsInvoking("Tick"); }
    public bool IsAnyInvoking() { return IsInvoking(); }

    public void StopByName(string name) { StopCoroutine(name); }
    public void StopHeld() { StopCoroutine(held); }
    public void StopAll() { StopAllCoroutines(); }
    public void Forget() { held = null; second = null; }

    // Starts coroutines whose managed objects are dropped at once, then lets the collector
    // run their finalisers.
    public void StartAndDrop(int count)
    {
        for (int i = 0; i < count; ++i)
            StartCoroutine(YieldQuiet());
    }
    IEnumerator YieldQuiet() { yield return null; }
    public static void CollectAndFinalize()
    {
        GC.Collect();
        GC.WaitForPendingFinalizers();
        GC.Collect();
        GC.WaitForPendingFinalizers();
    }
}

// Not a MonoBehaviour: the engine's start check refuses it.
public class NotABehaviourProbe
{
}
