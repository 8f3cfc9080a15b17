using System;
using ZelvaEngine;
using static CaseTable;

// Matrix4x4's products, indexers and determinant managed, checked against the bound TRS and
// inverse. Values worked out by hand.
public static class Matrix4x4Cases
{
    public static readonly Case[] Rows =
    {
        C("identity MultiplyPoint", () => Matrix4x4.identity.MultiplyPoint(new Vector3(1, 2, 3)), new Vector3(1, 2, 3)),
        C("Translate MultiplyPoint", () => Matrix4x4.Translate(new Vector3(1, 2, 3)).MultiplyPoint(Vector3.zero), new Vector3(1, 2, 3)),
        C("Translate MultiplyVector", () => Matrix4x4.Translate(new Vector3(1, 2, 3)).MultiplyVector(Vector3.one), Vector3.one),
        C("indexer row 0 column 3", () => Matrix4x4.Translate(new Vector3(1, 2, 3))[0, 3], 1f),
        C("GetColumn", () => Matrix4x4.Translate(new Vector3(1, 2, 3)).GetColumn(3), new Vector4(1, 2, 3, 1)),
        C("product", () => (Matrix4x4.Translate(new Vector3(1, 2, 3)) * Matrix4x4.Scale(new Vector3(2, 2, 2))).MultiplyPoint(Vector3.one), new Vector3(3, 4, 5)),
        C("determinant of a scale", () => Matrix4x4.Scale(new Vector3(2, 3, 4)).determinant, 24f),
        // TRS and inverse are bound: the managed products agree with them.
        C("TRS (bound)", () => Matrix4x4.TRS(new Vector3(1, 0, 0), Quaternion.Euler(0, 90, 0), Vector3.one).MultiplyPoint(Vector3.forward), new Vector3(2, 0, 0)),
        C("inverse (bound)", () => Matrix4x4.Translate(new Vector3(1, 2, 3)).inverse.MultiplyPoint(Vector3.zero), new Vector3(-1, -2, -3)),
        C("matrix times vector", () => Matrix4x4.Scale(new Vector3(2, 3, 4)) * new Vector4(1, 1, 1, 1), new Vector4(2, 3, 4, 1)),
        C("ToString first row", () => Matrix4x4.identity.ToString().Split('\n')[0], "1.00000\t0.00000\t0.00000\t0.00000"),
    };

    public static int Run() { return CaseTable.Run("Matrix4x4", Rows); }
}
