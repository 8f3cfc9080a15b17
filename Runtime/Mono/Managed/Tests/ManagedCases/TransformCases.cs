using System;
using ZelvaEngine;
using static CaseTable;

// Translate, Rotate (world and self space), RotateAround and LookAt move a scene object, read
// back through the bound position, rotation and TransformDirection calls. Each row starts
// from a fresh object at the origin with no rotation (under a parent turned 90 degrees about
// y where the row says so).
public static class TransformCases
{
    static GameObject s_Parent;

    static Transform Fresh()
    {
        GameObject gameObject = new GameObject("Transform Case Object");
        return gameObject.transform;
    }

    static Transform FreshUnderTurnedParent()
    {
        if (s_Parent == null)
        {
            s_Parent = new GameObject("Transform Case Parent");
            s_Parent.transform.rotation = Quaternion.Euler(0, 90, 0);
        }
        Transform child = Fresh();
        child.SetParent(s_Parent.transform, false);
        return child;
    }

    public static readonly Case[] Rows =
    {
        C("Translate along local axes", () => { Transform t = Fresh(); t.Translate(1, 2, 3); return t.position; }, new Vector3(1, 2, 3)),
        C("Translate in Self follows the rotation", () =>
        {
            Transform t = Fresh();
            t.rotation = Quaternion.Euler(0, 90, 0);
            t.Translate(Vector3.forward);
            return t.position;
        }, Vector3.right),
        C("Translate in World ignores the rotation", () =>
        {
            Transform t = Fresh();
            t.rotation = Quaternion.Euler(0, 90, 0);
            t.Translate(Vector3.forward, Space.World);
            return t.position;
        }, Vector3.forward),
        C("Translate relative to another transform", () =>
        {
            Transform t = Fresh(), other = Fresh();
            other.rotation = Quaternion.Euler(0, -90, 0);
            t.Translate(Vector3.forward, other);
            return t.position;
        }, Vector3.left),
        C("Translate adds up", () => { Transform t = Fresh(); t.Translate(1, 0, 0); t.Translate(1, 0, 0); return t.position; }, new Vector3(2, 0, 0)),
        C("Rotate Euler in Self", () => { Transform t = Fresh(); t.Rotate(0, 90, 0); return t.TransformDirection(Vector3.forward); }, Vector3.right),
        // After a turn about y, the local x axis points along world -z: a turn about it
        // (Self) takes forward down; a turn about world x (World) leaves forward as it is.
        C("Rotate about local x (Self)", () =>
        {
            Transform t = Fresh();
            t.Rotate(0, 90, 0);
            t.Rotate(90, 0, 0, Space.Self);
            return t.TransformDirection(Vector3.forward);
        }, Vector3.down),
        C("Rotate about world x (World)", () =>
        {
            Transform t = Fresh();
            t.Rotate(0, 90, 0);
            t.Rotate(90, 0, 0, Space.World);
            return new Vector4(t.TransformDirection(Vector3.forward).x, t.TransformDirection(Vector3.up).z, 0, 0);
        }, new Vector4(1, 1, 0, 0)),
        C("Rotate axis-angle in Self", () =>
        {
            Transform t = Fresh();
            t.Rotate(0, 90, 0);
            t.Rotate(Vector3.right, 90f);
            return t.TransformDirection(Vector3.forward);
        }, Vector3.down),
        C("Rotate axis-angle in World", () =>
        {
            Transform t = Fresh();
            t.Rotate(0, 90, 0);
            t.Rotate(Vector3.right, 90f, Space.World);
            return t.TransformDirection(Vector3.up);
        }, Vector3.forward),
        // Under a parent turned about y, Self turns the local rotation and World the world one.
        C("Rotate in Self under a parent", () =>
        {
            Transform t = FreshUnderTurnedParent();
            t.Rotate(90, 0, 0, Space.Self);
            return t.TransformDirection(Vector3.forward);
        }, Vector3.down),
        C("Rotate in World under a parent", () =>
        {
            Transform t = FreshUnderTurnedParent();
            t.Rotate(0, 0, 90, Space.World);
            return t.TransformDirection(Vector3.right);
        }, Vector3.back),
        C("Rotate about z in Self under a parent", () =>
        {
            Transform t = FreshUnderTurnedParent();
            t.Rotate(0, 0, 90, Space.Self);
            return t.TransformDirection(Vector3.right);
        }, Vector3.up),
        C("eulerAngles after Rotate", () => { Transform t = Fresh(); t.Rotate(0, 45, 0); t.Rotate(0, 45, 0); return t.eulerAngles; }, new Vector3(0, 90, 0)),
        C("forward matches TransformDirection", () =>
        {
            Transform t = Fresh();
            t.rotation = Quaternion.Euler(20, 30, 40);
            return t.forward - t.TransformDirection(Vector3.forward);
        }, Vector3.zero),
        C("RotateAround moves and turns", () =>
        {
            Transform t = Fresh();
            t.position = Vector3.right;
            t.RotateAround(Vector3.zero, Vector3.up, 90f);
            return new Vector4(t.position.x, t.position.z, t.TransformDirection(Vector3.forward).x, 0);
        }, new Vector4(0, -1, 1, 0)),
        C("LookAt a point", () => { Transform t = Fresh(); t.LookAt(new Vector3(10, 0, 0)); return t.TransformDirection(Vector3.forward); }, Vector3.right),
        C("LookAt keeps up", () => { Transform t = Fresh(); t.LookAt(new Vector3(0, 0, -5)); return t.TransformDirection(Vector3.up); }, Vector3.up),
        C("LookAt a transform with an up", () =>
        {
            Transform t = Fresh(), target = Fresh();
            target.position = new Vector3(0, 0, 5);
            t.LookAt(target, Vector3.right);
            return t.TransformDirection(Vector3.up);
        }, Vector3.right),
        C("LookAt its own position keeps the rotation", () =>
        {
            Transform t = Fresh();
            t.rotation = Quaternion.Euler(0, 90, 0);
            t.LookAt(Vector3.zero);
            return t.TransformDirection(Vector3.forward);
        }, Vector3.right),
        C("children enumerate", () =>
        {
            Transform parent = Fresh();
            Fresh().SetParent(parent);
            Fresh().SetParent(parent);
            int count = 0;
            foreach (Transform child in parent)
                if (child.parent == parent)
                    count++;
            return count;
        }, 2),
    };

    public static int Run() { return CaseTable.Run("Transform", Rows); }
}
