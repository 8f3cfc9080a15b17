using System;
using System.Collections.Generic;
using ZelvaEngine;
using static CaseTable;
using Object = ZelvaEngine.Object;

// A script component of this assembly for the component searches.
public class CaseBehaviour : MonoBehaviour {}

// Object's null comparison and the generic component searches over the bound non-generic
// ones, on fresh scene objects: "Object Case Root" with the children "Object Case Child A"
// (which gets a CaseBehaviour) and "Object Case Child B".
public static class ObjectCases
{
    static GameObject Root(out GameObject childA, out GameObject childB)
    {
        GameObject root = new GameObject("Object Case Root");
        childA = new GameObject("Object Case Child A");
        childB = new GameObject("Object Case Child B");
        childA.transform.SetParent(root.transform);
        childB.transform.SetParent(root.transform);
        childA.AddComponent<CaseBehaviour>();
        return root;
    }

    public static readonly Case[] Rows =
    {
        C("a live object is not null", () => new GameObject("Object Case Live") == null, false),
        C("a live object is true", () => (bool)new GameObject("Object Case Live"), true),
        C("DestroyImmediate makes it null", () => { GameObject g = new GameObject("Object Case Gone"); Object.DestroyImmediate(g); return g == null; }, true),
        C("a destroyed object is false", () => { GameObject g = new GameObject("Object Case Gone"); Object.DestroyImmediate(g); return g ? "true" : "false"; }, "false"),
        C("a destroyed object Equals null", () => { GameObject g = new GameObject("Object Case Gone"); Object.DestroyImmediate(g); return g.Equals(null); }, true),
        C("two wrappers of one object are equal", () => { GameObject g = new GameObject("Object Case Same"); return g.transform == g.GetComponent<Transform>(); }, true),
        C("different objects differ", () => new GameObject("Object Case 1") != new GameObject("Object Case 2"), true),
        C("AddComponent<T>", () => { GameObject g = new GameObject("Object Case Add"); return g.AddComponent<CaseBehaviour>() != null; }, true),
        C("GetComponentsInChildren<T> includes the root", () => { GameObject a, b; return Root(out a, out b).GetComponentsInChildren<Transform>().Length; }, 3),
        C("GetComponentInChildren<T> finds a child's", () => { GameObject a, b; return Root(out a, out b).GetComponentInChildren<CaseBehaviour>().gameObject == a; }, true),
        C("GetComponentsInChildren<T> into a list", () =>
        {
            GameObject a, b;
            List<CaseBehaviour> found = new List<CaseBehaviour>();
            Root(out a, out b).GetComponentsInChildren<CaseBehaviour>(found);
            return found.Count;
        }, 1),
        C("GetComponentInParent<T> from a child", () => { GameObject a, b; Transform root = Root(out a, out b).transform; return b.GetComponentInParent<Transform>() == b.transform && root != null; }, true),
        C("GetComponentsInParent<T> of a child", () => { GameObject a, b; Root(out a, out b); return b.GetComponentsInParent<Transform>().Length; }, 2),
        C("Component.GetComponentInChildren<T>", () => { GameObject a, b; return Root(out a, out b).transform.GetComponentInChildren<CaseBehaviour>() != null; }, true),
        C("GetComponents<T> as an array", () => { GameObject a, b; Root(out a, out b); return a.GetComponents<CaseBehaviour>().Length; }, 1),
        C("GetComponent<T> of a missing type", () => new GameObject("Object Case Bare").GetComponent<CaseBehaviour>() == null, true),
        C("FindObjectOfType<T>", () => { GameObject a, b; Root(out a, out b); return Object.FindObjectOfType<CaseBehaviour>() != null; }, true),
        C("Instantiate under a parent", () =>
        {
            GameObject parent = new GameObject("Object Case Parent");
            parent.transform.position = new Vector3(5, 0, 0);
            GameObject original = new GameObject("Object Case Original");
            original.transform.position = new Vector3(1, 0, 0);
            GameObject clone = Object.Instantiate(original, parent.transform);
            return new Vector4(clone.transform.position.x, clone.transform.parent == parent.transform ? 1 : 0, 0, 0);
        }, new Vector4(6, 1, 0, 0)),
    };

    public static int Run() { return CaseTable.Run("Object", Rows); }
}
