using System;
using ZelvaEngine;

// Managed calls of the geometry utility bindings inside a started engine.
public static class GeometryProbe
{
    public static string Planes()
    {
        Matrix4x4 identity = new Matrix4x4();
        identity.m00 = 1; identity.m11 = 1; identity.m22 = 1; identity.m33 = 1;
        Plane[] planes = GeometryUtility.CalculateFrustumPlanes(identity);
        string left = (planes[0].normal.x == 1 && planes[0].distance == 1).ToString();
        Plane[] five = new Plane[5];
        string refused;
        try { GeometryUtility.ExtractPlanes(five, identity); refused = "written"; }
        catch (Exception e) { refused = e.GetType().FullName + ":" + (five[0].normal.x == 0); }
        Bounds inside = new Bounds(), outside = new Bounds();
        inside.extents.x = inside.extents.y = inside.extents.z = 0.5f;
        outside.center.x = 100; outside.extents.x = outside.extents.y = outside.extents.z = 0.5f;
        return left + "|" + refused + "|" + GeometryUtility.TestPlanesAABB(planes, inside) + "," +
               GeometryUtility.TestPlanesAABB(planes, outside) + "," + GeometryUtility.TestPlanesAABB(new Plane[0], outside);
    }
}
