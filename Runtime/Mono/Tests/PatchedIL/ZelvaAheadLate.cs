// A behaviour whose update reaches a library that is not there when the scene is read: a game
// may make such a library loadable only once it runs (an assembly resolver set up in its Awake,
// a file it unpacks), before its first update calls it.
public class AheadLateLibraryUser : ZelvaEngine.MonoBehaviour
{
    public static int Reach() { return AheadAbsentStatics.Note(); }
    void Update() { Reach(); }
}
