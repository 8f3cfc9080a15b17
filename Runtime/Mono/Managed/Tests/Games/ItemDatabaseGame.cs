// An item database of definitions made at run time (ScriptableObject.CreateInstance), as a
// game that reads its items from a table would: each item the player owns is a copy of its
// definition (Object.Instantiate), worn down on its own while the definition stays as it was;
// an upgrade chain between definitions, a shop's stock on a game object and the errors a
// script can run into.
using System;
using System.Collections;
using System.Collections.Generic;
using ZelvaEngine;
using Object = ZelvaEngine.Object;

public enum ItemKind { Weapon, Armour, Potion }

[Serializable]
public class ItemStats
{
    public int damage;
    public float weight;
}

public class ItemDef : ScriptableObject
{
    public string title = "";
    public ItemKind kind;
    public int price;
    public int durability;
    public Color tint = Color.white;
    public ItemStats stats = new ItemStats();
    public List<string> tags = new List<string>();
    public ItemDef upgrade;
    public int enabledCalls;

    void OnEnable() { enabledCalls++; }
}

public class ItemDatabase : ScriptableObject
{
    public List<ItemDef> items = new List<ItemDef>();

    public ItemDef Find(string title)
    {
        foreach (ItemDef def in items)
            if (def.title == title)
                return def;
        return null;
    }
}

// A shop keeps definitions it sells; copies of the shop keep pointing at the same ones.
public class Shop : MonoBehaviour
{
    public ItemDef featured;
    public List<ItemDef> stock = new List<ItemDef>();
}

public class SamplePlayer : MonoBehaviour
{
    static int ok, diff;

    static void Check(string name, bool pass, object got = null, object expected = null)
    {
        if (pass) { ok++; Debug.Log("ID OK " + name); }
        else { diff++; Debug.Log("ID DIFF " + name + ": got " + got + " expected " + expected); }
    }

    static void Same(string name, object got, object expected) { Check(name, Equals(got, expected), got, expected); }

    static ItemDef Define(string title, ItemKind kind, int price, int damage, float weight, params string[] tags)
    {
        ItemDef def = ScriptableObject.CreateInstance<ItemDef>();
        def.name = title;
        def.title = title;
        def.kind = kind;
        def.price = price;
        def.durability = 10;
        def.stats.damage = damage;
        def.stats.weight = weight;
        def.tags.AddRange(tags);
        return def;
    }

    static string Thrown(Action action)
    {
        try { action(); }
        catch (Exception e) { return e.GetType().Name + ": " + e.Message; }
        return "nothing";
    }

    void Start() { StartCoroutine(Play()); }

    IEnumerator Play()
    {
        ItemDatabase database = ScriptableObject.CreateInstance<ItemDatabase>();
        ItemDef sword = Define("Sword", ItemKind.Weapon, 40, 7, 3.5f, "sharp", "steel");
        ItemDef greatSword = Define("Great Sword", ItemKind.Weapon, 120, 15, 6.0f, "sharp", "heavy");
        sword.upgrade = greatSword;
        sword.tint = new Color(0.8f, 0.8f, 0.9f, 1);
        ItemDef potion = Define("Potion", ItemKind.Potion, 5, 0, 0.2f);
        database.items.AddRange(new[] { sword, greatSword, potion });

        // A copy of a definition: the fields' values, a new object of its own.
        ItemDef owned = Instantiate(sword);
        Check("the copy exists", owned != null, owned, "an ItemDef");
        if (owned == null)
        {
            Debug.Log("ID END " + ok + " " + (diff + 1));
            Application.Quit();
            yield break;
        }
        Same("the copy's type", owned.GetType().Name, "ItemDef");
        Same("the copy's name", owned.name, "Sword(Clone)");
        Same("the copy's title", owned.title, "Sword");
        Same("the copy's kind", owned.kind, ItemKind.Weapon);
        Same("the copy's price", owned.price, 40);
        Same("the copy's damage", owned.stats.damage, 7);
        Same("the copy's weight", owned.stats.weight, 3.5f);
        Same("the copy's tint", owned.tint, new Color(0.8f, 0.8f, 0.9f, 1));
        Same("the copy's tags", string.Join(",", owned.tags.ToArray()), "sharp,steel");
        Check("the upgrade is the same definition, not a copy", owned.upgrade == greatSword, owned.upgrade, greatSword);
        Check("a new object", owned != sword && !ReferenceEquals(owned, sword), owned, "not the definition");
        Check("with its own instance ID", owned.GetInstanceID() != sword.GetInstanceID() && owned.GetInstanceID() != 0, owned.GetInstanceID(), "another ID");
        // The count is a field too: the copy starts from the definition's and is enabled once.
        Same("the copy was enabled once", owned.enabledCalls, 2);
        Same("the definition was enabled once", sword.enabledCalls, 1);

        // The non-generic form and the one with a place give copies too.
        Object plain = Object.Instantiate((Object)potion);
        Check("Instantiate(Object)", plain is ItemDef && ((ItemDef)plain).title == "Potion", plain, "a Potion");
        Object placed = Object.Instantiate(potion, Vector3.one, Quaternion.identity);
        Check("Instantiate at a place", placed is ItemDef && ((ItemDef)placed).price == 5, placed, "a Potion");
        ItemDef copyOfCopy = Instantiate(owned);
        Same("a copy of a copy", copyOfCopy != null ? copyOfCopy.name : "null", "Sword(Clone)(Clone)");

        // Each owned item wears down on its own.
        List<ItemDef> backpack = new List<ItemDef>();
        for (int i = 0; i < 3; i++)
            backpack.Add(Instantiate(database.Find("Sword")));
        for (int hit = 0; hit < 4; hit++)
            backpack[1].durability--;
        backpack[2].tags.Add("engraved");
        Same("the worn copy", backpack[1].durability, 6);
        Same("another copy", backpack[0].durability, 10);
        Same("the definition", sword.durability, 10);
        Same("the definition's tags", string.Join(",", sword.tags.ToArray()), "sharp,steel");
        Same("copies have distinct IDs", new HashSet<int>(backpack.ConvertAll(d => d.GetInstanceID())).Count, 3);

        // A copy of the database refers to the same definitions.
        ItemDatabase saved = Instantiate(database);
        Same("the database copy's items", saved.items.Count, 3);
        Check("the database copy refers to the definitions", saved.items[0] == sword && saved.Find("Potion") == potion, saved.items[0], sword);

        // A shop on a game object: its copy keeps pointing at the definitions.
        GameObject shopObject = new GameObject("Shop");
        Shop shop = shopObject.AddComponent<Shop>();
        shop.featured = greatSword;
        shop.stock.AddRange(database.items);
        Shop branch = Instantiate(shop);
        Check("the shop's copy features the same definition", branch.featured == greatSword, branch.featured, greatSword);
        Same("the shop's copy stock", branch.stock.Count, 3);

        // Destroying the definition leaves the copies, and the other way round.
        Destroy(backpack[0]);
        yield return null;
        Check("a destroyed copy is gone", backpack[0] == null, backpack[0], null);
        Same("the definition after its copy went", sword.title, "Sword");
        Destroy(sword);
        yield return null;
        Check("the definition is gone", sword == null, sword, null);
        Check("its copies stay", backpack[1] != null && backpack[2] != null && owned != null, null, "the copies");
        Same("a copy keeps its values", backpack[1].durability + " " + backpack[1].title, "6 Sword");
        Same("a copy keeps its upgrade", owned.upgrade != null ? owned.upgrade.title : "null", "Great Sword");

        // A script's mistakes raise the argument exception.
        string expected = "ArgumentException: The thing you want to instantiate is null.";
        Same("Instantiate(null)", Thrown(() => Object.Instantiate((Object)null)), expected);
        Same("Instantiate<T>(null)", Thrown(() => Instantiate<ItemDef>(null)), expected);
        Same("Instantiate(null) at a place", Thrown(() => Object.Instantiate((Object)null, Vector3.zero, Quaternion.identity)), expected);
        ItemDef missing = database.Find("Shield");
        Same("Instantiate of a definition not found", Thrown(() => Instantiate(missing)), expected);

        Debug.Log("ID END " + ok + " " + diff);
        Application.Quit();
    }
}
