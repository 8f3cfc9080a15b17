// A small platformer: the player is a character controller that falls onto the sample's floor,
// runs, jumps and lands, and rides a platform that a legacy clip made at run time moves.
// Each check prints "PF OK <name>" or "PF DIFF <name>: got <x> expected <y>"; the last line is
// "PF END <ok> <diff>".
using System;
using System.Collections;
using System.Collections.Generic;
using ZelvaEngine;

// On the hero: counts what its controller runs into.
public class HeroHits : MonoBehaviour
{
    public int hits;
    public string lastHit = "";
    public Vector3 lastNormal;
    void OnControllerColliderHit(ControllerColliderHit hit)
    {
        hits++;
        lastHit = hit.gameObject.name;
        lastNormal = hit.normal;
    }
}

public class SamplePlayer : MonoBehaviour
{
    int ok, diff;
    CharacterController controller;
    Vector3 velocity;
    float gravity = -20f, jumpSpeed = 6f, runSpeed = 3f;
    bool wantJump;
    HeroHits hits;
    float highest;
    bool landedAfterJump, jumped;
    GameObject platform;

    void Check(string name, bool good, object got, object expected)
    {
        if (good) { ok++; Debug.Log("PF OK " + name); }
        else { diff++; Debug.Log("PF DIFF " + name + ": got " + got + " expected " + expected); }
    }
    void Near(string name, float got, float expected, float tol) { Check(name, Mathf.Abs(got - expected) <= tol, got, expected + " +- " + tol); }

    void Start()
    {
        // A steady frame step, so that the jump's arc is the same on every machine.
        Time.captureFramerate = 60;
        GameObject hero = new GameObject("Hero");
        hero.transform.position = new Vector3(-3, 3, 0);
        controller = hero.AddComponent<CharacterController>();
        hits = hero.AddComponent<HeroHits>();
        controller.height = 2f;
        controller.radius = 0.4f;
        controller.center = Vector3.zero;
        controller.slopeLimit = 45f;
        controller.stepOffset = 0.3f;
        Near("controller height", controller.height, 2f, 1e-5f);
        Check("not grounded in the air", !controller.isGrounded, controller.isGrounded, false);

        // The moving platform: a cube animated by a clip made here.
        platform = GameObject.CreatePrimitive(PrimitiveType.Cube);
        platform.name = "Platform";
        platform.transform.position = new Vector3(2, 3, 3);
        AnimationClip clip = new AnimationClip();
        clip.legacy = true;
        clip.SetCurve("", typeof(Transform), "localPosition.x", AnimationCurve.Linear(0f, 2f, 1f, 4f));
        clip.SetCurve("", typeof(Transform), "localPosition.y", AnimationCurve.Constant(0f, 1f, 3f));
        clip.SetCurve("", typeof(Transform), "localPosition.z", AnimationCurve.EaseInOut(0f, 3f, 1f, 3f));
        clip.wrapMode = WrapMode.Once;
        Animation anim = platform.AddComponent<Animation>();
        anim.AddClip(clip, "slide");
        anim.AddClip(clip, "slide again");
        AnimationClip slide = anim.GetClip("slide");
        Check("Animation.GetClip", slide != null && slide.name == "slide" && Mathf.Abs(slide.length - 1f) < 1e-4f, slide, "the clip named slide, 1 s");
        Check("Animation.GetClip of a missing name", anim.GetClip("fly") == null, anim.GetClip("fly"), "null");
        Check("Animation[name]", anim["slide"] != null && anim["slide"].name == "slide", anim["slide"], "the slide state");
        List<string> names = new List<string>();
        foreach (AnimationState s in anim) names.Add(s.name);
        Check("foreach over the states", string.Join(",", names.ToArray()) == "slide,slide again", string.Join(",", names.ToArray()), "slide,slide again");
        anim["slide"].speed = 2f;
        anim.Play("slide");
        Check("Animation.IsPlaying", anim.IsPlaying("slide"), false, true);

        AnimationCurve lin = AnimationCurve.Linear(0, 0, 2, 10);
        Near("Linear curve midway", lin.Evaluate(1f), 5f, 1e-3f);
        AnimationCurve ease = AnimationCurve.EaseInOut(0, 0, 1, 1);
        Near("EaseInOut midway", ease.Evaluate(0.5f), 0.5f, 1e-3f);
        Check("EaseInOut starts slow", ease.Evaluate(0.1f) < 0.1f, ease.Evaluate(0.1f), "< 0.1");
        Near("Constant curve", AnimationCurve.Constant(0, 5, 7).Evaluate(2.5f), 7f, 1e-5f);

        int ground = LayerMask.NameToLayer("Default");
        LayerMask mask = 1 << ground;
        Check("LayerMask from int", mask.value == 1, mask.value, 1);
        int asInt = mask;
        Check("LayerMask to int", asInt == 1, asInt, 1);
        Check("LayerMask.GetMask", LayerMask.GetMask("Default", "Ignore Raycast") == 5, LayerMask.GetMask("Default", "Ignore Raycast"), 5);
        Check("LayerMask.GetMask of an unknown name", LayerMask.GetMask("No Such Layer") == 0, LayerMask.GetMask("No Such Layer"), 0);
        try { LayerMask.GetMask(null); Check("GetMask(null) raises", false, "nothing", "ArgumentNullException"); }
        catch (ArgumentNullException) { Check("GetMask(null) raises", true, null, null); }
        Check("LayerMask.LayerToName", LayerMask.LayerToName(2) == "Ignore Raycast", LayerMask.LayerToName(2), "Ignore Raycast");
        StartCoroutine(Play());
    }

    void Update()
    {
        if (controller == null) return;
        float dt = Time.deltaTime;
        if (controller.isGrounded && velocity.y < 0) velocity.y = -1f;
        if (wantJump && controller.isGrounded) { velocity.y = jumpSpeed; wantJump = false; jumped = true; }
        velocity.y += gravity * dt;
        CollisionFlags flags = controller.Move(velocity * dt);
        if (jumped) highest = Mathf.Max(highest, controller.transform.position.y);
        if (jumped && velocity.y < 0 && (flags & CollisionFlags.Below) != 0) landedAfterJump = true;
    }

    IEnumerator Play()
    {
        yield return new WaitForSeconds(1.0f);
        Check("lands on the floor", controller.isGrounded, controller.isGrounded, true);
        // Capsule of height 2 centred on the transform, floor top at 0.5.
        Near("stands on the floor", controller.transform.position.y, 1.5f, 0.1f);
        Check("OnControllerColliderHit with the floor", hits.hits > 0 && hits.lastHit == "Sample Floor", hits.hits + " " + hits.lastHit, "> 0 Sample Floor");
        Near("the floor's normal", hits.lastNormal.y, 1f, 1e-3f);
        Check("collisionFlags below", (controller.collisionFlags & CollisionFlags.Below) != 0, controller.collisionFlags, "Below");

        float x0 = controller.transform.position.x;
        velocity.x = runSpeed;
        yield return new WaitForSeconds(0.5f);
        Near("controller velocity while running", controller.velocity.x, runSpeed, 0.1f);
        velocity.x = 0;
        Near("runs 1.5 in half a second", controller.transform.position.x - x0, 1.5f, 0.25f);

        wantJump = true;
        yield return new WaitForSeconds(1.2f);
        // v^2 / 2g above the standing height.
        Near("jump apex", highest - 1.5f, jumpSpeed * jumpSpeed / (2 * -gravity), 0.2f);
        Check("lands again", landedAfterJump && controller.isGrounded, landedAfterJump + " " + controller.isGrounded, "True True");

        bool blocked = Physics.CheckCapsule(new Vector3(-3, 1, -3), new Vector3(-3, 2, -3), 0.3f);
        Check("nothing stands at (-3, -3)", !blocked, blocked, false);

        // The platform has slid (at twice the clip's speed) to x = 4 and stopped there.
        Vector3 p = platform.transform.position;
        Near("platform x at the clip's end", p.x, 4f, 1e-3f);
        Near("platform y held constant", p.y, 3f, 1e-3f);
        Near("platform z eased in and out", p.z, 3f, 1e-3f);
        Check("the clip has ended", !platform.GetComponent<Animation>().isPlaying, true, false);

        controller.SimpleMove(new Vector3(0, 0, 2));
        Check("SimpleMove keeps it grounded", controller.isGrounded, controller.isGrounded, true);
        Debug.Log("PF END " + ok + " " + diff);
        Application.Quit();
    }
}
