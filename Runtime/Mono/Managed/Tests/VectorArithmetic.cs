using ZelvaEngine;

// The benchmark's script (Benchmarks/engine/VectorArithmeticBenchmark.cpp): count rounds of
// a Vector3 addition, dot product and normalisation, and the same arithmetic written on plain
// floats. Both give a sum of their results, so neither loop is optimised away.
public static class VectorArithmetic
{
    public static float WithVector3(int count)
    {
        Vector3 sum = new Vector3(0, 0, 0), step = new Vector3(0.5f, 0.25f, 0.125f);
        float dots = 0f;
        for (int i = 0; i < count; i++)
        {
            sum = sum + step;
            dots += Vector3.Dot(sum, step);
            sum = sum.normalized;
        }
        return sum.x + sum.y + sum.z + dots;
    }

    public static float WithFloats(int count)
    {
        float sx = 0f, sy = 0f, sz = 0f, tx = 0.5f, ty = 0.25f, tz = 0.125f;
        float dots = 0f;
        for (int i = 0; i < count; i++)
        {
            sx += tx; sy += ty; sz += tz;
            dots += sx * tx + sy * ty + sz * tz;
            double length = System.Math.Sqrt((double)sx * sx + (double)sy * sy + (double)sz * sz);
            if (length > 1e-5)
            {
                sx = (float)(sx / length); sy = (float)(sy / length); sz = (float)(sz / length);
            }
            else
            {
                sx = 0f; sy = 0f; sz = 0f;
            }
        }
        return sx + sy + sz + dots;
    }
}
