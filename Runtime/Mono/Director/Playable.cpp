#include "Runtime/Mono/Director/Playable.h"

#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/Foundation/Memory/MemLabels.h"
#include "Runtime/Mono/Coroutine.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/WindowsPlayer/PlayerLoopCallbacks.h"

#include <algorithm>
#include <cstdio>
#include <unordered_set>

namespace
{
// The set of live playables: a root or port is only followed while its playable lives.
std::unordered_set<const Playable*>& LivePlayables()
{
    static std::unordered_set<const Playable*> live;
    return live;
}

void DeleteReleasedPlayables()
{
    GetDirectorManager().DeleteReleased();
}

// The player mark is an address no playable has.
char gPlayerMarkStorage;
} // namespace

Playable* const Playable::kPlayerMark = reinterpret_cast<Playable*>(&gPlayerMarkStorage);

Playable::Playable(MonoObject* managed)
{
    m_Outputs.push_back(nullptr);
    m_UniqueID = GetDirectorManager().NextPlayableID();
    if (managed != nullptr)
    {
        m_Handle = scripting_gchandle_new(managed);
        MonoClass* klass = scripting_object_get_class(managed);
        m_OnSetTime = scripting_class_find_method(klass, "OnSetTime", kScriptingMethodInstanceOnly).method;
        m_OnSetPlayState =
            scripting_class_find_method(klass, "OnSetPlayState", kScriptingMethodInstanceOnly).method;
    }
    GetDirectorManager().Register(this);
}

Playable::~Playable()
{
    // Neighbours forget this playable: their ports would otherwise point at freed memory.
    for (Playable* target : m_Outputs)
        if (target != nullptr && target != kPlayerMark && LivePlayables().count(target) != 0)
            for (InputPort& port : target->m_Inputs)
                if (port.playable == this)
                    port.playable = nullptr;
    for (const InputPort& input : m_Inputs)
        if (input.playable != nullptr && LivePlayables().count(input.playable) != 0)
            for (Playable*& output : input.playable->m_Outputs)
                if (output == this)
                    output = nullptr;
    LivePlayables().erase(this);
    if (m_Handle != 0)
        scripting_gchandle_free(m_Handle);
}

MonoObject* Playable::GetManagedObject() const
{
    return m_Handle != 0 ? scripting_gchandle_get_target(m_Handle) : nullptr;
}

void Playable::CallManaged(const char* method, void* argument)
{
    MonoMethod* found = std::string(method) == "OnSetTime" ? m_OnSetTime : m_OnSetPlayState;
    MonoObject* managed = GetManagedObject();
    if (found == nullptr || managed == nullptr)
        return;
    void* arguments[] = {argument};
    MonoObject* exception = nullptr;
    scripting_method_invoke(found, managed, arguments, &exception);
    if (exception != nullptr)
        Scripting::LogException(exception, 0, std::string());
}

void Playable::SetTime(double time)
{
    if (m_Spreading)
        return;
    m_Spreading = true;
    float seconds = static_cast<float>(time);
    CallManaged("OnSetTime", &seconds);
    // By index: the managed callback may connect more inputs while the time spreads.
    for (size_t i = 0; i < m_Inputs.size(); ++i)
        if (Playable* input = m_Inputs[i].playable; input != nullptr && input != kPlayerMark)
            input->SetTime(time);
    m_Spreading = false;
}

void Playable::SetPlayState(int state)
{
    if (m_Spreading)
        return;
    m_Spreading = true;
    m_PlayState = state;
    int32_t value = state;
    CallManaged("OnSetPlayState", &value);
    for (size_t i = 0; i < m_Inputs.size(); ++i)
        if (Playable* input = m_Inputs[i].playable; input != nullptr && input != kPlayerMark)
            input->SetPlayState(state);
    m_Spreading = false;
}

bool Playable::SetInput(Playable* source, int port)
{
    if (port == -1)
    {
        m_Inputs.push_back({1.0f, source});
        return true;
    }
    if (port < 0 || port >= static_cast<int>(m_Inputs.size()) || m_Inputs[port].playable == kPlayerMark)
        return false;
    m_Inputs[port].playable = source;
    return true;
}

bool Playable::SetOutput(Playable* target, int port)
{
    if (port == -1)
        port = 0;
    if (port < 0 || port >= static_cast<int>(m_Outputs.size()))
    {
        ErrorString("attempting to explicitely set an output connection to a non-existing port");
        return false;
    }
    if (m_Outputs[port] != nullptr && m_Outputs[port] != kPlayerMark)
    {
        char message[160];
        std::snprintf(message, sizeof(message),
                      "Cannot connect output %d, it is already connected, the tree topology will be invalid. "
                      "Disconnect it first",
                      port);
        ErrorString(message);
        return false;
    }
    m_Outputs[port] = target;
    return true;
}

bool Playable::Connect(Playable* source, Playable* target, int sourceOutputPort, int targetInputPort)
{
    if (target != nullptr && target != kPlayerMark && !target->SetInput(source, targetInputPort))
        return false;
    if (source != nullptr && !source->SetOutput(target, sourceOutputPort))
        return false;
    return true;
}

void Playable::Disconnect(Playable* playable, int inputIndex)
{
    if (playable == nullptr)
        return;
    if (inputIndex < 0 || inputIndex >= static_cast<int>(playable->m_Inputs.size()))
    {
        char message[96];
        std::snprintf(message, sizeof(message), "Attempt to disconnect invalid input (%d)", inputIndex);
        ErrorString(message);
        return;
    }
    InputPort& port = playable->m_Inputs[inputIndex];
    if (port.playable != nullptr && port.playable != kPlayerMark && !port.playable->m_Outputs.empty())
        port.playable->m_Outputs[0] = nullptr;
    port.playable = nullptr;
}

void Playable::ClearInputs()
{
    for (int i = 0; i < static_cast<int>(m_Inputs.size()); ++i)
        Disconnect(this, i);
    m_Inputs.clear();
}

void Playable::Release(Playable* playable)
{
    if (playable == nullptr)
        return;
    if (MonoObject* managed = playable->GetManagedObject())
        SetNativePointerOfManaged(managed, nullptr);
    GetDirectorManager().QueueRelease(playable);
}

void Playable::SetInputWeight(int index, float weight)
{
    if (index < 0 || index >= static_cast<int>(m_Inputs.size()) || weight < 0.0f)
        return;
    m_Inputs[index].weight = weight;
}

float Playable::GetInputWeight(int index) const
{
    if (index < 0 || index >= static_cast<int>(m_Inputs.size()))
        return -1.0f;
    return m_Inputs[index].weight;
}

void DirectorManager::Register(Playable* playable)
{
    LivePlayables().insert(playable);
}

void DirectorManager::QueueRelease(Playable* playable)
{
    if (std::find(m_Released.begin(), m_Released.end(), playable) == m_Released.end())
        m_Released.push_back(playable);
}

void DirectorManager::DeleteReleased()
{
    std::vector<Playable*> released;
    released.swap(m_Released);
    for (Playable* playable : released)
    {
        delete_internal(playable, kMemDirector);
    }
}

DirectorManager& GetDirectorManager()
{
    static DirectorManager* manager = []
    {
        SetPlayerLoopSlot(kPlayerLoopDirectorPendingWork, &DeleteReleasedPlayables);
        return new DirectorManager();
    }();
    return *manager;
}

// DirectorPlayer

struct DirectorPlayer::PlaybackInstance
{
    Playable* root = nullptr;
    ScriptingGCHandle customData = 0;
    double time = 0.0;
    int timeUpdateMode = 1;
    bool playing = false;
};

DirectorPlayer::DirectorPlayer(MemLabelId label, ObjectCreationMode mode) : Behaviour(label, mode) {}

DirectorPlayer::~DirectorPlayer()
{
    Stop();
}

void DirectorPlayer::SetTime(double time)
{
    if (m_Playback != nullptr)
        m_Playback->time = time;
}

double DirectorPlayer::GetTime() const
{
    return m_Playback != nullptr ? m_Playback->time : 0.0;
}

void DirectorPlayer::Play(Playable* root, MonoObject* customData)
{
    Stop();
    m_Playback = new (kMemDirector, false, alignof(PlaybackInstance), __FILE__, __LINE__) PlaybackInstance();
    m_Playback->timeUpdateMode = GetTimeUpdateMode();
    if (root == nullptr)
        ErrorString("The playable you are trying to bind is null.");
    else
    {
        m_Playback->root = root;
        root->SetOutput(Playable::kPlayerMark, 0);
        if (customData != nullptr)
            m_Playback->customData = scripting_gchandle_new(customData);
    }
    m_Playback->playing = true;
}

void DirectorPlayer::Stop()
{
    if (m_Playback == nullptr)
        return;
    if (m_Playback->customData != 0)
        scripting_gchandle_free(m_Playback->customData);
    delete_internal(m_Playback, kMemDirector);
    m_Playback = nullptr;
}

Playable* DirectorPlayer::GetRoot() const
{
    if (m_Playback == nullptr || LivePlayables().count(m_Playback->root) == 0)
        return nullptr;
    return m_Playback->root;
}

namespace
{
void RegisterDirectorPlayerClass()
{
    DirectorPlayer::RegisterClass();
}

struct DirectorPlayerClassHooks
{
    DirectorPlayerClassHooks()
    {
        RegisterInitializeClassCallback(DirectorPlayer::GetClassIDStatic(), &RegisterDirectorPlayerClass,
                                        nullptr, nullptr, nullptr);
    }
} s_DirectorPlayerClassHooks;
} // namespace
