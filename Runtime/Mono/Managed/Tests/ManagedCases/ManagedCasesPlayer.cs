using ZelvaEngine;

// Runs the case tables as the sample scene's "SamplePlayer" when this assembly replaces the
// sample's script assembly, then prints "ManagedCases: <n> failed" and "ManagedCases: done".
public class SamplePlayer : MonoBehaviour
{
    void Start()
    {
        int failed = Vector3Cases.Run() + Vector2Cases.Run() + Vector4Cases.Run() + QuaternionCases.Run() +
                     MathfCases.Run() + ColorCases.Run() + RectCases.Run() + BoundsCases.Run() +
                     Matrix4x4Cases.Run() + TransformCases.Run() + ObjectCases.Run() + Physics2DCases.Run() +
                     GUIStyleCases.Run();
        Debug.Log("ManagedCases: " + failed + " failed");
        Debug.Log("ManagedCases: done");
    }
}
