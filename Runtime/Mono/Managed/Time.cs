using System.Runtime.CompilerServices;

// The time manager's clocks and settings, and the scripts' random generator.
namespace ZelvaEngine
{
    public sealed class Time
    {
        public static extern float time { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static extern float timeSinceLevelLoad { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static extern float deltaTime { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static extern float fixedTime { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static extern float unscaledTime { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static extern float unscaledDeltaTime { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        // Clamped to 0.0001 to 10.
        public static extern float fixedDeltaTime
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public static extern float maximumDeltaTime
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public static extern float smoothDeltaTime { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        // 0 to 100; other values are refused with a logged error.
        public static extern float timeScale
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public static extern int frameCount { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static extern int renderedFrameCount { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static extern float realtimeSinceStartup { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static extern int captureFramerate
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
    }

    public sealed class Random
    {
        // The generator's first state word: after draws no longer the value that was set.
        public static extern int seed
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        // Starts the generator over from the seed: the same seed gives the same draws.
        public static void InitState(int seed) { Random.seed = seed; }

        // Both bounds can come out.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern float Range(float min, float max);

        // A colour of random hue, saturation and value within the ranges, opaque unless an
        // alpha range is given.
        public static Color ColorHSV() { return ColorHSV(0f, 1f, 0f, 1f, 0f, 1f, 1f, 1f); }
        public static Color ColorHSV(float hueMin, float hueMax) { return ColorHSV(hueMin, hueMax, 0f, 1f, 0f, 1f, 1f, 1f); }
        public static Color ColorHSV(float hueMin, float hueMax, float saturationMin, float saturationMax) { return ColorHSV(hueMin, hueMax, saturationMin, saturationMax, 0f, 1f, 1f, 1f); }
        public static Color ColorHSV(float hueMin, float hueMax, float saturationMin, float saturationMax, float valueMin, float valueMax) { return ColorHSV(hueMin, hueMax, saturationMin, saturationMax, valueMin, valueMax, 1f, 1f); }
        public static Color ColorHSV(float hueMin, float hueMax, float saturationMin, float saturationMax, float valueMin, float valueMax, float alphaMin, float alphaMax)
        {
            Color c = Color.HSVToRGB(Mathf.Lerp(hueMin, hueMax, value), Mathf.Lerp(saturationMin, saturationMax, value), Mathf.Lerp(valueMin, valueMax, value));
            c.a = Mathf.Lerp(alphaMin, alphaMax, value);
            return c;
        }
        // max itself never comes out.
        public static int Range(int min, int max) { return RandomRangeInt(min, max); }
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern int RandomRangeInt(int min, int max);

        public static extern float value { [MethodImpl(MethodImplOptions.InternalCall)] get; }

        public static Vector3 insideUnitSphere { get { Vector3 value; INTERNAL_get_insideUnitSphere(out value); return value; } }
        public static Vector2 insideUnitCircle { get { Vector2 value; GetRandomUnitCircle(out value); return value; } }
        public static Vector3 onUnitSphere { get { Vector3 value; INTERNAL_get_onUnitSphere(out value); return value; } }
        public static Quaternion rotation { get { Quaternion value; INTERNAL_get_rotation(out value); return value; } }
        public static Quaternion rotationUniform { get { Quaternion value; INTERNAL_get_rotationUniform(out value); return value; } }

        [MethodImpl(MethodImplOptions.InternalCall)] private static extern void INTERNAL_get_insideUnitSphere(out Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)] private static extern void GetRandomUnitCircle(out Vector2 output);
        [MethodImpl(MethodImplOptions.InternalCall)] private static extern void INTERNAL_get_onUnitSphere(out Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)] private static extern void INTERNAL_get_rotation(out Quaternion value);
        [MethodImpl(MethodImplOptions.InternalCall)] private static extern void INTERNAL_get_rotationUniform(out Quaternion value);
    }
}
