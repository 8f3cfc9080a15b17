#pragma once
// The least playable graph scripts build: native playables bound to managed playable objects,
// with weighted input ports and output ports, a play state and a time that spreads to the
// inputs; the director manager that numbers, keeps and later deletes them; and the director
// player component that plays a graph from its root. Nothing evaluates the graph yet: a
// playback instance only keeps its root, its custom data and its time. Main thread only.

#include "Runtime/Mono/MonoTypes.h"
#include "Runtime/Objects/BaseClasses/Behaviour.h"
#include "Runtime/Objects/BaseClasses/ScriptingRuntimeFunctions.h"

#include <atomic>
#include <cstdint>
#include <vector>

class Playable
{
public:
    struct InputPort
    {
        float weight = 1.0f;
        Playable* playable = nullptr;
    };
    // What the output port of a root bound to a director player holds.
    static Playable* const kPlayerMark;

    // Bound to the managed object: play state 1, no input, one empty output port; registered
    // with the director manager.
    explicit Playable(MonoObject* managed);
    virtual ~Playable();
    Playable(const Playable&) = delete;
    Playable& operator=(const Playable&) = delete;

    // Calls the managed "OnSetTime" (as a float) when the class has it, then every input.
    virtual void SetTime(double time);
    // A script playable keeps no time.
    virtual double GetTime() const { return 0.0; }
    // Stores the state, calls the managed "OnSetPlayState" when present, then every input.
    virtual void SetPlayState(int state);
    virtual int GetPlayState() const { return m_PlayState; }
    // Port -1 appends an input of weight 1; another port must exist and not hold the player
    // mark. False on refusal.
    virtual bool SetInput(Playable* source, int port);
    // Port -1 is port 0. A missing port or one that holds a playable is refused with a logged
    // error; an empty port or one holding the player mark takes the target.
    virtual bool SetOutput(Playable* target, int port);

    // The target takes the source as an input first, then the source the target as an output;
    // false as soon as one refuses (an input made by the first step stays).
    static bool Connect(Playable* source, Playable* target, int sourceOutputPort, int targetInputPort);
    // Empties an input port (its weight stays) after clearing output port 0 of the playable in
    // it; an index past the inputs logs "Attempt to disconnect invalid input (%d)".
    static void Disconnect(Playable* playable, int inputIndex);
    // Disconnects every input, then drops the input ports. The output ports stay, so the
    // playables this one feeds still see a consistent graph.
    void ClearInputs();
    // Clears the managed object's field and queues the playable for deletion.
    static void Release(Playable* playable);

    // Weight setter and getter: an index past the inputs (or a negative weight) changes
    // nothing; the getter gives -1 for such an index.
    void SetInputWeight(int index, float weight);
    float GetInputWeight(int index) const;

    const std::vector<InputPort>& GetInputs() const { return m_Inputs; }
    const std::vector<Playable*>& GetOutputs() const { return m_Outputs; }
    // The managed object (null once it was collected or after release).
    MonoObject* GetManagedObject() const;
    // Taken from a counter of its own at creation: stable while the playable lives.
    int32_t GetUniqueID() const { return m_UniqueID; }

private:
    void CallManaged(const char* method, void* argument);

    std::vector<InputPort> m_Inputs;
    std::vector<Playable*> m_Outputs;
    int m_PlayState = 1;
    int32_t m_UniqueID = 0;
    ScriptingGCHandle m_Handle = 0;
    MonoMethod* m_OnSetTime = nullptr;
    MonoMethod* m_OnSetPlayState = nullptr;
    // Set while a time or state spreads through this playable's inputs: a graph that a script
    // connected into a cycle reaches each playable on the cycle once instead of recursing
    // without end.
    bool m_Spreading = false;
};

// The director manager: the unique-ID counter of scripts, the live playables and those
// released and waiting for deletion (the frame's director work deletes them).
class DirectorManager
{
public:
    // Adds 1 atomically and answers the new value (1 first).
    int32_t GenerateUniqueID() { return ++m_ScriptIDs; }
    int32_t NextPlayableID() { return ++m_PlayableIDs; }
    void Register(Playable* playable);
    void QueueRelease(Playable* playable);
    // Deletes every released playable.
    void DeleteReleased();
    size_t GetReleasedCount() const { return m_Released.size(); }

private:
    std::atomic<int32_t> m_ScriptIDs{0};
    std::atomic<int32_t> m_PlayableIDs{0};
    std::vector<Playable*> m_Released;
};
// Installs the frame's clean-up of released playables on first use.
DirectorManager& GetDirectorManager();

// Plays a playable graph from its root.
class DirectorPlayer : public Behaviour
{
    ZELVA_DECLARE_OBJECT_CLASS(DirectorPlayer, "DirectorPlayer", Behaviour, 320, false, false)
public:
    DirectorPlayer(MemLabelId label, ObjectCreationMode mode);
    ~DirectorPlayer() override;

    virtual void SetTimeUpdateMode(int) {}
    virtual int GetTimeUpdateMode() const { return 1; }
    virtual void SetTime(double time);
    virtual double GetTime() const;
    // Stops, then binds the playable as the root of a new playback instance (its output port
    // 0 takes the player mark) holding a handle on the custom data. A null playable logs
    // "The playable you are trying to bind is null." and binds nothing.
    virtual void Play(Playable* root, MonoObject* customData);
    virtual void Stop();

    Playable* GetRoot() const;

    void AddToManager() override {}
    void RemoveFromManager() override {}

private:
    struct PlaybackInstance;
    PlaybackInstance* m_Playback = nullptr;
};
