// Animated objects that destroy themselves, and each other, from their own animation events,
// on the builder's animator scene: "Sample Animated Cube" plays "Sample Controller" (float
// "Speed", states "Idle" and "Move"; Move is a looping 1 s clip "Sample Move"; Idle -> Move
// when Speed > 0.5). The cube is the template of 300 clones; an event at 0.25 s of the move clip
// calls "Step" on each clone's object, all in the same frame. Every animated object of the scene
// gets one of three endings: a third try to destroy themselves at once, which the engine refuses
// inside an animation event (the object stays, whole), and then destroy themselves as the
// refusal says (Destroy); a third destroy themselves (Destroy); and the first clone of the last
// third whose event comes destroys every animated object still alive, those whose events are
// still to come in the same pass included, then itself. The game then plays a fresh clone of
// the template, which must still receive its events.
// Each check prints "AD OK <name>" or "AD DIFF <name>: got <x> expected <y>"; the last line is
// "AD END <ok> <diff>". The frame rate is fixed at 50 per second.
using System;
using System.Collections.Generic;
using ZelvaEngine;

public class SelfDestroyingStep : MonoBehaviour
{
    public enum Ending { Immediate, Deferred, EveryoneElse }
    public Ending ending;
    public static int steps, refusedImmediate, deferred, sweeps, sweptOthers;
    public static List<GameObject> all = new List<GameObject>();
    bool gone;

    public void Step(AnimationEvent e)
    {
        steps++;
        if (gone)
            return; // destroyed at the end of this frame
        gone = true;
        if (ending == Ending.Immediate)
        {
            DestroyImmediate(gameObject);
            if (this != null && gameObject.GetComponent<Animator>() != null)
                refusedImmediate++;
            Destroy(gameObject);
        }
        else if (ending == Ending.Deferred)
        {
            deferred++;
            Destroy(gameObject);
        }
        else
        {
            sweeps++;
            foreach (GameObject other in all)
                if (other != null && other != gameObject)
                {
                    sweptOthers++;
                    Destroy(other);
                }
            Destroy(gameObject);
        }
    }
}

// Only counts: the fresh clone at the end.
public class CountingStep : MonoBehaviour
{
    public int steps;
    public void Step(AnimationEvent e) { steps++; }
}

public class SamplePlayer : MonoBehaviour
{
    const int Clones = 300;
    static readonly int SpeedHash = Animator.StringToHash("Speed");
    int ok, diff, frame, goneAt = -1;
    bool ended;
    GameObject template;
    CountingStep fresh;

    void Check(string name, bool good, object got, object expected)
    {
        if (good) { ok++; Debug.Log("AD OK " + name); }
        else { diff++; Debug.Log("AD DIFF " + name + ": got " + got + " expected " + expected); }
    }

    void Start()
    {
        Time.captureFramerate = 50;
        template = GameObject.Find("Sample Animated Cube");
        Animator anim = template.GetComponent<Animator>();
        AnimationClip move = null;
        foreach (AnimationClip c in anim.runtimeAnimatorController.animationClips)
            if (c.name == "Sample Move") move = c;
        Check("the move clip", move != null, move, "Sample Move");
        AnimationEvent step = new AnimationEvent();
        step.functionName = "Step";
        step.time = 0.25f;
        move.AddEvent(step);
        template.SetActive(false);

        // Every other animated object of the scene ends too (a deferred ending).
        foreach (Animator other in FindObjectsOfType<Animator>())
        {
            if (other.gameObject == template)
                continue;
            SelfDestroyingStep s = other.gameObject.AddComponent<SelfDestroyingStep>();
            s.ending = SelfDestroyingStep.Ending.Deferred;
            SelfDestroyingStep.all.Add(other.gameObject);
        }
        for (int i = 0; i < Clones; ++i)
        {
            GameObject clone = (GameObject)Instantiate(template, new Vector3(i % 20, 0f, i / 20), Quaternion.identity);
            SelfDestroyingStep s = clone.AddComponent<SelfDestroyingStep>();
            s.ending = i % 3 == 0 ? SelfDestroyingStep.Ending.Immediate
                     : i % 3 == 1 ? SelfDestroyingStep.Ending.Deferred
                     : SelfDestroyingStep.Ending.EveryoneElse;
            SelfDestroyingStep.all.Add(clone);
            clone.SetActive(true);
        }
    }

    void Update()
    {
        if (ended) return;
        frame++;
        try { Step(); } catch (Exception e) { diff++; Debug.Log("AD DIFF frame " + frame + ": threw " + e.GetType().Name + ": " + e.Message); End(); }
        if (frame > 400) { Check("the game ended in time", false, frame, "<= 400"); End(); }
    }

    int Alive()
    {
        int n = 0;
        foreach (GameObject o in SelfDestroyingStep.all)
            if (o != null) n++;
        return n;
    }

    void Step()
    {
        // Speed goes to the controller of every animated object still alive: they enter Move.
        foreach (GameObject o in SelfDestroyingStep.all)
            if (o != null)
                o.GetComponent<Animator>().SetFloat(SpeedHash, 1f);
        if (goneAt < 0 && Alive() == 0)
        {
            goneAt = frame;
            Check("every animated object is destroyed", true, null, null);
            Check("events fired", SelfDestroyingStep.steps > 0, SelfDestroyingStep.steps, "> 0");
            Check("destroying at once inside an event is refused, the object left whole", SelfDestroyingStep.refusedImmediate > 0,
                  SelfDestroyingStep.refusedImmediate, "> 0");
            Check("a sweep destroyed others from its event", SelfDestroyingStep.sweeps >= 1 && SelfDestroyingStep.sweptOthers > 0,
                  SelfDestroyingStep.sweeps + " " + SelfDestroyingStep.sweptOthers, ">= 1 and > 0");
            int playing = 0;
            foreach (Animator a in FindObjectsOfType<Animator>())
                if (a.gameObject.activeInHierarchy) playing++;
            Check("no animator is left playing", playing == 0, playing, 0);
            GameObject clone = (GameObject)Instantiate(template);
            fresh = clone.AddComponent<CountingStep>();
            clone.SetActive(true);
        }
        if (goneAt >= 0 && fresh != null)
            fresh.GetComponent<Animator>().SetFloat(SpeedHash, 1f);
        if (goneAt >= 0 && frame == goneAt + 150)
        {
            Check("a fresh clone still plays its events", fresh != null && fresh.steps >= 1, fresh != null ? fresh.steps : -1, ">= 1");
            End();
        }
        if (frame == 300 && goneAt < 0)
        {
            Check("every animated object is destroyed", false, Alive(), 0);
            End();
        }
    }

    void End()
    {
        if (ended) return;
        ended = true;
        Debug.Log("AD END " + ok + " " + diff);
        Application.Quit();
    }
}
