// An Animator-driven character on the builder's animator scene: "Sample Animated Cube" plays
// "Sample Controller" (float "Speed", states "Idle" and "Move"; Move is a looping 1 s clip of
// local x from 0 to 2; Idle -> Move when Speed > 0.5). The input blends Speed in with damping,
// a state behaviour counts footsteps, an animation event plays a footstep sound, and the cube
// keeps the clip's motion because the behaviour has no OnStateMove of its own.
// Each check prints "CA OK <name>" or "CA DIFF <name>: got <x> expected <y>"; the last line is
// "CA END <ok> <diff>". The frame rate is fixed at 50 per second.
using System;
using System.Collections;
using System.Collections.Generic;
using ZelvaEngine;

// The controller's Move state carries a behaviour of this name.
public class SampleAnimatorMoveBehaviour : StateMachineBehaviour
{
    public static int enters, updates, exits;
    public static float lastNormalizedTime;
    public static int lastLayer = -1;
    public static Animator seen;

    public override void OnStateEnter(Animator animator, AnimatorStateInfo stateInfo, int layerIndex)
    {
        enters++;
        lastLayer = layerIndex;
        seen = animator;
    }
    public override void OnStateUpdate(Animator animator, AnimatorStateInfo stateInfo, int layerIndex)
    {
        updates++;
        lastNormalizedTime = stateInfo.normalizedTime;
    }
    public override void OnStateExit(Animator animator, AnimatorStateInfo stateInfo, int layerIndex)
    {
        exits++;
        base.OnStateExit(animator, stateInfo, layerIndex);
    }
}

public class Footsteps : MonoBehaviour
{
    public static List<AnimationEvent> steps = new List<AnimationEvent>();
    public void Footstep(AnimationEvent e) { steps.Add(e); }
}

public class SamplePlayer : MonoBehaviour
{
    int ok, diff, frame;
    bool ended;
    Animator anim;
    Transform body;
    float input;
    float xAtEnter;

    void Check(string name, bool good, object got, object expected)
    {
        if (good) { ok++; Debug.Log("CA OK " + name); }
        else { diff++; Debug.Log("CA DIFF " + name + ": got " + got + " expected " + expected); }
    }
    void Near(string name, float got, float expected, float tol) { Check(name, Mathf.Abs(got - expected) <= tol, got, expected + " +- " + tol); }

    static readonly int SpeedHash = Animator.StringToHash("Speed");
    static readonly int MoveHash = Animator.StringToHash("Move");

    void Start()
    {
        Time.captureFramerate = 50;
        GameObject hero = GameObject.Find("Sample Animated Cube");
        anim = hero.GetComponent<Animator>();
        body = hero.transform;
        hero.AddComponent<Footsteps>();
        AnimationClip move = null;
        foreach (AnimationClip c in anim.runtimeAnimatorController.animationClips)
            if (c.name == "Sample Move") move = c;
        Check("the move clip", move != null, move, "Sample Move");
        AnimationEvent step = new AnimationEvent();
        step.functionName = "Footstep";
        step.time = 0.25f;
        step.intParameter = 1;
        move.AddEvent(step);
        AnimationEvent other = new AnimationEvent();
        other.functionName = "Footstep";
        other.time = 0.75f;
        other.intParameter = 2;
        move.AddEvent(other);
        Check("the clip's events in time order", move.events.Length == 2 && move.events[0].intParameter == 1, move.events.Length, 2);
        AnimationEvent read = move.events[0];
        Check("an event read from the clip is not fired by anything", !read.isFiredByAnimator && !read.isFiredByLegacy && read.animatorClipInfo.clip == null && read.animatorStateInfo.fullPathHash == 0,
              read.isFiredByAnimator + " " + read.animatorStateInfo.fullPathHash, "False 0");
        try { move.AddEvent(null); Check("AddEvent(null) raises", false, "nothing", "ArgumentNullException"); }
        catch (ArgumentNullException) { Check("AddEvent(null) raises", true, null, null); }
        try { move.events = new AnimationEvent[] { step, null }; Check("a null event in the list raises", false, "nothing", "NullReferenceException"); }
        catch (NullReferenceException e) { Check("a null event in the list raises", e.Message == "Element 1 is null", e.Message, "Element 1 is null"); }
        Check("the events stay as they were", move.events.Length == 2, move.events.Length, 2);
        Check("no root motion asked", !anim.applyRootMotion, anim.applyRootMotion, false);
    }

    void Update()
    {
        if (ended) return;
        frame++;
        try { Step(); } catch (Exception e) { diff++; Debug.Log("CA DIFF frame " + frame + ": threw " + e.GetType().Name + ": " + e.Message); End(); }
        if (frame > 300) End();
    }

    void Step()
    {
        // The stick is pushed forward from frame 10 on; the blend parameter follows with damping.
        if (frame >= 10) input = 1f;
        anim.SetFloat(SpeedHash, input, 0.1f, Time.deltaTime);
        if (frame == 12)
        {
            float s = anim.GetFloat(SpeedHash);
            Check("damped Speed is on its way", s > 0.05f && s < 0.9f, s, "between 0.05 and 0.9");
            Check("still idle while Speed is low", anim.GetCurrentAnimatorStateInfo(0).IsName("Idle"), anim.GetCurrentAnimatorStateInfo(0).shortNameHash, "Idle");
        }
        if (frame == 40)
        {
            Near("Speed reached the stick", anim.GetFloat("Speed"), 1f, 0.05f);
            AnimatorStateInfo st = anim.GetCurrentAnimatorStateInfo(0);
            Check("running in Move", st.shortNameHash == MoveHash, st.shortNameHash, MoveHash);
            Check("OnStateEnter once, on layer 0", SampleAnimatorMoveBehaviour.enters == 1 && SampleAnimatorMoveBehaviour.lastLayer == 0 && SampleAnimatorMoveBehaviour.seen == anim,
                  SampleAnimatorMoveBehaviour.enters + " " + SampleAnimatorMoveBehaviour.lastLayer, "1 0");
            Check("OnStateUpdate each frame", SampleAnimatorMoveBehaviour.updates >= 10, SampleAnimatorMoveBehaviour.updates, ">= 10");
            Near("OnStateUpdate sees the state's time", SampleAnimatorMoveBehaviour.lastNormalizedTime, st.normalizedTime, 0.05f);
            float frac = st.normalizedTime - Mathf.Floor(st.normalizedTime);
            Near("the clip moves the cube (no OnStateMove: the Animator writes the motion)", body.localPosition.x, 2f * frac, 0.06f);
        }
        if (frame == 100)
        {
            Check("footsteps fired", Footsteps.steps.Count >= 2, Footsteps.steps.Count, ">= 2");
            if (Footsteps.steps.Count > 0)
            {
                AnimationEvent e = Footsteps.steps[0];
                Check("the footstep comes from the Animator", e.isFiredByAnimator && !e.isFiredByLegacy, e.isFiredByAnimator, true);
                Check("the footstep's state", e.animatorStateInfo.IsName("Move") && e.animatorStateInfo.IsName("Base Layer.Move"), e.animatorStateInfo.fullPathHash, "Base Layer.Move");
                Check("the footstep's clip", e.animatorClipInfo.clip != null && e.animatorClipInfo.clip.name == "Sample Move", e.animatorClipInfo.clip, "Sample Move");
                Near("the footstep's clip weight", e.animatorClipInfo.weight, 1f, 1e-3f);
                Check("left then right", Footsteps.steps.Count < 2 || Footsteps.steps[0].intParameter != Footsteps.steps[1].intParameter, Footsteps.steps.Count, "alternating feet");
            }
            input = 0f;
        }
        if (frame > 100) input = 0f;
        if (frame == 101) { anim.SetFloat(SpeedHash, 0f); anim.Play("Idle"); }
        if (frame == 104)
        {
            Check("back to Idle", anim.GetCurrentAnimatorStateInfo(0).IsName("Idle"), anim.GetCurrentAnimatorStateInfo(0).shortNameHash, "Idle");
            Check("OnStateExit once", SampleAnimatorMoveBehaviour.exits == 1, SampleAnimatorMoveBehaviour.exits, 1);
            Check("the Move behaviour is found", anim.GetBehaviour<SampleAnimatorMoveBehaviour>() != null, null, "a behaviour");
            End();
        }
    }

    void End()
    {
        if (ended) return;
        ended = true;
        Debug.Log("CA END " + ok + " " + diff);
        Application.Quit();
    }
}
