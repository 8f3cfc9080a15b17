using System;
using ZelvaEngine;

// Managed calls of the trail and line renderer bindings inside a started engine.
public static class LineTrailProbe
{
    public static string Trail()
    {
        TrailRenderer trail = new GameObject("trail").AddComponent<TrailRenderer>();
        trail.time = -1;
        trail.startWidth = 2;
        trail.endWidth = -3;
        trail.autodestruct = true;
        return (trail.time == -1) + "," + (trail.startWidth == 2) + "," + (trail.endWidth == -3) + "," + trail.autodestruct;
    }

    // Leaves a line of two positions, the second one set, in local space.
    public static string Line()
    {
        LineRenderer line = new GameObject("line").AddComponent<LineRenderer>();
        line.SetVertexCount(-3);
        line.SetVertexCount(1);
        line.SetVertexCount(2);
        Vector3 position = new Vector3();
        position.x = 1; position.y = 2; position.z = 3;
        line.SetPosition(2, position);
        line.SetPosition(1, position);
        line.SetWidth(0.5f, 4);
        Color start = new Color(), end = new Color();
        start.r = 1.5f; start.g = -0.2f; start.b = 0.5f; start.a = 1;
        end.r = 0; end.g = 1; end.b = 0.25f; end.a = 0;
        line.SetColors(start, end);
        bool world = line.useWorldSpace;
        line.useWorldSpace = false;
        return world + "," + line.useWorldSpace;
    }
}
