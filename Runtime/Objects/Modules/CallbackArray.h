#pragma once
// Fixed arrays of at most kMaxCallback function pointers, invoked in registration order.
// Registration happens on the main thread during start-up; the arrays take no lock.

#include <cstdint>

enum
{
    kMaxCallback = 32
};

// Calling convention of callbacks handed to native plug-ins. x86-64 Linux has one calling
// convention, the plain C one, so this expands to nothing; it stays a macro so that every
// plug-in callback type names it.
#define ZELVA_PLUGIN_CALLCONV

// Logs the overflow error of a full array (kept out of line so the header stays lean).
void ReportCallbackArrayFull();

template <typename FunctionType> class CallbackArrayBase
{
public:
    typedef FunctionType FunctionPointer;

    constexpr CallbackArrayBase() : m_Callbacks{}, m_NumRegistered(0) {}

    // Appends the callback; a full array logs "Callback registration failed. Increase
    // kMaxCallback." and drops it. One function registered twice takes two slots.
    void Register(FunctionType callback)
    {
        if (m_NumRegistered >= static_cast<uint32_t>(kMaxCallback))
        {
            ReportCallbackArrayFull();
            return;
        }
        m_Callbacks[m_NumRegistered++] = callback;
    }

    // Removes the first slot holding the callback and moves the later ones down.
    void Unregister(FunctionType callback)
    {
        for (uint32_t i = 0; i < m_NumRegistered; ++i)
        {
            if (m_Callbacks[i] != callback)
                continue;
            for (uint32_t j = i + 1; j < m_NumRegistered; ++j)
                m_Callbacks[j - 1] = m_Callbacks[j];
            --m_NumRegistered;
            m_Callbacks[m_NumRegistered] = nullptr;
            return;
        }
    }

    bool AnyRegistered() const { return m_NumRegistered != 0; }
    uint32_t GetNumRegistered() const { return m_NumRegistered; }
    FunctionType GetCallback(uint32_t index) const { return m_Callbacks[index]; }

protected:
    FunctionType m_Callbacks[kMaxCallback];
    uint32_t m_NumRegistered;
};

// The invoke loops read the count again after every call, so a callback registered while
// the array is being invoked is called in the same walk.
class CallbackArray : public CallbackArrayBase<void (*)()>
{
public:
    void Invoke()
    {
        for (uint32_t i = 0; i < m_NumRegistered; ++i)
            m_Callbacks[i]();
    }
};

template <typename A1> class CallbackArray1 : public CallbackArrayBase<void (*)(A1)>
{
public:
    void Invoke(A1 a1)
    {
        for (uint32_t i = 0; i < this->m_NumRegistered; ++i)
            this->m_Callbacks[i](a1);
    }
};

template <typename A1, typename A2> class CallbackArray2 : public CallbackArrayBase<void (*)(A1, A2)>
{
public:
    void Invoke(A1 a1, A2 a2)
    {
        for (uint32_t i = 0; i < this->m_NumRegistered; ++i)
            this->m_Callbacks[i](a1, a2);
    }
};

template <typename A1, typename A2, typename A3>
class CallbackArray3 : public CallbackArrayBase<void (*)(A1, A2, A3)>
{
public:
    void Invoke(A1 a1, A2 a2, A3 a3)
    {
        for (uint32_t i = 0; i < this->m_NumRegistered; ++i)
            this->m_Callbacks[i](a1, a2, a3);
    }
};

// One-argument array of native plug-in callbacks (C calling convention).
template <typename A1> class PluginCallbackArray1 : public CallbackArrayBase<void(ZELVA_PLUGIN_CALLCONV*)(A1)>
{
public:
    void Invoke(A1 a1)
    {
        for (uint32_t i = 0; i < this->m_NumRegistered; ++i)
            this->m_Callbacks[i](a1);
    }
};
