// The screenshot of a picture script (compiled beside it): asked for in a given frame, written
// into the data folder by the player's store thread; Done answers true once, in the first frame
// after the file's length has held for a frame (the thread writes it in one go).
using System.IO;
using ZelvaEngine;

public class PictureShot
{
    readonly string name, path;
    readonly int frame;
    int frames;
    bool asked;
    long length = -1;

    public PictureShot(string fileName, int shotFrame)
    {
        name = fileName;
        frame = shotFrame;
        path = Path.Combine(Application.dataPath, fileName);
    }

    // Called once per Update.
    public bool Done()
    {
        ++frames;
        if (frames == frame)
        {
            Application.CaptureScreenshot(name);
            asked = true;
            return false;
        }
        if (!asked || !File.Exists(path))
            return false;
        long now = new FileInfo(path).Length;
        bool written = now > 0 && now == length;
        length = now;
        if (written)
            asked = false;
        return written;
    }
}
