using ZelvaEngine;

// A state machine behaviour every animator of a controller shares.
[SharedBetweenAnimators]
public class SharedStateProbe : StateMachineBehaviour
{
}

// One every animator gets its own copy of.
public class OwnStateProbe : StateMachineBehaviour
{
}
