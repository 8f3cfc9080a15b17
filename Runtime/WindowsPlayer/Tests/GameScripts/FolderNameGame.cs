// A game script that uses a class of a second assembly (FolderNameHelper.cs) and logs the
// folders the engine names for it, then quits on its third frame.
using ZelvaEngine;

public class SamplePlayer : MonoBehaviour
{
    int frames;

    void Start()
    {
        Debug.Log("FolderNameGame: " + FolderNameHelper.Greeting());
        Debug.Log("FolderNameGame: dataPath " + Application.dataPath);
        Debug.Log("FolderNameGame: persistentDataPath " + Application.persistentDataPath);
    }

    void Update()
    {
        if (++frames == 3)
            Application.Quit();
    }
}
