using System;
using System.Collections.Generic;
using ZelvaEngine;

// Managed calls of the LOD group, culling group and occlusion bindings inside a started engine.
public static class VisibilityProbe
{
    static string Try(Action action)
    {
        try { action(); return "done"; }
        catch (Exception e) { return e.GetType().FullName + ":" + e.Message; }
    }

    // Hundredths, so that no float is formatted.
    static string F(float value)
    {
        return ((int)Math.Round(value * 100)).ToString();
    }

    static LOD[] Levels(params float[] heights)
    {
        LOD[] lods = new LOD[heights.Length];
        for (int i = 0; i < heights.Length; ++i)
            lods[i] = new LOD(heights[i], new Renderer[0]);
        return lods;
    }

    // Nine levels are clamped to eight; equal heights refuse the array; heights are limited to
    // 0..1; the renderers come back as their wrappers; forcing and the fade duration check
    // their arguments.
    public static string LODs()
    {
        GameObject owner = new GameObject("lods");
        LODGroup group = owner.AddComponent<LODGroup>();
        group.SetLODs(Levels(0.9f, 0.8f, 0.7f, 0.6f, 0.5f, 0.4f, 0.3f, 0.2f, 0.1f));
        string clamped = group.lodCount + "," + F(group.GetLODs()[7].screenRelativeTransitionHeight);
        group.SetLODs(Levels(0.5f, 0.5f));
        string refused = group.lodCount.ToString();
        MeshRenderer shown = new GameObject("shown").AddComponent<MeshRenderer>();
        LOD[] two = Levels(1.4f, 0.2f);
        two[0].renderers = new Renderer[] { shown, null };
        two[1].fadeTransitionWidth = -3;
        group.SetLODs(two);
        LOD[] back = group.GetLODs();
        string stored = back.Length + "," + F(back[0].screenRelativeTransitionHeight) + "," + F(back[1].screenRelativeTransitionHeight) +
                        "," + F(back[1].fadeTransitionWidth) + "," + (back[0].renderers[0] == shown) + "," + (back[0].renderers[1] == null);
        group.SetLODs(Levels(0.5f));
        string bounds = F(group.size) + "," + (group.localReferencePoint.x == 0);
        // A renderer's box in the group's space: its centre becomes the reference point and its
        // largest extent the size.
        GameObject boxed = new GameObject("boxed");
        boxed.transform.position = new Vector3(10, 0, 0);
        Mesh box = new Mesh();
        box.vertices = new Vector3[] { new Vector3(-1, -1, -1), new Vector3(3, 1, 1) };
        box.RecalculateBounds();
        boxed.AddComponent<MeshFilter>().sharedMesh = box;
        LOD[] one = Levels(0.5f);
        one[0].renderers = new Renderer[] { boxed.AddComponent<MeshRenderer>() };
        group.SetLODs(one);
        bounds += "," + F(group.size) + "," + F(group.localReferencePoint.x);
        group.SetLODs(Levels(0.5f));
        group.size = 4;
        group.fadeMode = LODFadeMode.CrossFade;
        group.animateCrossFading = true;
        string settings = F(group.size) + "," + group.fadeMode + "," + group.animateCrossFading;
        group.ForceLOD(-1);
        group.ForceLOD(group.lodCount);
        string duration = Try(() => LODGroup.crossFadeAnimationDuration = 0) + "," + F(LODGroup.crossFadeAnimationDuration);
        LODGroup.crossFadeAnimationDuration = 2;
        duration += "," + F(LODGroup.crossFadeAnimationDuration);
        LODGroup.crossFadeAnimationDuration = 0.5f;
        // A destroyed group passes every array check and then raises.
        ZelvaEngine.Object.DestroyImmediate(group);
        return clamped + "|" + refused + "|" + stored + "|" + bounds + "|" + settings + "|" + duration + "|" +
               Try(() => group.SetLODs(null));
    }

    static List<string> s_Events = new List<string>();

    // Spheres queried from a first index, refused counts and distances, out-of-range indices
    // (tested before the group), then a cull of the target camera that reports the changes to
    // onStateChanged, and a disposed group.
    public static string Culling()
    {
        CullingGroup group = new CullingGroup();
        BoundingSphere[] spheres = new BoundingSphere[12];
        for (int i = 0; i < spheres.Length; ++i)
            spheres[i] = new BoundingSphere(new Vector3(), 1);
        group.SetBoundingSpheres(spheres);
        int[] result = new int[5];
        string query = group.QueryIndices(false, result, 10) + ":" + result[0] + "," + result[1] + "," + result[2] + "|" +
                       group.QueryIndices(false, null, 0) + "|" + Try(() => group.QueryIndices(false, result, -1));
        group.SetBoundingSphereCount(13);
        string count = group.IsVisible(11) + "," + Try(() => group.IsVisible(12)) + "," + Try(() => group.GetDistance(-1));
        group.SetBoundingDistances(new float[128]);
        group.SetBoundingDistances(new float[] { 5, 3 });
        group.EraseSwapBack(12);
        group.Dispose();

        Camera eye = new GameObject("eye").AddComponent<Camera>();
        CullingGroup watched = new CullingGroup();
        BoundingSphere[] placed = new BoundingSphere[2];
        placed[0] = new BoundingSphere(new Vector3(0, 0, 10), 1);
        placed[1] = new BoundingSphere(new Vector3(0, 0, -10), 1);
        watched.SetBoundingSpheres(placed);
        watched.SetBoundingDistances(new float[] { 5, float.PositiveInfinity });
        watched.targetCamera = eye;
        s_Events.Clear();
        watched.onStateChanged = delegate(CullingGroupEvent e)
        {
            s_Events.Add(e.index + ":" + e.isVisible + ":" + e.currentDistance + ":" + e.hasBecomeVisible);
        };
        eye.Render();
        string events = string.Join(",", s_Events.ToArray()) + "|" + watched.IsVisible(0) + "," + watched.GetDistance(1) + "," +
                        (watched.targetCamera == eye) + "," + watched.enabled;
        watched.enabled = false;
        s_Events.Clear();
        placed[0].position.z = -20;
        eye.Render();
        events += "|" + s_Events.Count + "," + watched.enabled;
        watched.Dispose();
        watched.Dispose();
        string disposed = Try(() => watched.IsVisible(-1)) + "|" + Try(() => watched.IsVisible(0)) + "|" + Try(() => { bool b = watched.enabled; });
        return query + "|" + count + "|" + events + "|" + disposed;
    }

    // A group for the test to finalise without disposing it.
    public static CullingGroup NewGroup()
    {
        return new CullingGroup();
    }

    public static string Occlusion()
    {
        GameObject owner = new GameObject("occluded");
        OcclusionArea area = owner.AddComponent<OcclusionArea>();
        area.center = new Vector3(1, 2, 3);
        area.size = new Vector3(4, 5, 6);
        OcclusionPortal portal = owner.AddComponent<OcclusionPortal>();
        string before = portal.open.ToString();
        portal.open = false;
        return F(area.center.y) + "," + F(area.size.z) + "|" + before + "," + portal.open;
    }
}
