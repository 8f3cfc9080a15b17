using System;
using ZelvaEngine;

// Script classes of the script-asset, behaviour and collision tests.
namespace Game
{
    public class NamespacedScript : MonoBehaviour {}
    public class Outer
    {
        public class NestedScript : MonoBehaviour {}
    }
}

public abstract class AbstractScript : MonoBehaviour {}
public class GenericScript<T> : MonoBehaviour {}
public class PlainClass {}
public class StateScript : StateMachineBehaviour {}
[SharedBetweenAnimators]
public class SharedStateScript : StateMachineBehaviour {}
public class OverridingStateScript : StateMachineBehaviour
{
    public override void OnStateEnter(Animator animator, AnimatorStateInfo stateInfo, int layerIndex) {}
    public override void OnStateMachineExit(Animator animator, int stateMachinePathHash) {}
}
public class DerivedOverridingStateScript : OverridingStateScript
{
    public override void OnStateIK(Animator animator, AnimatorStateInfo stateInfo, int layerIndex) {}
}

public class ConstructedScript : MonoBehaviour
{
    public static int constructed;
    public static int constructorCounter;
    public ConstructedScript()
    {
        constructed++;
        constructorCounter = EngineConstructorCounter();
    }

    [System.Runtime.CompilerServices.MethodImpl(System.Runtime.CompilerServices.MethodImplOptions.InternalCall)]
    public static extern int EngineConstructorCounter();
}

public class ThrowingConstructorScript : MonoBehaviour
{
    public ThrowingConstructorScript() { throw new InvalidOperationException("constructor failed"); }
}

public class DisableCounter : ScriptableObject
{
    public static int disables;
    public static int internalDisables;
    void OnDisable() { disables++; }
    void OnDisableINTERNAL() { internalDisables++; }
}
