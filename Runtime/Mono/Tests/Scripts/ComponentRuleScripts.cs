using System;
using ZelvaEngine;

// Scripts that declare component rules through attributes.
[DisallowMultipleComponent]
public class SingleScript : MonoBehaviour {}
public class DerivedSingleScript : SingleScript {}

[RequireComponent(typeof(PlayerScript))]
public class NeedsPlayerScript : MonoBehaviour {}
// No attribute of its own: the rules come from the base alone.
public class DerivedNeedsPlayerScript : NeedsPlayerScript {}
// An attribute that is no component rule, over a base without any.
[Serializable]
public class MarkedPlainScript : MonoBehaviour {}
public class DerivedMarkedPlainScript : MarkedPlainScript {}

// Requires itself through its base and the engine camera (which requires a transform).
[RequireComponent(typeof(ZelvaEngine.Camera), typeof(NeedsPlayerScript))]
public class NeedsCameraAndScript : MonoBehaviour {}
public class DerivedNeedsCamera : NeedsCameraAndScript {}

[RequireComponent(typeof(ZelvaEngine.Behaviour))]
public class NeedsBehaviour : MonoBehaviour {}

// Required types that are neither engine components nor scripts are refused.
[RequireComponent(typeof(CallTarget))]
public class NeedsPlainClass : MonoBehaviour {}

public class NotAComponentScript : ScriptableObject {}

[RequireComponent(typeof(NotAComponentScript))]
public class NeedsScriptableObject : MonoBehaviour {}

[RequireComponent(typeof(AbstractScript))]
public class NeedsAbstractScript : MonoBehaviour {}

// Script classes that require scripts, none of which has a registered script: as a game's
// classes compiled on their own.
public class Satchel : MonoBehaviour { public int slots = 4; }
[RequireComponent(typeof(Satchel))]
public class Carrier : MonoBehaviour {}

[RequireComponent(typeof(ChainB))]
public class ChainA : MonoBehaviour {}
[RequireComponent(typeof(ChainC))]
public class ChainB : MonoBehaviour {}
public class ChainC : MonoBehaviour {}

[RequireComponent(typeof(LoopB))]
public class LoopA : MonoBehaviour {}
[RequireComponent(typeof(LoopA))]
public class LoopB : MonoBehaviour {}

// Adds a component from script code, as game scripts do.
public static class ComponentAdder
{
    public static Component AddByType(GameObject gameObject, Type type) { return gameObject.AddComponent(type); }
    public static bool AddGeneric(GameObject gameObject) { return gameObject.AddComponent<PlayerScript>() != null; }
}
