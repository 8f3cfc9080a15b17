using System;
using System.Collections.Generic;
using ZelvaEngine;

// Script classes for the reference arrays, depth limit and remap tests of script data.

[Serializable]
public class ReferenceHolder
{
    public int number = 4;
    public string label = "holder";
    public ReferenceArrayScript target;
}

public class ReferenceArrayScript : MonoBehaviour
{
    public int plain = 5;
    public string text = "t";
    public float[] values = new float[] { 1, 2 };
    public string[] names = new string[] { "a" };
    public ReferenceArrayScript single;
    public ReferenceArrayScript[] many;
    public List<ReferenceArrayScript> list = new List<ReferenceArrayScript>();
    public ReferenceHolder holder = new ReferenceHolder();
    public ReferenceHolder[] holders = new ReferenceHolder[1];
}

namespace DeepNS
{
    [Serializable] public struct DeepValue { public int v; }
    [Serializable] public class D1 { public D2 d; }
    [Serializable] public class D2 { public D3 d; }
    [Serializable] public class D3 { public D4 d; }
    [Serializable] public class D4 { public D5 d; }
    [Serializable] public class D5 { public D6 d; }
    [Serializable] public class D6 { public D7 d; }
    [Serializable] public class D7 { public D8 d; }
    // Its fields are met at depth 8: the class field is cut, the structure is kept.
    [Serializable] public class D8 { public DeepValue value; public D9 tooDeep; public int n = 8; }
    [Serializable] public class D9 { public int w; }

    [Serializable] public class Ring { public Link next; }
    [Serializable] public class Link { public Ring back; }
}

public class DeepChainScript : MonoBehaviour
{
    public DeepNS.D1 d;
}

public class NamespacedCycleScript : MonoBehaviour
{
    public DeepNS.Ring ring;
}

public class ValueNodesScript : MonoBehaviour
{
    public Vector2 v2;
    public Vector3 v3;
    public Vector4 v4;
    public Quaternion q;
    public Rect rect;
    public Matrix4x4 m;
    public Bounds bounds;
    public Color c;
    public Color32 c32;
    public LayerMask mask;
    public LayerMask[] masks;
    public Rect[] rects;
}

[Serializable] public abstract class AbstractThing { public int a; }
public interface IThing {}
[Serializable] public class LinkedNode { public int v = 1; public LinkedNode next; }

// Only "keep", "head" (without its own-type "next") and "self" are serialized.
public class LeftOutFieldsScript : MonoBehaviour
{
    public AbstractThing abstractThing;
    public IThing thing;
    public System.Version corlibSerializable;
    public object anything;
    public int[,] grid;
    public int[][] jagged;
    public List<int[]> listOfArrays;
    public Dictionary<int, int> dictionary;
    public int keep = 2;
    public LinkedNode head;
    public LeftOutFieldsScript self;
}

// The backing field of an explicitly implemented auto-property is named
// "<IDottedValue.Value>k__BackingField": a field whose name holds a ".".
public interface IDottedValue { int Value { get; set; } }

[SerializePrivateVariables]
public class DottedFieldScript : MonoBehaviour, IDottedValue
{
    // Read by the engine's serializer alone (the compiler sees no read).
#pragma warning disable 414
    int kept = 3;
#pragma warning restore 414
    int IDottedValue.Value { get; set; }
}
