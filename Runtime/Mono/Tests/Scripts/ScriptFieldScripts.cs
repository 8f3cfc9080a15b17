using System;
using System.Collections.Generic;
using ZelvaEngine;

// Classes whose serialized fields the script-data tests transfer.
public class FieldSelectionScript : MonoBehaviour
{
    public int kept = 1;
    public static int staticField = 2;
    public readonly int readOnlyField = 3;
    [NonSerialized] public int notSerialized = 4;
    public Action callback;
    // Read by the engine's serializer alone (the compiler sees no read).
#pragma warning disable 414
    private int hidden = 5;
    [SerializeField] private int shown = 6;
#pragma warning restore 414
    protected int prot = 7;
}

[SerializePrivateVariables]
public class PrivateVariablesScript : MonoBehaviour
{
    // Read by the engine's serializer alone (the compiler sees no read).
#pragma warning disable 414
    private int a = 11;
    int b = 12;
#pragma warning restore 414
}

public class PlainKindsScript : MonoBehaviour
{
    public bool flag = true;
    public char letter = 'A';
    public sbyte s8 = -2;
    public byte u8 = 200;
    public short s16 = -300;
    public ushort u16 = 60000;
    public int s32 = -70000;
    public uint u32 = 4000000000;
    public long s64 = -5000000000;
    public ulong u64 = 9000000000;
    public float f = 1.5f;
    public double d = 2.25;
    public string text = "hi";
}

public enum ByteEnum : byte { A = 1, B = 7 }
public enum IntEnum { X = 1, Y = 300 }
public enum ShortEnum : short { P = 1 }

public class EnumScript : MonoBehaviour
{
    public ByteEnum be = ByteEnum.B;
    public IntEnum ie = IntEnum.Y;
    public ShortEnum se = ShortEnum.P;
}

public class BoolArrayScript : MonoBehaviour
{
    public bool[] flags = new bool[] { true, false, true, true, false };
    public bool[] none = new bool[0];
}

public class IntArrayScript : MonoBehaviour
{
    public int[] values = new int[] { 1, 2, 3 };
    public List<int> list = new List<int>();
}

public class ValueTypesScript : MonoBehaviour
{
    public Matrix4x4 m;
    public Bounds bounds;
    public Color32 c32;
    public Color c;
    public LayerMask mask;
}

public class ReferenceScript : MonoBehaviour
{
    public ReferenceScript other;
}

[Serializable]
public class Inner
{
    public int value = 9;
}

public class BaseFieldsScript : MonoBehaviour
{
    public int baseValue = 1;
}

public class DerivedFieldsScript : BaseFieldsScript
{
    public int derivedValue = 2;
    public Inner inner;
}

public class CallbackScript : MonoBehaviour, ISerializationCallbackReceiver
{
    public int value = 3;
    public int before;
    public int after;
    public void OnBeforeSerialize() { before++; }
    public void OnAfterDeserialize() { after++; }
}

[Serializable]
public class CycleA
{
    public CycleB b;
}

[Serializable]
public class CycleB
{
    public CycleA a;
}

public struct DeepStruct
{
    public int v;
}

public class CycleScript : MonoBehaviour
{
    public CycleA a;
}

public class ClassArrayScript : MonoBehaviour
{
    public Inner[] items = new Inner[2];
    public List<Inner> list = new List<Inner>();
}

// Twenty mixed fields for the script-data benchmark, and the hand-written managed loop it is
// compared with.
public class BenchFieldsScript : MonoBehaviour
{
    public int i0 = 1, i1 = 2, i2 = 3, i3 = 4, i4 = 5;
    public float f0 = 1, f1 = 2, f2 = 3, f3 = 4, f4 = 5;
    public bool b0 = true, b1 = false;
    public byte u0 = 7;
    public short s0 = 8;
    public long l0 = 9;
    public double d0 = 10;
    // A field of the engine object's name: what a game's script may declare.
    public new string name = "bench";
    public Vector3 position;
    public Color color;
    public uint mask = 11;
}

public static class BenchFieldsLoop
{
    static System.IO.MemoryStream s_Stream = new System.IO.MemoryStream();

    public static int WriteAll(BenchFieldsScript[] items)
    {
        s_Stream.SetLength(0);
        var w = new System.IO.BinaryWriter(s_Stream);
        foreach (var o in items)
        {
            w.Write(o.i0); w.Write(o.i1); w.Write(o.i2); w.Write(o.i3); w.Write(o.i4);
            w.Write(o.f0); w.Write(o.f1); w.Write(o.f2); w.Write(o.f3); w.Write(o.f4);
            w.Write(o.b0); w.Write(o.b1); w.Write(o.u0); w.Write(o.s0); w.Write(o.l0); w.Write(o.d0);
            w.Write(o.name);
            w.Write(o.position.x); w.Write(o.position.y); w.Write(o.position.z);
            w.Write(o.color.r); w.Write(o.color.g); w.Write(o.color.b); w.Write(o.color.a);
            w.Write(o.mask);
        }
        w.Flush();
        return (int)s_Stream.Length;
    }

    public static int ReadAll(BenchFieldsScript[] items)
    {
        s_Stream.Position = 0;
        var r = new System.IO.BinaryReader(s_Stream);
        foreach (var o in items)
        {
            o.i0 = r.ReadInt32(); o.i1 = r.ReadInt32(); o.i2 = r.ReadInt32(); o.i3 = r.ReadInt32(); o.i4 = r.ReadInt32();
            o.f0 = r.ReadSingle(); o.f1 = r.ReadSingle(); o.f2 = r.ReadSingle(); o.f3 = r.ReadSingle(); o.f4 = r.ReadSingle();
            o.b0 = r.ReadBoolean(); o.b1 = r.ReadBoolean(); o.u0 = r.ReadByte(); o.s0 = r.ReadInt16(); o.l0 = r.ReadInt64(); o.d0 = r.ReadDouble();
            o.name = r.ReadString();
            o.position.x = r.ReadSingle(); o.position.y = r.ReadSingle(); o.position.z = r.ReadSingle();
            o.color.r = r.ReadSingle(); o.color.g = r.ReadSingle(); o.color.b = r.ReadSingle(); o.color.a = r.ReadSingle();
            o.mask = r.ReadUInt32();
        }
        return (int)s_Stream.Position;
    }
}

// The same field names as PlainKindsScript with other types, for the tolerant reader.
public class OtherTypesScript : MonoBehaviour
{
    public short s32 = 77;
    public string f = "not a float";
}

// Stored fields under the names of KindChangeTargetScript's fields with other types, for the
// tolerant reader: a number where a string is, a number where an array is, vectors of three
// where vectors of four are, a reference typed by a base class, and a number where an
// array of offsets is.
public class KindChangeStoredScript : MonoBehaviour
{
    public int text = 5;
    public float values = 2.5f;
    public Vector3[] grow = { new Vector3 { x = 1, y = 2, z = 3 }, new Vector3 { x = 4, y = 5, z = 6 } };
    public MonoBehaviour buddy;
    public int offsets = 1;
    public int count = 4;
}

public class KindChangeTargetScript : MonoBehaviour
{
    public string text = "kept";
    public int[] values = { 1, 2 };
    public Vector4[] grow;
    public KindChangeTargetScript buddy;
    public RectOffset[] offsets = { new RectOffset() };
    public int count;
}
