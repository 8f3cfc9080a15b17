using System;
using ZelvaEngine;

// Managed calls of the GUI element, GUI texture and GUI layer bindings inside a started engine.
public static class GUIElementProbe
{
    static string Try(Action action)
    {
        try { action(); return "done"; }
        catch (Exception e) { return e.GetType().FullName + ":" + e.Message; }
    }

    static GUITexture Element(string name, float z, Vector3 scale, Rect inset)
    {
        GameObject owner = new GameObject(name);
        owner.transform.localPosition = new Vector3(0.5f, 0.5f, z);
        owner.transform.localScale = scale;
        GUITexture element = owner.AddComponent<GUITexture>();
        element.pixelInset = inset;
        return element;
    }

    static Rect MakeRect(float x, float y, float width, float height)
    {
        Rect r = new Rect();
        r.x = x; r.y = y; r.width = width; r.height = height;
        return r;
    }

    // Rectangles from the transform and inset, the half-open hit test, the texture's
    // settings and its borders as independent copies.
    public static string Elements()
    {
        int w = Screen.width, h = Screen.height;
        GUITexture full = Element("full", 0, new Vector3(1, 1, 1), new Rect());
        Rect whole = full.GetScreenRect();
        GUITexture square = Element("square", 0, new Vector3(0, 0, 0), MakeRect(-32, -32, 64, 64));
        Rect r = square.GetScreenRect();
        string rects = (w > 0 && h > 0) + "," + (whole.x == 0 && whole.y == 0 && whole.width == w && whole.height == h) + "," +
                       (r.x == w * 0.5f - 32 && r.y == h * 0.5f - 32 && r.width == 64 && r.height == 64);
        float cx = w * 0.5f, cy = h * 0.5f;
        string hits = square.HitTest(new Vector3(cx - 32, cy, 0)) + "," + square.HitTest(new Vector3(cx + 32, cy, 0)) + "," +
                      square.HitTest(new Vector3(cx, cy - 32, 0)) + "," + square.HitTest(new Vector3(cx, cy + 32, 0), null);

        Color tint = new Color(); tint.r = 1; tint.g = 0.5f; tint.b = 0.25f; tint.a = 1;
        string before = (square.color.r == 0.5f && square.color.a == 0.5f) + "," + (square.texture == null);
        square.color = tint;
        Texture2D picture = new Texture2D(4, 2);
        square.texture = picture;
        string settings = before + "," + (square.color.g == 0.5f) + "," + (square.texture == picture) + "," + (square.pixelInset.width == 64);

        RectOffset first = square.border, second = square.border;
        first.left = 7;
        string borders = second.left + "," + square.border.left + ",";
        square.border = first;
        borders += square.border.left + "," + second.left;
        ZelvaEngine.Object.DestroyImmediate(full);
        return rects + "|" + hits + "|" + settings + "|" + borders + "|" + Try(() => full.border = null) + "|" + Try(() => full.GetScreenRect());
    }

    // The layer answers the topmost element registered by its last render, inside its camera's
    // viewport only, never one on layer 2.
    public static string Layer()
    {
        GameObject eye = new GameObject("gui eye");
        Camera camera = eye.AddComponent<Camera>();
        GUILayer layer = eye.AddComponent<GUILayer>();
        float cx = Screen.width * 0.5f, cy = Screen.height * 0.5f;
        GUITexture low = Element("low", 1, new Vector3(1, 1, 1), new Rect());
        GUITexture high = Element("high", 2, new Vector3(0, 0, 0), MakeRect(-10, -10, 20, 20));
        GUITexture ignored = Element("ignored", 5, new Vector3(1, 1, 1), new Rect());
        ignored.gameObject.layer = 2;
        // A textured element is drawn by the camera's render with the GUI texture material.
        high.texture = new Texture2D(4, 4);
        high.border = new RectOffset();
        string beforeRender = (layer.HitTest(new Vector3(cx, cy, 0)) == null).ToString();
        camera.Render();
        string centre = (layer.HitTest(new Vector3(cx, cy, 0)) == high) + "," + (layer.HitTest(new Vector3(cx + 20, cy, 0)) == low);
        camera.rect = MakeRect(0, 0, 0.5f, 1);
        string outside = (layer.HitTest(new Vector3(cx * 1.5f, cy, 0)) == null) + "," + (layer.HitTest(new Vector3(cx * 0.4f, cy, 0)) == low);
        high.enabled = false;
        camera.rect = MakeRect(0, 0, 1, 1);
        string stale = (layer.HitTest(new Vector3(cx, cy, 0)) == high).ToString();
        camera.Render();
        stale += "," + (layer.HitTest(new Vector3(cx, cy, 0)) == low);
        return beforeRender + "|" + centre + "|" + outside + "|" + stale;
    }
}
