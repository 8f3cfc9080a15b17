using System;
using System.Collections.Generic;
using ZelvaEngine;

// Reads and writes canvases and canvas groups through their script properties.
public static class CanvasBindingProbe
{
    public static string SetModeThroughNested(Canvas nested)
    {
        string before = nested.isRootCanvas + " " + (int)nested.renderMode;
        nested.renderMode = RenderMode.ScreenSpaceOverlay;
        return before + " -> " + (int)nested.renderMode;
    }

    public static string Describe(Canvas canvas)
    {
        return canvas.isRootCanvas + " " + (int)canvas.renderMode + " " + canvas.scaleFactor + " " +
               canvas.referencePixelsPerUnit + " " + canvas.planeDistance + " " + canvas.sortingOrder + " " +
               (canvas.worldCamera == null ? "no camera" : "camera");
    }

    public static string SetRootValues(Canvas canvas)
    {
        canvas.scaleFactor = 2;
        canvas.referencePixelsPerUnit = 50;
        canvas.planeDistance = 7;
        canvas.overridePixelPerfect = true;
        return canvas.scaleFactor + " " + canvas.referencePixelsPerUnit + " " + canvas.planeDistance + " " +
               canvas.overridePixelPerfect;
    }

    public static string Group(CanvasGroup group)
    {
        string before = group.alpha + " " + group.interactable + " " + group.blocksRaycasts + " " + group.ignoreParentGroups;
        group.alpha = 0.25f;
        group.interactable = false;
        group.blocksRaycasts = false;
        group.ignoreParentGroups = true;
        return before + " -> " + group.alpha + " " + group.interactable + " " + group.blocksRaycasts + " " +
               group.ignoreParentGroups;
    }

    public static string NullSelf(Canvas canvas)
    {
        try
        {
            return "mode " + (int)canvas.renderMode;
        }
        catch (NullReferenceException)
        {
            return "NullReferenceException";
        }
    }

    static UIVertex Vertex(float x)
    {
        UIVertex v = new UIVertex();
        v.position = new Vector3(x, x + 1, x + 2);
        v.normal = new Vector3(0, 0, -1);
        v.color = new Color32(10, 20, 30, (byte)x);
        v.uv0 = new Vector2(x, 0);
        v.uv1 = new Vector2(0, x);
        v.tangent = new Vector4(1, 0, 0, x);
        return v;
    }

    public static string Streams()
    {
        var verts = new List<UIVertex> { Vertex(1), Vertex(2), Vertex(3) };
        var positions = new List<Vector3>();
        var colors = new List<Color32>();
        var uv0 = new List<Vector2>();
        var uv1 = new List<Vector2>();
        var normals = new List<Vector3>();
        var tangents = new List<Vector4>();
        var indices = new List<int> { 9, 9, 9, 9, 9 };
        CanvasRenderer.SplitUIVertexStreams(verts, positions, colors, uv0, uv1, normals, tangents, indices);
        string split = string.Join(",", indices.ConvertAll(i => i.ToString()).ToArray()) + " " + positions.Count + " " +
                       positions[2].z + " " + colors[1].a + " " + uv0[2].x + " " + uv1[0].y + " " + tangents[1].w;

        var made = new List<UIVertex>();
        CanvasRenderer.CreateUIVertexStream(made, positions, colors, uv0, uv1, normals, tangents, new List<int> { 0, 0, 1 });
        string created = made.Count + " " + made[0].position.x + " " + made[1].position.x + " " + made[2].position.x + " " +
                         made[1].color.a + " " + made[2].tangent.w + " " + made[0].normal.z;

        var untouched = new List<UIVertex> { Vertex(7) };
        string raised = "none";
        try
        {
            CanvasRenderer.CreateUIVertexStream(untouched, positions, colors, uv0, uv1, normals, tangents, new List<int> { 0, 3 });
        }
        catch (ArgumentException e)
        {
            raised = e.Message;
        }
        return split + " | " + created + " | " + raised + " " + untouched.Count + " " + untouched[0].position.x;
    }

    public static string AdjustWithoutTransform()
    {
        Rect r = RectTransformUtility.PixelAdjustRect(null, null);
        return r.x + " " + r.y + " " + r.width + " " + r.height;
    }

    public static string Renderer(CanvasRenderer renderer)
    {
        renderer.SetColor(new Color(1, 0.5f, 0.25f, 1));
        renderer.SetAlpha(0.5f);
        Color c = renderer.GetColor();
        renderer.materialCount = 2;
        renderer.EnableRectClipping(new Rect(1, 2, 3, 4));
        string clipped = renderer.hasRectClipping.ToString();
        renderer.DisableRectClipping();
        renderer.cull = true;
        return c.g + " " + c.a + " " + renderer.GetAlpha() + " " + renderer.materialCount + " " +
               (renderer.GetMaterial(5) == null ? "null" : "material") + " " + clipped + " " + renderer.hasRectClipping +
               " " + renderer.cull + " " + renderer.isMask;
    }
}
