// A game script that uses a class of a second assembly (FolderNameHelper.cs) and logs the
// folders the engine and the class library name for it, then quits on its third frame.
using ZelvaEngine;

public class SamplePlayer : MonoBehaviour
{
    int frames;

    void Start()
    {
        Debug.Log("FolderNameGame: " + FolderNameHelper.Greeting());
        Debug.Log("FolderNameGame: dataPath " + Application.dataPath);
        Debug.Log("FolderNameGame: persistentDataPath " + Application.persistentDataPath);
        Debug.Log("FolderNameGame: currentDirectory " + System.Environment.CurrentDirectory);
    }

    void Update()
    {
        if (++frames == 3)
            Application.Quit();
    }
}
