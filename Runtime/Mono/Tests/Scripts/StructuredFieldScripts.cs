using System;
using System.Collections.Generic;
using ZelvaEngine;

// Script fields of the engine types that own a native record.
public class StyleScript : MonoBehaviour
{
    public GUIStyle style;
    [NonSerialized] public GUIStyle copy;

    public void CopyStyle() { copy = new GUIStyle(style); }
}

public class StyleArrayScript : MonoBehaviour
{
    public GUIStyle[] styles = new GUIStyle[] { new GUIStyle(), null, new GUIStyle() };
}

public class CurveAndGradientScript : MonoBehaviour
{
    public AnimationCurve curve = new AnimationCurve();
    public Gradient gradient = new Gradient();
}

public class RectOffsetScript : MonoBehaviour
{
    public RectOffset offset = new RectOffset();
    public List<RectOffset> offsets = new List<RectOffset> { new RectOffset(), new RectOffset() };
}

public class AllStructuredScript : MonoBehaviour
{
    public int number = 3;
    public AnimationCurve curve;
    public Gradient gradient;
    public RectOffset offset;
    public GUIStyle style;
    public AnimationCurve[] curves;
}
