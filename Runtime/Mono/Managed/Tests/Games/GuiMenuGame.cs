// A main menu and an inventory window in the automatic GUI layout, and a canvas HUD with a
// score text and a health bar image. Each check prints "GM OK <name>" or "GM DIFF ..."; the
// last line is "GM END <ok> <diff>". It runs in the windowed player.
using System;
using System.Collections.Generic;
using ZelvaEngine;

public class SamplePlayer : MonoBehaviour
{
    int ok, diff, frames, repaints;
    bool menuChecked, hudChecked;

    // menu state
    bool soundOn = true;
    string playerName = "Hero";
    Vector2 scroll;
    Rect inventoryRect = new Rect(400, 20, 150, 20);
    List<string> inventory = new List<string> { "Sword", "Shield", "Potion", "Bow", "Arrows", "Map", "Key", "Torch", "Rope", "Bread" };
    Rect lastItem, title, play, options, left, right, row, toggle, nameField, list, firstItem, windowItem;
    int windowCalls, typedUsed;
    bool focusName;
    Vector2 shownScroll;
    string focusedName = "";
    Queue<Event> typing = new Queue<Event>();

    // HUD
    Canvas canvas;
    RectTransform healthBar, scoreText;
    CanvasRenderer barRenderer, textRenderer;
    TextGenerator generator = new TextGenerator();
    Font font;

    void Check(string name, bool good, object got, object expected)
    {
        if (good) { ok++; Debug.Log("GM OK " + name); }
        else { diff++; Debug.Log("GM DIFF " + name + ": got " + got + " expected " + expected); }
    }

    static bool Near(float a, float b) { return Mathf.Abs(a - b) < 0.5f; }

    void Start()
    {
        font = Resources.GetBuiltinResource<Font>("Arial.ttf");
        if (font == null)
            font = Font.CreateDynamicFontFromOSFont("Arial", 16);

        GameObject hud = new GameObject("HUD");
        canvas = hud.AddComponent<Canvas>();
        canvas.renderMode = RenderMode.ScreenSpaceOverlay;

        GameObject bar = new GameObject("HealthBar", typeof(RectTransform), typeof(CanvasRenderer));
        bar.transform.SetParent(hud.transform, false);
        healthBar = bar.GetComponent<RectTransform>();
        healthBar.anchorMin = new Vector2(0, 1);
        healthBar.anchorMax = new Vector2(0, 1);
        healthBar.pivot = new Vector2(0, 1);
        healthBar.anchoredPosition = new Vector2(10, -10);
        healthBar.sizeDelta = new Vector2(200, 20);
        barRenderer = bar.GetComponent<CanvasRenderer>();
        Texture2D red = new Texture2D(4, 4);
        Color[] pixels = new Color[16];
        for (int i = 0; i < pixels.Length; i++) pixels[i] = Color.red;
        red.SetPixels(pixels);
        red.Apply();
        barRenderer.SetMaterial(Canvas.GetDefaultCanvasMaterial(), 0);
        barRenderer.SetTexture(red);
        barRenderer.SetMesh(Quad(healthBar.rect));
        barRenderer.SetColor(new Color(1, 1, 1, 0.8f));

        GameObject text = new GameObject("Score", typeof(RectTransform), typeof(CanvasRenderer));
        text.transform.SetParent(hud.transform, false);
        scoreText = text.GetComponent<RectTransform>();
        scoreText.anchorMin = scoreText.anchorMax = new Vector2(1, 1);
        scoreText.pivot = new Vector2(1, 1);
        scoreText.anchoredPosition = new Vector2(-10, -10);
        scoreText.sizeDelta = new Vector2(160, 30);
        textRenderer = text.GetComponent<CanvasRenderer>();
        ShowScore(1200);
    }

    Mesh Quad(Rect r)
    {
        Mesh mesh = new Mesh();
        mesh.vertices = new[] { new Vector3(r.xMin, r.yMin), new Vector3(r.xMin, r.yMax), new Vector3(r.xMax, r.yMax), new Vector3(r.xMax, r.yMin) };
        mesh.uv = new[] { new Vector2(0, 0), new Vector2(0, 1), new Vector2(1, 1), new Vector2(1, 0) };
        mesh.triangles = new[] { 0, 1, 2, 2, 3, 0 };
        return mesh;
    }

    void ShowScore(int score)
    {
        TextGenerationSettings settings = new TextGenerationSettings();
        settings.font = font;
        settings.fontSize = 18;
        settings.color = Color.white;
        settings.scaleFactor = 1;
        settings.lineSpacing = 1;
        settings.textAnchor = TextAnchor.MiddleRight;
        settings.generationExtents = scoreText.rect.size;
        settings.pivot = scoreText.pivot;
        settings.horizontalOverflow = HorizontalWrapMode.Overflow;
        settings.verticalOverflow = VerticalWrapMode.Overflow;
        generator.Populate("Score " + score, settings);
        IList<UIVertex> verts = generator.verts;
        Mesh mesh = new Mesh();
        Vector3[] positions = new Vector3[verts.Count];
        Vector2[] uvs = new Vector2[verts.Count];
        Color32[] colors = new Color32[verts.Count];
        List<int> triangles = new List<int>();
        for (int i = 0; i < verts.Count; i++)
        {
            positions[i] = verts[i].position;
            uvs[i] = verts[i].uv0;
            colors[i] = verts[i].color;
        }
        for (int q = 0; q + 3 < verts.Count; q += 4)
            triangles.AddRange(new[] { q, q + 1, q + 2, q + 2, q + 3, q });
        mesh.vertices = positions;
        mesh.uv = uvs;
        mesh.colors32 = colors;
        mesh.triangles = triangles.ToArray();
        textRenderer.SetMaterial(font.material, 0);
        textRenderer.SetTexture(font.material.mainTexture);
        textRenderer.SetMesh(mesh);
    }

    void OnGUI()
    {
        Event e = Event.current;
        bool repaint = e.type == EventType.Repaint;
        if (repaint) repaints++;

        GUILayout.BeginArea(new Rect(20, 20, 300, 420));
        GUILayout.Label("Main menu");
        if (repaint) title = GUILayoutUtility.GetLastRect();
        if (GUILayout.Button("Play", GUILayout.Height(40))) Debug.Log("play pressed");
        if (repaint) play = GUILayoutUtility.GetLastRect();
        if (GUILayout.Button("Options")) Debug.Log("options pressed");
        if (repaint) options = GUILayoutUtility.GetLastRect();
        GUILayout.BeginHorizontal();
        GUILayout.Button("<", GUILayout.Width(60));
        if (repaint) left = GUILayoutUtility.GetLastRect();
        GUILayout.FlexibleSpace();
        GUILayout.Button(">", GUILayout.Width(60));
        if (repaint) right = GUILayoutUtility.GetLastRect();
        GUILayout.EndHorizontal();
        if (repaint) row = GUILayoutUtility.GetLastRect();
        soundOn = GUILayout.Toggle(soundOn, "Sound");
        if (repaint) toggle = GUILayoutUtility.GetLastRect();
        GUILayout.BeginHorizontal();
        GUILayout.Label("Name", GUILayout.Width(50));
        // Typing is played into the name field as key events of our own, one per repaint.
        Event real = e;
        Event typed = repaint && typing.Count > 0 && GUI.GetNameOfFocusedControl() == "name" ? typing.Dequeue() : null;
        if (typed != null) Event.current = typed;
        GUI.SetNextControlName("name");
        playerName = GUILayout.TextField(playerName, 12, GUILayout.ExpandWidth(true));
        if (typed != null) { typedUsed += typed.type == EventType.Used ? 1 : 0; Event.current = real; }
        if (focusName) { GUI.FocusControl("name"); focusName = false; }
        if (repaint) focusedName = GUI.GetNameOfFocusedControl();
        if (repaint) nameField = GUILayoutUtility.GetLastRect();
        GUILayout.EndHorizontal();
        scroll = GUILayout.BeginScrollView(scroll, GUILayout.Height(100));
        if (repaint) shownScroll = scroll;
        for (int i = 0; i < inventory.Count; i++)
        {
            GUILayout.Label(inventory[i]);
            if (repaint && i == 0) firstItem = GUILayoutUtility.GetLastRect();
            if (repaint && i == inventory.Count - 1) lastItem = GUILayoutUtility.GetLastRect();
        }
        GUILayout.EndScrollView();
        if (repaint) list = GUILayoutUtility.GetLastRect();
        GUILayout.EndArea();

        inventoryRect = GUILayout.Window(1, inventoryRect, DrawInventory, "Inventory");

        if (repaint && frames >= 5 && !menuChecked)
        {
            menuChecked = true;
            CheckMenu();
        }
    }

    void DrawInventory(int id)
    {
        windowCalls++;
        GUILayout.Label("Gold: 35");
        for (int i = 0; i < 3; i++)
            GUILayout.Button(inventory[i]);
        if (Event.current.type == EventType.Repaint) windowItem = GUILayoutUtility.GetLastRect();
        GUI.DragWindow();
    }

    void CheckMenu()
    {
        Check("skin has a button style", GUI.skin != null && GUI.skin.button != null, GUI.skin, "a skin");
        Check("FindStyle(\"button\") is skin.button", GUI.skin.FindStyle("button") == GUI.skin.button, GUI.skin.FindStyle("button"), GUI.skin.button);
        Check("FindStyle of a missing style is null", GUI.skin.FindStyle("no such style") == null, GUI.skin.FindStyle("no such style"), "null");
        GUISkin original = GUI.skin;
        GUISkin custom = ScriptableObject.CreateInstance<GUISkin>();
        custom.button.fontSize = 30;
        GUI.skin = custom;
        Check("a skin of our own", GUI.skin == custom && GUI.skin.button.fontSize == 30, GUI.skin.button.fontSize, 30);
        Check("a bigger font makes a taller button", custom.button.CalcSize(new GUIContent("Play")).y > original.button.CalcSize(new GUIContent("Play")).y,
              custom.button.CalcSize(new GUIContent("Play")).y, "> " + original.button.CalcSize(new GUIContent("Play")).y);
        GUI.skin = null;
        Check("null skin is the built-in one again", GUI.skin == original, GUI.skin, original);
        GUIStyle named = "box";
        Check("a style from its name", named == GUI.skin.box, named, GUI.skin.box);
        Check("Play button height option", Near(play.height, 40), play.height, 40);
        Check("buttons stacked below the title", play.y >= title.yMax && options.y >= play.yMax, title + " " + play + " " + options, "increasing y");
        Check("buttons share the width", Near(play.width, options.width) && play.width > 200, play.width + " " + options.width, "> 200, equal");
        Check("area-relative positions", play.x < 20 && title.y < 20, play.x + " " + title.y, "< 20 (inside the area's origin)");
        Check("fixed widths in a row", Near(left.width, 60) && Near(right.width, 60), left.width + " " + right.width, 60);
        Check("flexible space pushes the right button to the end", right.x - left.xMax > 100 && right.xMax <= 300, left + " " + right, "a gap > 100 inside 300");
        Check("row contains both buttons", row.x <= left.x && row.xMax >= right.xMax, row, "around both");
        Check("toggle below the row", toggle.y >= row.yMax, toggle.y, ">= " + row.yMax);
        Check("text field takes the rest of its row", nameField.width > 150, nameField.width, "> 150");
        Check("scroll view height option", Near(list.height, 100), list.height, 100);
        Check("ten items run past the scroll view", lastItem.yMax > 200, lastItem.yMax, "> 200 (the view is 100 high)");
        Check("items leave room for the scrollbar", firstItem.xMax < list.width - 10, firstItem.xMax, "< " + (list.width - 10));
        Check("scroll content starts at its own origin", firstItem.y < 10 && firstItem.x < 10, firstItem, "near (0, 0)");
        Check("window function called", windowCalls > 0, windowCalls, "> 0");
        Check("layout window grew to its contents", inventoryRect.height > 80, inventoryRect.height, "> 80");
        Check("layout window kept its given width", Near(inventoryRect.width, 150), inventoryRect.width, 150);
        Check("layout window kept its position", Near(inventoryRect.x, 400) && Near(inventoryRect.y, 20), inventoryRect, "(400, 20)");
        Check("last window control inside the window", windowItem.yMax <= inventoryRect.height && windowItem.width > 50, windowItem, "inside " + inventoryRect);
    }

    void CheckHud()
    {
        Check("health bar size", Near(healthBar.rect.width, 200) && Near(healthBar.rect.height, 20), healthBar.rect, "200 x 20");
        Vector3[] local = new Vector3[4];
        healthBar.GetLocalCorners(local);
        Check("local corners span the rect", Near(local[2].x - local[0].x, 200) && Near(local[2].y - local[0].y, 20) && Near(local[1].x, local[0].x),
              local[0] + " " + local[2], "200 x 20");
        Vector3[] world = new Vector3[4];
        healthBar.GetWorldCorners(world);
        Vector2 center = (world[0] + world[2]) * 0.5f;
        Check("health bar at the top left of the screen", world[0].x < 20 && world[1].y > Screen.height - 20, world[0] + " " + world[1], "top left");
        Check("screen point inside the bar", RectTransformUtility.RectangleContainsScreenPoint(healthBar, center), center, "inside");
        Check("screen point inside the bar (null camera)", RectTransformUtility.RectangleContainsScreenPoint(healthBar, center, null), center, "inside");
        Check("far screen point outside the bar", !RectTransformUtility.RectangleContainsScreenPoint(healthBar, new Vector2(Screen.width - 5, 5)), "inside", "outside");
        Vector2 localPoint;
        bool hit = RectTransformUtility.ScreenPointToLocalPointInRectangle(healthBar, center, null, out localPoint);
        Check("screen point to local point", hit && Near(localPoint.x, 100) && Near(localPoint.y, -10), localPoint, "(100, -10)");
        Vector3[] scoreCorners = new Vector3[4];
        scoreText.GetWorldCorners(scoreCorners);
        Check("score text at the top right", scoreCorners[2].x > Screen.width - 20 && scoreCorners[2].y > Screen.height - 20, scoreCorners[2], "top right");

        Check("generator made quads", generator.vertexCount > 0 && generator.vertexCount % 4 == 0, generator.vertexCount, "a multiple of 4");
        Check("verts list matches the count", generator.verts.Count == generator.vertexCount, generator.verts.Count, generator.vertexCount);
        Check("one line of text", generator.lineCount == 1 && generator.lines.Count == 1, generator.lineCount, 1);
        Check("characters of the text", generator.characterCount >= "Score 1200".Length, generator.characterCount, ">= 10");
        float width = generator.GetPreferredWidth("Score 1200", Settings());
        float wider = generator.GetPreferredWidth("Score 1200000", Settings());
        Check("longer text is wider", width > 10 && wider > width, width + " " + wider, "growing");
        ShowScore(1300);

        font.RequestCharactersInTexture("S", 18);
        CharacterInfo info;
        bool found = font.GetCharacterInfo('S', out info, 18);
        Check("character info of S", found && info.width > 0, info.width, "> 0");
        Check("character ascent is the font's", found && info.ascent == font.ascent, info.ascent, font.ascent);
        CharacterInfo[] table = font.characterInfo;
        bool sameAscent = table.Length > 0;
        foreach (CharacterInfo entry in table) sameAscent &= entry.ascent == font.ascent;
        Check("character table carries the ascent", sameAscent, table.Length + " entries", "each with ascent " + font.ascent);
        Check("glyph metrics", found && info.glyphWidth > 0 && info.glyphHeight > 0 && info.maxY > info.minY && info.advance >= info.glyphWidth - 2,
              info.glyphWidth + "x" + info.glyphHeight + " advance " + info.advance, "a visible glyph");
        Check("canvas renderer colour", Mathf.Abs(barRenderer.GetColor().a - 0.8f) < 0.01f, barRenderer.GetColor(), "alpha 0.8");
    }

    TextGenerationSettings Settings()
    {
        TextGenerationSettings s = new TextGenerationSettings();
        s.font = font;
        s.fontSize = 18;
        s.scaleFactor = 1;
        s.lineSpacing = 1;
        s.color = Color.white;
        return s;
    }

    void Update()
    {
        frames++;
        if (frames == 8 && !hudChecked)
        {
            hudChecked = true;
            try { CheckHud(); }
            catch (Exception ex) { diff++; Debug.Log("GM DIFF HUD checks threw " + ex.GetType().Name + ": " + ex.Message + "\n" + ex.StackTrace); }
        }
        if (frames == 20)
            scroll = new Vector2(0, 40);
        if (frames == 24)
            Check("the inventory stays scrolled", Mathf.Abs(shownScroll.y - 40) < 0.01f, shownScroll, "(0, 40)");
        if (frames == 9)
        {
            focusName = true;
            foreach (string key in new[] { "#z", "backspace", "x", "!", "a", "b", "c", "d", "e", "f", "g", "h", "i" })
                typing.Enqueue(Event.KeyboardEvent(key));
        }
        if (frames == 30)
        {
            // "Hero", +Z, -Z, then "x!abcdefghi" up to the field's 12 characters.
            Check("typed into the name field", playerName == "Herox!abcdef", playerName, "Herox!abcdef");
            Check("every key was used by the field", typedUsed == 13, typedUsed, 13);
            Check("focus on the name field", focusedName == "name", focusedName, "name");
        }
        if (frames == 32)
        {
            Check("menu checks ran in a repaint", menuChecked, menuChecked, true);
            Application.CaptureScreenshot("gui_menu.png");
        }
        if (frames == 34)
        {
            Debug.Log("GM END " + ok + " " + diff);
            Application.Quit();
        }
    }
}
