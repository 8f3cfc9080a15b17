// An RPG character whose scripts require each other: the character needs an inventory and
// health (and a rigid body), the inventory needs a wallet, a sword and a shield need each
// other. The game adds only the character and relies on everything it requires being there
// from its first Awake on; pick-ups on the ground are collected as the character walks.
using System.Collections;
using System.Collections.Generic;
using ZelvaEngine;

public class Wallet : MonoBehaviour
{
    public int coins;
}

[RequireComponent(typeof(Wallet))]
public class Inventory : MonoBehaviour
{
    public int capacity = 3;
    public List<string> items = new List<string>();
    public Wallet wallet;

    void Awake() { wallet = GetComponent<Wallet>(); }

    public bool Add(string item)
    {
        if (items.Count >= capacity)
            return false;
        items.Add(item);
        return true;
    }
}

public class Health : MonoBehaviour
{
    public int hitPoints = 100;
}

[RequireComponent(typeof(Inventory), typeof(Health), typeof(Rigidbody))]
public class Character : MonoBehaviour
{
    public Inventory inventory;
    public Health health;
    public bool sawEverythingInAwake;

    protected virtual void Awake()
    {
        inventory = GetComponent<Inventory>();
        health = GetComponent<Health>();
        sawEverythingInAwake = inventory != null && health != null && inventory.wallet != null &&
                               GetComponent<Rigidbody>() != null;
        GetComponent<Rigidbody>().useGravity = false;
    }
}

// Requirements declared on the base hold for the derived class.
public class Hero : Character {}

[RequireComponent(typeof(Shield))]
public class Sword : MonoBehaviour
{
    public bool shieldInAwake;
    void Awake() { shieldInAwake = GetComponent<Shield>() != null; }
}

[RequireComponent(typeof(Sword))]
public class Shield : MonoBehaviour {}

public abstract class Pickup : MonoBehaviour {}
public class CoinPickup : Pickup {}

// Requires a class that can't be added: abstract, or no component at all.
[RequireComponent(typeof(Pickup))]
public class Magnet : MonoBehaviour {}

public class LootTable
{
    public string[] names = { "potion" };
}

[RequireComponent(typeof(LootTable))]
public class Looter : MonoBehaviour {}

// An item lying on the ground, collected when a character comes close.
public class GroundItem : MonoBehaviour
{
    public string item = "";
    public int coins;

    void Update()
    {
        foreach (Character character in FindObjectsOfType<Character>())
        {
            if (Vector3.Distance(character.transform.position, transform.position) > 0.6f)
                continue;
            if (coins > 0)
                character.inventory.wallet.coins += coins;
            if (item.Length > 0 && !character.inventory.Add(item))
                continue;
            Destroy(gameObject);
            return;
        }
    }
}

public class SamplePlayer : MonoBehaviour
{
    static int ok, diff;
    readonly List<string> logged = new List<string>();

    static void Check(string name, bool pass, object got = null, object expected = null)
    {
        if (pass) { ok++; Debug.Log("IV OK " + name); }
        else { diff++; Debug.Log("IV DIFF " + name + ": got " + got + " expected " + expected); }
    }

    static void Same(string name, object got, object expected) { Check(name, Equals(got, expected), got, expected); }

    static string Scripts(GameObject go)
    {
        List<string> names = new List<string>();
        foreach (MonoBehaviour behaviour in go.GetComponents<MonoBehaviour>())
            names.Add(behaviour.GetType().Name);
        return string.Join(",", names.ToArray());
    }

    void OnLog(string message, string stackTrace, LogType type)
    {
        if (!message.StartsWith("IV "))
            logged.Add(message);
    }

    int CountLogged(string start)
    {
        int count = 0;
        foreach (string message in logged)
            if (message.StartsWith(start))
                count++;
        return count;
    }

    void Start()
    {
        Application.logMessageReceived += OnLog;
        StartCoroutine(Play());
    }

    static GameObject Drop(string name, Vector3 at, string item, int coins)
    {
        GameObject go = new GameObject(name);
        go.transform.position = at;
        GroundItem ground = go.AddComponent<GroundItem>();
        ground.item = item;
        ground.coins = coins;
        return go;
    }

    IEnumerator Play()
    {
        // Adding the character brings everything it needs, each before what needs it.
        GameObject hero = new GameObject("Hero");
        Character character = hero.AddComponent<Character>();
        Check("the character is added", character != null, character, "a Character");
        Same("scripts in the order they are needed", Scripts(hero), "Wallet,Inventory,Health,Character");
        Check("the engine requirement too", hero.GetComponent<Rigidbody>() != null, null, "a Rigidbody");
        Check("the character's Awake saw everything it requires", character != null && character.sawEverythingInAwake, false, true);
        Check("the inventory found its wallet in its Awake", character != null && character.inventory.wallet == hero.GetComponent<Wallet>(), null, "the wallet");

        // An inventory already there is used, not doubled.
        GameObject merchant = new GameObject("Merchant");
        Inventory stock = merchant.AddComponent<Inventory>();
        stock.capacity = 10;
        merchant.AddComponent(typeof(Hero));
        Same("an existing requirement is kept", Scripts(merchant), "Wallet,Inventory,Health,Hero");
        Same("the kept inventory is the one the hero uses", merchant.GetComponent<Hero>().inventory.capacity, 10);
        Same("one inventory only", merchant.GetComponents<Inventory>().Length, 1);

        // The constructor taking component types goes the same way.
        GameObject guard = new GameObject("Guard", typeof(Hero));
        Same("new GameObject with a type", Scripts(guard), "Wallet,Inventory,Health,Hero");

        // A sword and a shield that need each other: each added once.
        GameObject knight = new GameObject("Knight");
        Sword sword = knight.AddComponent<Sword>();
        Same("a cycle adds each once", Scripts(knight), "Shield,Sword");
        Check("the sword's Awake saw its shield", sword != null && sword.shieldInAwake, false, true);

        // Requirements that can't be met refuse the whole addition, with an error.
        GameObject camp = new GameObject("Camp");
        logged.Clear();
        Check("an abstract requirement refuses the addition", camp.AddComponent<Magnet>() == null, "a Magnet", null);
        Same("the abstract requirement's message", CountLogged("Can't add script behaviour Pickup. The script class can't be abstract!"), 1);
        Check("a plain class requirement refuses the addition", camp.AddComponent<Looter>() == null, "a Looter", null);
        Same("the plain class requirement's message",
             CountLogged("Can't add 'Looter' to Camp because the type 'LootTable' it requires is neither an engine component nor a script derived from MonoBehaviour."), 1);
        Same("nothing is added to the camp", camp.GetComponents<Component>().Length, 1);
        CoinPickup coin = camp.AddComponent<CoinPickup>();
        Check("a derived class meets the abstract requirement", coin != null && camp.AddComponent<Magnet>() != null, null, "a Magnet");

        // The character walks over the loot and fills its inventory.
        Drop("Potion", new Vector3(1, 0, 0), "potion", 0);
        Drop("Purse", new Vector3(2, 0, 0), "", 25);
        Drop("Rope", new Vector3(3, 0, 0), "rope", 0);
        Drop("Lamp", new Vector3(4, 0, 0), "lamp", 0);
        Drop("Anvil", new Vector3(5, 0, 0), "anvil", 0);
        for (int step = 0; step <= 60; step++)
        {
            hero.transform.position = new Vector3(step / 10.0f, 0, 0);
            yield return null;
        }
        Same("items picked up", string.Join(",", character.inventory.items.ToArray()), "potion,rope,lamp");
        Same("coins picked up", character.inventory.wallet.coins, 25);
        Check("the item that did not fit stays on the ground", GameObject.Find("Anvil") != null, null, "Anvil");
        Check("the collected ones are gone", GameObject.Find("Potion") == null && GameObject.Find("Purse") == null, null, "none");

        // A copy of the character carries its scripts and their state, referring to its own.
        GameObject twin = Instantiate(hero);
        Same("the copy's scripts", Scripts(twin), "Wallet,Inventory,Health,Character");
        Inventory twinInventory = twin.GetComponent<Inventory>();
        Same("the copy's items", string.Join(",", twinInventory.items.ToArray()), "potion,rope,lamp");
        Check("the copy's inventory uses the copy's wallet", twinInventory.wallet == twin.GetComponent<Wallet>(), null, "its own wallet");
        Check("the copy's character uses the copy's inventory", twin.GetComponent<Character>().inventory == twinInventory, null, "its own inventory");

        // What the character requires can't be removed while the character is there.
        logged.Clear();
        Destroy(character.inventory);
        yield return null;
        Check("a required script stays", hero.GetComponent<Inventory>() != null, null, "the inventory");
        Same("the removal is refused with a message", CountLogged("Can't remove Inventory (Script) because Character (Script) depends on it"), 1);
        Destroy(character);
        yield return null;
        Destroy(hero.GetComponent<Inventory>());
        yield return null;
        Check("without the character the inventory goes", hero.GetComponent<Inventory>() == null, "the inventory", null);
        Check("the wallet stays", hero.GetComponent<Wallet>() != null, null, "the wallet");

        Application.logMessageReceived -= OnLog;
        Debug.Log("IV END " + ok + " " + diff);
        Application.Quit();
    }
}
