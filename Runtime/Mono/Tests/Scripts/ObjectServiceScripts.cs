using System;
using System.Collections;
using System.Collections.Generic;
using ZelvaEngine;
using Object = ZelvaEngine.Object;

// Receivers of the object-service tests' messages; each call is written to the journal with
// the receiver's label.
public class MessageReceiver : MonoBehaviour
{
    public string label = "";
    public void TakeInt(int value) { CoroutineJournal.Add(label + ":int" + value); }
    public void TakeTwo(int a, int b) { CoroutineJournal.Add(label + ":two"); }
    public void Hello() { CoroutineJournal.Add(label + ":hello"); }
    public void DestroySelf() { CoroutineJournal.Add(label + ":destroy"); DestroyImmediate(gameObject); }
}

public interface IMarked {}

namespace Services
{
    public class NamespacedReceiver : MessageReceiver {}
}
public class MarkedReceiver : MessageReceiver, IMarked {}

public class ServiceAsset : ScriptableObject
{
    public int awakeCalls;
    public void Awake() { awakeCalls++; }
}

// A definition made at run time only: no script is registered for its class.
public class RuntimeDefinition : ScriptableObject
{
    public int value;
    public string title = "";
    public List<string> tags = new List<string>();
}

// Script code the tests run through the engine's object services.
public static class ObjectServiceCalls
{
    public static RuntimeDefinition MakeDefinition()
    {
        RuntimeDefinition definition = ScriptableObject.CreateInstance<RuntimeDefinition>();
        definition.name = "Sword";
        definition.value = 7;
        definition.title = "sword";
        definition.tags.Add("sharp");
        return definition;
    }
    public static string Describe(RuntimeDefinition definition)
    {
        if (definition == null)
            return "null";
        return definition.name + " " + definition.value + " " + definition.title + " " + string.Join(",", definition.tags.ToArray());
    }
    public static RuntimeDefinition Copy(RuntimeDefinition definition) { return (RuntimeDefinition)Object.Instantiate((Object)definition); }
    public static RuntimeDefinition CopyGeneric(RuntimeDefinition definition) { return Object.Instantiate<RuntimeDefinition>(definition); }
    public static void SetValue(RuntimeDefinition definition, int value) { definition.value = value; definition.tags.Add("v" + value); }
    public static string InstantiateNull()
    {
        try { Object.Instantiate((Object)null); }
        catch (ArgumentException e) { return "ArgumentException: " + e.Message; }
        catch (Exception e) { return e.GetType().Name; }
        return "no exception";
    }
    public static string InstantiateNullGeneric()
    {
        try { Object.Instantiate<RuntimeDefinition>(null); }
        catch (ArgumentException e) { return "ArgumentException: " + e.Message; }
        catch (Exception e) { return e.GetType().Name; }
        return "no exception";
    }

    public static void SetLabel(MessageReceiver receiver, string label) { receiver.label = label; }
    public static void Send(GameObject target, string method, object value) { target.SendMessage(method, value); }
    public static void Broadcast(GameObject target, string method) { target.BroadcastMessage(method); }
    public static void Upwards(GameObject target, string method) { target.SendMessageUpwards(method); }
    public static void SendFloat(GameObject target, string method, float value) { target.SendMessage(method, value); }
    public static bool SendReports(GameObject target, string method)
    {
        target.SendMessage(method);
        return target;
    }
    public static void SendFromComponent(MessageReceiver receiver, string method) { receiver.SendMessage(method); }

    public static bool CreateByName(string name) { return ScriptableObject.CreateInstance(name) != null; }
    public static int CreateAssetAndCountAwake()
    {
        ServiceAsset asset = ScriptableObject.CreateInstance<ServiceAsset>();
        return asset != null ? asset.awakeCalls : -1;
    }
    public static int CreateWithNew()
    {
        ServiceAsset asset = new ServiceAsset();
        return asset.GetInstanceID() != 0 ? 1 : 0;
    }

    public static void DestroyNow(GameObject target) { Object.Destroy(target, 0.0f); }
    public static void DestroyLater(GameObject target) { Object.Destroy(target, 2.0f); }
    public static void DestroyNull() { Object.Destroy(null); }

    public static int CountReceivers() { Object[] found = Object.FindObjectsOfType(typeof(MessageReceiver)); return found != null ? found.Length : -1; }
    public static int CountAllReceivers() { Object[] found = Resources.FindObjectsOfTypeAll(typeof(MessageReceiver)); return found != null ? found.Length : -1; }
    public static bool FindPlainClass() { return Object.FindObjectsOfType(typeof(ObjectServiceCalls)) == null; }

    public static string NullTypeQuery(GameObject target)
    {
        try { target.GetComponents(null); }
        catch (ArgumentException e) { return e.Message; }
        return "";
    }
    public static string Found(Component component) { return component == null ? "null" : component.GetType().Name; }
    public static string ByType(GameObject target, Type type) { return Found(target.GetComponent(type)); }
    public static string ByName(GameObject target, string name) { return Found(target.GetComponent(name)); }
    public static int InChildren(GameObject target, Type type, bool includeInactive)
    {
        return target.GetComponentsInChildren(type, includeInactive).Length;
    }
    public static int InParents(GameObject target, Type type) { return target.GetComponentsInParent(type, true).Length; }
    public static int IntoList(GameObject target)
    {
        List<MessageReceiver> list = new List<MessageReceiver>();
        list.Add(null); list.Add(null); list.Add(null); list.Add(null); list.Add(null);
        target.GetComponents<MessageReceiver>(list);
        return list.Count * 10 + (list[0] != null ? 1 : 0);
    }
}
