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
    private int hidden = 5;
    [SerializeField] private int shown = 6;
    protected int prot = 7;
}

[SerializePrivateVariables]
public class PrivateVariablesScript : MonoBehaviour
{
    private int a = 11;
    int b = 12;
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
