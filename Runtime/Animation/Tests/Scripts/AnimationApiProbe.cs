using System.Runtime.CompilerServices;
using ZelvaEngine;

// The animation script API from the managed side: each method runs one group of calls and
// answers what it saw as one line, exceptions included by type and message.
public static class AnimationApiProbe
{
    // Registered by the tests: the native description converted from the managed one.
    [MethodImpl(MethodImplOptions.InternalCall)]
    static extern string Convert(ref HumanDescription description);

    static string Try(System.Action call)
    {
        try
        {
            call();
            return "none";
        }
        catch (System.Exception e)
        {
            return e.GetType().Name + " \"" + e.Message + "\"";
        }
    }

    public static string ConvertFull()
    {
        HumanDescription d = new HumanDescription();
        d.human = new HumanBone[2];
        d.human[0].boneName = "b_Hips";
        d.human[0].humanName = "Hips";
        HumanLimit kept = new HumanLimit();
        kept.useDefaultValues = true;
        kept.min = new Vector3(-1, -2, -3);
        d.human[0].limit = kept;
        d.human[1].boneName = "b_Spine";
        d.human[1].humanName = "Spine";
        HumanLimit own = new HumanLimit();
        own.min = new Vector3(-10, -20, -30);
        own.max = new Vector3(10, 20, 30);
        own.center = new Vector3(1, 1, 1);
        own.axisLength = 0.25f;
        d.human[1].limit = own;
        d.skeleton = new SkeletonBone[1];
        d.skeleton[0].name = "b_Hips";
        d.skeleton[0].position = new Vector3(1, 2, 3);
        d.skeleton[0].rotation = new Quaternion(0, 0, 0.6f, 0.8f);
        d.skeleton[0].scale = new Vector3(2, 2, 2);
        d.skeleton[0].transformModified = 5;
        d.upperArmTwist = 0.1f;
        d.lowerArmTwist = 0.2f;
        d.upperLegTwist = 0.3f;
        d.lowerLegTwist = 0.4f;
        d.armStretch = 0.5f;
        d.legStretch = 0.6f;
        d.feetSpacing = 0.7f;
        d.hasTranslationDoF = true;
        return Convert(ref d);
    }

    // No human array, an empty skeleton array.
    public static string ConvertEmpty()
    {
        HumanDescription d = new HumanDescription();
        d.skeleton = new SkeletonBone[0];
        return Convert(ref d);
    }

    public static string TraitTables()
    {
        return HumanTrait.BoneCount + " " + HumanTrait.BoneName.Length + " " + HumanTrait.BoneName[0] + " " +
               HumanTrait.MuscleCount + " " + HumanTrait.MuscleName.Length + " | parent " +
               HumanTrait.GetParentBone(54) + " " + HumanTrait.GetParentBone(-1) + " " + HumanTrait.GetParentBone(0) +
               " " + HumanTrait.GetParentBone(3) + " | required " + HumanTrait.RequiredBone(24) + " " +
               HumanTrait.RequiredBone(-1) + " " + HumanTrait.RequiredBone(0) + " " + HumanTrait.RequiredBoneCount +
               " | muscle " + HumanTrait.MuscleFromBone(54, 0) + " " + HumanTrait.MuscleFromBone(-1, 0) + " " +
               HumanTrait.BoneFromMuscle(92) + " " + HumanTrait.BoneFromMuscle(-1) + " " +
               HumanTrait.BoneFromMuscle(HumanTrait.MuscleFromBone(1, 2)) + " | limits " +
               HumanTrait.GetMuscleDefaultMin(92) + " " + HumanTrait.GetMuscleDefaultMax(-1);
    }

    public static string CurveEdges()
    {
        AnimationCurve curve = new AnimationCurve();
        string line = "wrap " + (int)curve.preWrapMode + " " + (int)curve.postWrapMode;
        curve.preWrapMode = (WrapMode)2;
        line += " " + (int)curve.preWrapMode;
        curve.preWrapMode = (WrapMode)4;
        line += " " + (int)curve.preWrapMode;
        curve.preWrapMode = (WrapMode)3;
        line += " " + (int)curve.preWrapMode;
        line += " | empty keys " + (curve.keys != null ? curve.keys.Length.ToString() : "null");
        curve.keys = new Keyframe[] { new Keyframe(2, 20), new Keyframe(0, 0), new Keyframe(1, 10) };
        line += " | sorted " + curve[0].time + " " + curve[1].time + " " + curve[2].time;
        line += " | AddKey at 1: " + curve.AddKey(1, 99) + " keys " + curve.length + " value " + curve[1].value;
        line += " | AddKey(Keyframe) " + curve.AddKey(new Keyframe(3, 30, 4, 5)) + " slopes " + curve[3].inTangent + " " +
                curve[3].outTangent;
        line += " | Evaluate(0.5) " + curve.Evaluate(0.5f);
        line += " | MoveKey(-1) " + Try(() => curve.MoveKey(-1, new Keyframe(0, 0)));
        line += " | SmoothTangents(count) " + Try(() => curve.SmoothTangents(curve.length, 0));
        line += " | GetKey(count) " + Try(() => { Keyframe k = curve[curve.length]; });
        line += " | RemoveKey(-1) " + Try(() => curve.RemoveKey(-1));
        curve.RemoveKey(0);
        line += " | after RemoveKey(0) " + curve.length + " first " + curve[0].time;
        curve.keys = null;
        line += " | null keys " + curve.length;
        AnimationCurve made = new AnimationCurve(new Keyframe(1, 1), new Keyframe(0, 0));
        line += " | made " + made.length + " first " + made[0].time;
        return line;
    }

    public static AnimationState held;

    public static string Legacy(Animation animation)
    {
        string line = "count " + animation.GetStateCount();
        line += " | at -1 " + Try(() => animation.GetStateAtIndex(-1));
        line += " | at count " + Try(() => animation.GetStateAtIndex(animation.GetStateCount()));
        AnimationState first = animation.GetStateAtIndex(0);
        held = first;
        line += " | at 0 " + first.name + " same " + object.ReferenceEquals(first, animation.GetState(first.name)) +
                " missing " + (animation.GetState("Nope") == null);
        animation.localBounds = new Bounds(new Vector3(1, 2, 3), new Vector3(2, 2, 2));
        Bounds b = animation.localBounds;
        line += " | bounds " + b.center.x + " " + b.extents.z;
        animation.cullingType = (AnimationCullingType)3;
        line += " | culling " + (int)animation.cullingType;
        animation.animateOnlyIfVisible = false;
        line += " " + (int)animation.cullingType + " " + animation.animateOnlyIfVisible;
        animation.animateOnlyIfVisible = true;
        line += " " + (int)animation.cullingType + " " + animation.animateOnlyIfVisible;
        animation.cullingType = AnimationCullingType.AlwaysAnimate;
        first.normalizedTime = 0.5f;
        line += " | time " + first.time + " normalized " + first.normalizedTime;
        first.normalizedSpeed = 2;
        line += " | speed " + first.speed + " normalized " + first.normalizedSpeed;
        line += " | play missing " + animation.Play("Nope");
        first.layer = 3;
        first.name = "Renamed";
        line += " | layer " + first.layer + " name " + first.name + " found " + (animation.GetState("Renamed") != null);
        return line;
    }

    public static string Sample(Animation animation) { animation.Sample(); return "sampled"; }

    public static string HeldWeight()
    {
        return Try(() => { float w = held.weight; });
    }

    public static string Mixing(Animation animation, Transform mix)
    {
        AnimationState state = animation.GetStateAtIndex(0);
        string line = "null transform " + Try(() => state.AddMixingTransform(null));
        state.RemoveMixingTransform(mix);
        return line;
    }

    public static string Events(AnimationClip clip, Object reference)
    {
        AnimationEvent[] bad = new AnimationEvent[5];
        for (int i = 0; i < bad.Length; ++i)
            if (i != 3)
                bad[i] = new AnimationEvent();
        string line = "null element " + Try(() => clip.events = bad) + " kept " + clip.events.Length;
        AnimationEvent late = new AnimationEvent();
        late.time = 2;
        late.functionName = "Late";
        late.objectReferenceParameter = reference;
        AnimationEvent early = new AnimationEvent();
        early.time = 1;
        early.functionName = "Early";
        early.intParameter = 7;
        early.stringParameter = "s";
        clip.events = new AnimationEvent[] { late, early };
        clip.AddEvent(new AnimationEvent());
        AnimationEvent[] read = clip.events;
        line += " | " + read.Length;
        foreach (AnimationEvent e in read)
            line += " " + e.time + ":" + e.functionName + ":" + e.intParameter + ":" + e.stringParameter + ":" +
                    (e.objectReferenceParameter != null ? e.objectReferenceParameter.name : "null") + ":" +
                    (e.animationState == null) + ":" + e.isFiredByLegacy + ":" + e.isFiredByAnimator;
        return line;
    }

    public static string NewClip()
    {
        AnimationClip clip = new AnimationClip();
        clip.frameRate = 24;
        return "legacy " + clip.legacy + " rate " + clip.frameRate + " events " + clip.events.Length;
    }

    public static string HumanBuildWithoutObject()
    {
        HumanDescription d = new HumanDescription();
        Avatar avatar = AvatarBuilder.BuildHumanAvatar(null, d);
        return (avatar != null) + " " + avatar.isValid + " " + avatar.isHuman;
    }

    static string ClipName(AnimationClip clip) { return clip != null ? clip.name : "null"; }

    public static string Overrides(AnimatorOverrideController o, RuntimeAnimatorController b, AnimationClip limp,
                                   AnimationClip run)
    {
        string line = "base " + (o.runtimeAnimatorController == null ? "null" : "set") + " empty " + o.clips.Length +
                      " " + ControllerClips(o).Split(' ')[0];
        o.runtimeAnimatorController = b;
        line += " | base " + ClipName(b.animationClips[0]) + " " + ClipName(b.animationClips[1]);
        o["Walk"] = limp;
        line += " | Walk " + ClipName(o["Walk"]) + " " + ClipName(o[b.animationClips[0]]);
        line += " | Run " + ClipName(o[run]) + " " + ClipName(o.clips[1].overrideClip);
        AnimationClipPair[] pairs = o.clips;
        line += " | pairs";
        foreach (AnimationClipPair p in pairs)
            line += " " + ClipName(p.originalClip) + ":" + ClipName(p.overrideClip);
        line += " | missing " + ClipName(o["Nope"]);
        AnimatorOverrideController made = new AnimatorOverrideController();
        line += " | new base " + (made.runtimeAnimatorController == null ? "null" : "set") + " pairs " + made.clips.Length;
        return line;
    }

    // Clearing the override of "Walk": the base clip plays again.
    public static string ClearWalk(AnimatorOverrideController o)
    {
        o[o.clips[0].originalClip] = null;
        return ClipName(o["Walk"]) + " " + ClipName(o.clips[0].overrideClip);
    }

    public static string ControllerClips(RuntimeAnimatorController controller)
    {
        AnimationClip[] clips = controller.animationClips;
        string line = clips.Length.ToString();
        foreach (AnimationClip clip in clips)
            line += " " + (clip != null ? clip.name : "null");
        return line;
    }

    public static string AvatarQueries(Avatar avatar)
    {
        Vector3 sign = avatar.GetLimitSign(30);
        return HumanTrait.HasCollider(avatar, 24) + " " + HumanTrait.HasCollider(avatar, 0) + " | " +
               avatar.GetAxisLength(0) + " " + sign.x + " " + sign.y + " " + sign.z + " " +
               avatar.GetPreRotation(30).w + " " + avatar.GetPostRotation(3).w + " " +
               avatar.GetZYRoll(30, new Vector3(1, 2, 3)).w + " " +
               avatar.GetZYPostQ(3, Quaternion.identity, Quaternion.identity).w + " | null " +
               Try(() => HumanTrait.HasCollider(null, 0));
    }
}
