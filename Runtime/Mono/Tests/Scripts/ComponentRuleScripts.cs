using System;
using ZelvaEngine;

// Scripts that declare component rules through attributes.
[DisallowMultipleComponent]
public class SingleScript : MonoBehaviour {}
public class DerivedSingleScript : SingleScript {}

[RequireComponent(typeof(PlayerScript))]
public class NeedsPlayerScript : MonoBehaviour {}

// Requires itself through its base and the engine camera (which requires a transform).
[RequireComponent(typeof(ZelvaEngine.Camera), typeof(NeedsPlayerScript))]
public class NeedsCameraAndScript : MonoBehaviour {}
public class DerivedNeedsCamera : NeedsCameraAndScript {}

[RequireComponent(typeof(ZelvaEngine.Behaviour))]
public class NeedsBehaviour : MonoBehaviour {}

// Required types that are neither engine components nor scripts are passed over.
[RequireComponent(typeof(CallTarget))]
public class NeedsPlainClass : MonoBehaviour {}

public class NotAComponentScript : ScriptableObject {}

// Adds a component from script code, as game scripts do.
public static class ComponentAdder
{
    public static Component AddByType(GameObject gameObject, Type type) { return gameObject.AddComponent(type); }
    public static bool AddGeneric(GameObject gameObject) { return gameObject.AddComponent<PlayerScript>() != null; }
}
