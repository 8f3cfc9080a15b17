using System;
using System.Collections.Generic;
using ZelvaEngine;

// The fixed script class whose fields the script-field read fuzzer reads arbitrary data into:
// a field of every kind the script data carries, the engine types that own a native record
// (style, offset, curve, gradient) among them.
public enum FuzzByteEnum : byte { A = 1 }
public enum FuzzIntEnum { X = 1 }

[Serializable]
public class FuzzInner
{
    public int value;
    public string label;
    public float[] numbers;
    public FuzzTarget target;
}

[Serializable]
public struct FuzzPair
{
    public short a;
    public double b;
}

public class FuzzTarget : MonoBehaviour, ISerializationCallbackReceiver
{
    public bool flag;
    public char letter;
    public sbyte s8;
    public byte u8;
    public short s16;
    public ushort u16;
    public int s32;
    public uint u32;
    public long s64;
    public ulong u64;
    public float f;
    public double d;
    public string text;
    public FuzzByteEnum byteEnum;
    public FuzzIntEnum intEnum;
    public Vector2 v2;
    public Vector3 v3;
    public Vector4 v4;
    public Rect rect;
    public Quaternion rotation;
    public Matrix4x4 matrix;
    public Bounds bounds;
    public Color color;
    public Color32 color32;
    public LayerMask mask;
    public FuzzTarget other;
    public bool[] flags;
    public char[] letters;
    public short[] shorts;
    public int[] ints;
    public long[] longs;
    public double[] doubles;
    public string[] names;
    public Vector3[] points;
    public Matrix4x4[] matrices;
    public Color32[] colors;
    public List<int> intList;
    public List<string> nameList;
    public FuzzTarget[] others;
    public List<FuzzTarget> otherList;
    public FuzzInner inner;
    public FuzzPair pair;
    public FuzzInner[] inners;
    public List<FuzzPair> pairs;
    public int afterCount;
    public GUIStyle style;
    public RectOffset offset;
    public AnimationCurve curve;
    public Gradient gradient;
    public GUIStyle[] styles;
    public List<AnimationCurve> curves;
    public Gradient[] gradients;
    public List<RectOffset> offsets;

    public void OnBeforeSerialize() {}
    public void OnAfterDeserialize() { afterCount++; }
}
