using System;
using System.Collections.Generic;
using System.Reflection;
using ZelvaEngine;
using Object = ZelvaEngine.Object;

// A rect transform's script properties called from managed code, each answering a text of
// what it read back.
public static class RectTransformBindingProbe
{
    // Thousandths as integers (the test runtime has no native number formatting).
    static string N(float f) { return ((int)Math.Round(f * 1000.0f)).ToString(); }
    static string Text(Vector2 v) { return N(v.x) + "," + N(v.y); }
    static string Text(Rect r) { return N(r.x) + "," + N(r.y) + "," + N(r.width) + "," + N(r.height); }

    // Sets one of the five vector properties and answers the value its getter reads back.
    public static string Set(RectTransform t, string property, float x, float y)
    {
        Vector2 value = new Vector2(x, y);
        switch (property)
        {
            case "anchorMin": t.anchorMin = value; return Text(t.anchorMin);
            case "anchorMax": t.anchorMax = value; return Text(t.anchorMax);
            case "anchoredPosition": t.anchoredPosition = value; return Text(t.anchoredPosition);
            case "sizeDelta": t.sizeDelta = value; return Text(t.sizeDelta);
            case "pivot": t.pivot = value; return Text(t.pivot);
        }
        return "no property " + property;
    }

    public static string RectOf(RectTransform t) { return Text(t.rect); }

    // The driven-state members are internal to the engine assembly.
    static PropertyInfo Driven(string name)
    {
        return typeof(RectTransform).GetProperty(name, BindingFlags.Instance | BindingFlags.NonPublic);
    }

    // Nothing drives a rect transform in the player: setting the members changes nothing.
    public static string DrivenState(RectTransform t, Object driver)
    {
        PropertyInfo byObject = Driven("drivenByObject");
        PropertyInfo properties = Driven("drivenProperties");
        byObject.SetValue(t, driver, null);
        properties.SetValue(t, 0x7f, null);
        return (byObject.GetValue(t, null) == null ? "null" : "set") + "," + properties.GetValue(t, null);
    }

    static string Raised(Action action)
    {
        try
        {
            action();
            return "nothing";
        }
        catch (TargetInvocationException e)
        {
            return e.InnerException.GetType().Name + ":" + e.InnerException.Message;
        }
        catch (Exception e)
        {
            return e.GetType().Name + ":" + e.Message;
        }
    }

    // Every bound member of the rect transform, in the order of its names; what each raised.
    public static string EveryMember(RectTransform t)
    {
        Vector2 v = new Vector2(1, 2);
        Rect r;
        Vector2 read;
        var actions = new List<Action> {
            () => { r = t.rect; },
            () => { read = t.anchorMin; }, () => { t.anchorMin = v; },
            () => { read = t.anchorMax; }, () => { t.anchorMax = v; },
            () => { read = t.anchoredPosition; }, () => { t.anchoredPosition = v; },
            () => { read = t.sizeDelta; }, () => { t.sizeDelta = v; },
            () => { read = t.pivot; }, () => { t.pivot = v; },
            () => Driven("drivenByObject").GetValue(t, null), () => Driven("drivenByObject").SetValue(t, null, null),
            () => Driven("drivenProperties").GetValue(t, null), () => Driven("drivenProperties").SetValue(t, 1, null) };
        var results = new List<string>();
        foreach (Action action in actions)
            results.Add(Raised(action));
        return string.Join("|", results.ToArray());
    }

    // Destroys the rect transform's game object, then calls every member on the kept reference.
    public static string EveryMemberAfterDestroy(RectTransform t)
    {
        Object.DestroyImmediate(t.gameObject);
        return EveryMember(t);
    }
}
