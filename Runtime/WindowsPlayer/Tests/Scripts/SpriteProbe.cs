using System;
using ZelvaEngine;
using ZelvaEngine.Sprites;

// Managed calls of the sprite, sprite renderer and sorting-layer bindings inside a started engine.
public static class SpriteProbe
{
    static string Try(Func<string> action)
    {
        try { return action(); }
        catch (Exception e) { return e.GetType().FullName + ":" + e.Message; }
    }
    static Rect MakeRect(float x, float y, float width, float height)
    {
        Rect r = new Rect();
        r.x = x; r.y = y; r.width = width; r.height = height;
        return r;
    }
    static Vector2 MakeVector(float x, float y) { Vector2 v = new Vector2(); v.x = x; v.y = y; return v; }

    public static string Sprites()
    {
        Texture2D texture = new Texture2D(64, 64, TextureFormat.ARGB32, false);
        string outside = Try(() => Sprite.Create(texture, MakeRect(32, 0, 33, 64), MakeVector(0.5f, 0.5f)) == null ? "null" : "made");
        string noTexture = (Sprite.Create(null, MakeRect(0, 0, 1, 1), MakeVector(0, 0)) == null).ToString();

        Vector4 border = new Vector4();
        border.x = 1; border.y = 2; border.z = 3; border.w = 4;
        Sprite sprite = Sprite.Create(texture, MakeRect(0, 0, 32, 16), MakeVector(0, 0), 16, 0, SpriteMeshType.FullRect, border);
        string shape = (sprite.rect.width == 32) + "," + (sprite.pixelsPerUnit == 16) + "," + (sprite.texture == texture) + "," +
                       (sprite.associatedAlphaSplitTexture == null) + "," + sprite.packed + "," + (sprite.textureRect.width == 32) + "," +
                       (sprite.pivot.x == 0 && sprite.pivot.y == 0);
        Bounds bounds = sprite.bounds;
        string box = (bounds.center.x == 1 && bounds.center.y == 0.5f && bounds.extents.x == 1 && bounds.extents.y == 0.5f).ToString();
        string packing = Try(() => sprite.packingMode.ToString());
        string mesh = sprite.vertices.Length + "," + sprite.triangles.Length + "," + sprite.uv.Length + "," +
                      sprite.OverrideGeometry(new Vector2[3], new ushort[] { 0, 1, 2 });
        Vector4 outer = DataUtility.GetOuterUV(sprite), inner = DataUtility.GetInnerUV(sprite), padding = DataUtility.GetPadding(sprite);
        Vector2 minimum = DataUtility.GetMinSize(sprite);
        string uvs = (outer.x == 0 && outer.z == 0.5f && outer.w == 0.25f) + "," +
                     (inner.x * 64 == 1 && inner.y * 64 == 2 && inner.z * 64 == 29 && inner.w * 64 == 12) + "," +
                     (padding.x == 0 && padding.y == 0 && padding.z == 0 && padding.w == 0) + "," + (minimum.x == 4 && minimum.y == 6);

        Sprite tight = Sprite.Create(texture, MakeRect(0, 0, 32, 32), MakeVector(0.5f, 0.5f), 100, 0, SpriteMeshType.Tight);
        Vector2[] triangle = new Vector2[] { MakeVector(0, 0), MakeVector(32, 0), MakeVector(0, 32) };
        bool badCount = tight.OverrideGeometry(triangle, new ushort[] { 0, 1, 2, 0 });
        bool badIndex = tight.OverrideGeometry(triangle, new ushort[] { 0, 1, 3 });
        bool outsideVertex = tight.OverrideGeometry(new Vector2[] { MakeVector(40, 0), MakeVector(1, 1), MakeVector(2, 2) }, new ushort[] { 0, 1, 2 });
        int before = tight.vertices.Length;
        bool replaced = tight.OverrideGeometry(triangle, new ushort[] { 0, 1, 2 });
        string geometry = badCount + "," + badIndex + "," + outsideVertex + "," + before + "," + replaced + "," + tight.vertices.Length + "," + tight.triangles[2];

        GameObject holder = new GameObject("sprite holder");
        SpriteRenderer renderer = holder.AddComponent<SpriteRenderer>();
        string rendererState = (renderer.sprite == null) + ",";
        renderer.sprite = sprite;
        Color tint = new Color();
        tint.r = 1; tint.a = 1;
        renderer.color = tint;
        rendererState += (renderer.sprite == sprite) + "," + (renderer.color.r == 1 && renderer.color.g == 0);
        renderer.sprite = null;
        rendererState += "," + (renderer.sprite == null);
        return outside + "|" + noTexture + "|" + shape + "|" + box + "|" + packing + "|" + mesh + "|" + uvs + "|" + geometry + "|" + rendererState;
    }

    public static string SortingLayers()
    {
        SortingLayer[] layers = SortingLayer.layers;
        return SortingLayer.IDToName(0) + "," + SortingLayer.IDToName(987654) + "," + SortingLayer.NameToID("") + "," +
               SortingLayer.NameToID("no such layer") + "," + SortingLayer.GetLayerValueFromName("") + "," +
               SortingLayer.GetLayerValueFromID(987654) + "," + SortingLayer.IsValid(0) + "," + SortingLayer.IsValid(987654) + "," +
               (layers.Length >= 1) + "," + layers[0].name;
    }
}
