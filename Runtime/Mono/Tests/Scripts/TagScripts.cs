using System;
using ZelvaEngine;

// Calls of the tag members, each catching what the engine raises and returning its text.
public static class TagCalls
{
    static string Describe(Exception e)
    {
        return e.GetType().Name + ": " + e.Message;
    }

    public static string SetTag(GameObject go, string tag)
    {
        try { go.tag = tag; return go.tag; }
        catch (Exception e) { return Describe(e); }
    }

    public static string CompareBoth(GameObject go, Component component, string tag)
    {
        try { return go.CompareTag(tag) + "/" + component.CompareTag(tag) + "/" + component.tag; }
        catch (Exception e) { return Describe(e); }
    }

    public static string FindNames(string tag)
    {
        try
        {
            GameObject first = GameObject.FindGameObjectWithTag(tag);
            string names = first == null ? "none" : first.ToString();
            foreach (GameObject go in GameObject.FindGameObjectsWithTag(tag))
                names += ";" + go.ToString();
            return names;
        }
        catch (Exception e) { return Describe(e); }
    }

    public static string Text(ZelvaEngine.Object o)
    {
        return o.ToString();
    }
}

public static class CameraCalls
{
    public static string MainText()
    {
        ZelvaEngine.Camera main = ZelvaEngine.Camera.main;
        return ReferenceEquals(main, null) ? "none" : main.ToString();
    }
}
