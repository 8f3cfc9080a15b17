// A game's options menu: it asks for a window size, full screen and back, changes the quality
// level, and reads the screen back on the frames after each request, as a settings screen
// shows what took effect.
using ZelvaEngine;

public class SamplePlayer : MonoBehaviour
{
    int ok, diff;
    int step;
    int waited;
    int qualityLevel;

    void Check(string name, bool pass, object got = null, object expected = null)
    {
        if (pass) { ok++; Debug.Log("RS OK " + name); }
        else { diff++; Debug.Log("RS DIFF " + name + ": got " + got + " expected " + expected); }
    }
    void Same(string name, object got, object expected) { Check(name, Equals(got, expected), got, expected); }

    // What one request should leave on the screen once it took effect.
    struct Request
    {
        public string name;
        public int width, height;
        public bool fullScreen;
        public int refreshRate;
        public Request(string name, int width, int height, bool fullScreen, int refreshRate)
        {
            this.name = name; this.width = width; this.height = height;
            this.fullScreen = fullScreen; this.refreshRate = refreshRate;
        }
    }

    static readonly Request[] requests = {
        new Request("a small window", 320, 240, false, 0),
        new Request("a window with a preferred rate", 400, 300, false, 60),
        new Request("full screen", 640, 480, true, 0),
        new Request("back to a window", 352, 288, false, 0),
    };

    Resolution before;

    void Start()
    {
        before = Screen.currentResolution;
        Check("a screen before any request", Screen.width > 0 && Screen.height > 0, Screen.width + "x" + Screen.height, "> 0");
        Request first = requests[0];
        Screen.SetResolution(first.width, first.height, first.fullScreen, first.refreshRate);
        // A request takes effect on a later frame: until then the screen keeps its size.
        Same("the size before the request is applied", Screen.width, before.width);
    }

    void Update()
    {
        if (step < requests.Length)
        {
            // The request is applied between frames; one frame later the screen shows it.
            if (++waited < 2)
                return;
            waited = 0;
            Request r = requests[step];
            Same(r.name + ": width", Screen.width, r.width);
            Same(r.name + ": height", Screen.height, r.height);
            Same(r.name + ": fullScreen", Screen.fullScreen, r.fullScreen);
            Resolution current = Screen.currentResolution;
            Same(r.name + ": currentResolution width", current.width, r.width);
            Same(r.name + ": currentResolution height", current.height, r.height);
            // The OpenGL devices never change the display mode: a switch's rate stays the default.
            Same(r.name + ": currentResolution refreshRate", current.refreshRate, 0);
            ++step;
            if (step < requests.Length)
            {
                Request next = requests[step];
                Screen.SetResolution(next.width, next.height, next.fullScreen, next.refreshRate);
            }
            else
            {
                // A quality level applied with its expensive changes requests the display again:
                // the size and window state stay those the game chose.
                qualityLevel = QualitySettings.GetQualityLevel() == 0 ? 1 : 0;
                QualitySettings.SetQualityLevel(qualityLevel, true);
            }
            return;
        }
        if (++waited < 2)
            return;
        Request last = requests[requests.Length - 1];
        Same("the quality level chosen", QualitySettings.GetQualityLevel(), qualityLevel);
        Same("after a quality change: width", Screen.width, last.width);
        Same("after a quality change: height", Screen.height, last.height);
        Same("after a quality change: fullScreen", Screen.fullScreen, false);
        Debug.Log("RS END " + ok + " " + diff);
        Application.Quit();
        enabled = false;
    }
}
