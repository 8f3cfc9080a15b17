// A game manager that lives for the whole game, as most games keep one: made once, kept with
// DontDestroyOnLoad, with child objects of its own (a HUD with a material made at run time, a
// music player with a clip made at run time, a score keeper two levels down, a child attached
// after the keep call) and carried across three level loads, single and additive. Each level
// brings a fresh copy of the scene's own script, which finds the manager and stands down, as a
// singleton's duplicate does. Each check prints "KM OK <name>" or "KM DIFF <name>: got <x>
// expected <y>"; the last line is "KM END <ok> <diff>".
using System.Collections;
using ZelvaEngine;

public class ScoreKeeper : MonoBehaviour
{
    public int score;
    public int levelsSeen;
    void OnLevelWasLoaded(int level) { levelsSeen++; }
}

public class GameManager : MonoBehaviour
{
    public static GameManager instance;
    static int ok, diff;

    GameObject hud, music, label, late;
    Material hudMaterial;
    AudioClip theme;
    ScoreKeeper keeper;
    int levelLoadedMessages;

    static void Check(string name, bool pass, object got, object expected)
    {
        if (pass) { ok++; Debug.Log("KM OK " + name); }
        else { diff++; Debug.Log("KM DIFF " + name + ": got " + got + " expected " + expected); }
    }

    void Awake()
    {
        instance = this;
        DontDestroyOnLoad(gameObject);

        hud = new GameObject("HUD");
        hud.transform.parent = transform;
        hud.AddComponent<MeshFilter>();
        MeshRenderer renderer = hud.AddComponent<MeshRenderer>();
        Shader shader = Shader.Find("Sample/Lit");
        hudMaterial = shader != null ? new Material(shader) : new Material("Shader \"HUD\" { SubShader { Pass { } } }");
        hudMaterial.name = "HUD Material";
        hudMaterial.color = new Color(0.25f, 0.5f, 0.75f, 1f);
        renderer.sharedMaterial = hudMaterial;

        label = new GameObject("Label");
        label.transform.parent = hud.transform;
        keeper = label.AddComponent<ScoreKeeper>();
        keeper.score = 1200;

        music = new GameObject("Music");
        music.transform.parent = transform;
        theme = AudioClip.Create("Theme", 22050, 1, 44100, false);
        float[] data = new float[22050];
        for (int i = 0; i < data.Length; i++)
            data[i] = Mathf.Sin(i * 0.05f) * 0.5f;
        theme.SetData(data, 0);
        AudioSource source = music.AddComponent<AudioSource>();
        source.clip = theme;
        source.loop = true;
    }

    void OnLevelWasLoaded(int level) { levelLoadedMessages++; }

    IEnumerator Start()
    {
        // Attached after the manager was kept: kept all the same.
        late = new GameObject("Late Child");
        late.transform.SetParent(transform, false);
        yield return null;

        Check("level 0 at start", Application.loadedLevel == 0, Application.loadedLevel, 0);
        Check("the sample's scene has two levels", Application.levelCount >= 2, Application.levelCount, ">= 2");

        int[] levels = { 1, 0, 1 };
        for (int step = 0; step < levels.Length; step++)
        {
            int level = levels[step];
            string at = "after load " + (step + 1) + " (level " + level + ")";
            keeper.score += 100;
            Application.LoadLevel(level);
            yield return null;
            yield return null;
            CheckKept(at, step + 1);
            Check(at + ": loadedLevel", Application.loadedLevel == level, Application.loadedLevel, level);
            bool secondRoot = GameObject.Find("Sample Second Scene Root") != null;
            Check(at + ": the level's own objects", secondRoot == (level == 1), secondRoot, level == 1);
        }

        // An additive load adds a level and leaves the manager and the present level alone.
        Application.LoadLevelAdditive(0);
        yield return null;
        yield return null;
        CheckKept("after an additive load", 3);
        Check("the additive load keeps the present level", GameObject.Find("Sample Second Scene Root") != null, false, true);

        // The music plays from its kept clip.
        AudioSource player = music != null ? music.GetComponent<AudioSource>() : null;
        if (player != null)
            player.Play();
        yield return null;
        Check("the kept music plays", player != null && player.isPlaying, player != null && player.isPlaying, true);

        Debug.Log("KM END " + ok + " " + diff);
        Application.Quit();
    }

    void CheckKept(string at, int loads)
    {
        Check(at + ": the manager", this != null && gameObject != null, this == null, false);
        Check(at + ": one manager", FindObjectsOfType<GameManager>().Length == 1, FindObjectsOfType<GameManager>().Length, 1);
        Check(at + ": children", transform.childCount == 3, transform.childCount, 3);
        Check(at + ": the HUD", hud != null && hud.transform.parent == transform, hud == null, false);
        Check(at + ": the late child", late != null && late.transform.parent == transform, late == null, false);
        Check(at + ": two levels down", label != null && label.transform.parent == hud.transform, label == null, false);
        MeshRenderer renderer = hud != null ? hud.GetComponent<MeshRenderer>() : null;
        Check(at + ": the HUD's renderer", renderer != null, renderer == null, false);
        Check(at + ": the run-time material", hudMaterial != null && renderer != null && renderer.sharedMaterial == hudMaterial,
              hudMaterial == null ? "destroyed" : "another", "the same material");
        Check(at + ": the material's colour", hudMaterial != null && hudMaterial.color == new Color(0.25f, 0.5f, 0.75f, 1f),
              hudMaterial != null ? (object)hudMaterial.color : "destroyed", "(0.25, 0.5, 0.75, 1)");
        AudioSource source = music != null ? music.GetComponent<AudioSource>() : null;
        Check(at + ": the music's source", source != null, source == null, false);
        Check(at + ": the run-time clip", theme != null && source != null && source.clip == theme && theme.samples == 22050,
              theme == null ? "destroyed" : theme.samples.ToString(), "22050 samples on the source");
        Check(at + ": the score keeper's state", keeper != null && keeper.score == 1200 + 100 * System.Math.Min(loads, 3),
              keeper != null ? (object)keeper.score : "destroyed", 1200 + 100 * System.Math.Min(loads, 3));
        Check(at + ": the kept children hear the level messages", keeper != null && keeper.levelsSeen == loads && levelLoadedMessages == loads,
              (keeper != null ? keeper.levelsSeen : -1) + "/" + levelLoadedMessages, loads + "/" + loads);
    }
}

public class SamplePlayer : MonoBehaviour
{
    void Start()
    {
        // Every load of level 0 brings this script again; only the first one makes the manager.
        if (GameManager.instance == null)
            new GameObject("Game Manager").AddComponent<GameManager>();
    }
}
