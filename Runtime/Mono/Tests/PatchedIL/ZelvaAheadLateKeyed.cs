// A behaviour whose update reaches the library with a class library's key, which is not there
// when the scene is read.
public class AheadLateKeyedUser : ZelvaEngine.MonoBehaviour
{
    public static int Reach() { return AheadKeyedStatics.Note(); }
    void Update() { Reach(); }
}
