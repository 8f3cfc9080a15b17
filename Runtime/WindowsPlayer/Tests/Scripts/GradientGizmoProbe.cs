using System;
using ZelvaEngine;

// Managed calls of the gradient and gizmo bindings inside a started engine.
public static class GradientGizmoProbe
{
    static GradientColorKey ColorKey(float r, float g, float b, float a, float time)
    {
        GradientColorKey key = new GradientColorKey();
        key.color.r = r; key.color.g = g; key.color.b = b; key.color.a = a;
        key.time = time;
        return key;
    }
    static GradientAlphaKey AlphaKey(float alpha, float time)
    {
        GradientAlphaKey key = new GradientAlphaKey();
        key.alpha = alpha; key.time = time;
        return key;
    }

    public static string Gradients()
    {
        Gradient gradient = new Gradient();
        gradient.SetKeys(new GradientColorKey[] { ColorKey(1, 0, 0, 0.2f, 0), ColorKey(0, 0, 1, 0.2f, 1) },
                         new GradientAlphaKey[] { AlphaKey(1, 0), AlphaKey(0, 1) });
        Color start = gradient.Evaluate(-2), end = gradient.Evaluate(5);
        string evaluated = (start.r == 1 && start.b == 0 && start.a == 1) + "," + (end.b == 1 && end.r == 0 && end.a == 0);
        string alphaOne = (gradient.colorKeys[0].color.a == 1).ToString();
        gradient.colorKeys = new GradientColorKey[9];
        gradient.SetKeys(new GradientColorKey[] { ColorKey(0, 1, 0, 1, 0.5f) }, null);
        string kept = gradient.colorKeys.Length + "," + (gradient.colorKeys[0].color.r == 1) + "," + gradient.alphaKeys.Length;
        return evaluated + "|" + alphaOne + "|" + kept;
    }

    public static string Gizmo()
    {
        Color red = new Color();
        red.r = 1;
        Gizmos.color = red;
        Gizmos.DrawLine(new Vector3(), new Vector3());
        Gizmos.DrawSphere(new Vector3(), 1);
        Matrix4x4 m = Gizmos.matrix;
        Color c = Gizmos.color;
        return (c.r == 1 && c.g == 1 && c.b == 1 && c.a == 1) + "," + (m.m00 == 1 && m.m11 == 1 && m.m33 == 1 && m.m01 == 0 && m.m30 == 0);
    }
}
