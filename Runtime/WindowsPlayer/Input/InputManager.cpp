#include "Runtime/WindowsPlayer/Input/InputManager.h"

#include "Runtime/Objects/GameManagers/TimeManager.h"
#include "Runtime/Serialization/ProxyTransfer.h"
#include "Runtime/Serialization/RemapPPtrTransfer.h"
#include "Runtime/Serialization/SafeBinaryRead.h"
#include "Runtime/Serialization/StreamedBinaryRead.h"
#include "Runtime/Serialization/StreamedBinaryWrite.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>

namespace
{
// The fixed key-name table: index = key code.
struct KeyNameTable
{
    std::string names[kKeyCodeCount];
    std::map<std::string, int> codes; // name -> code; later entries replace earlier ones

    KeyNameTable()
    {
        names[8] = "backspace";
        names[9] = "tab";
        names[12] = "clear";
        names[13] = "return";
        names[19] = "pause";
        names[27] = "escape";
        names[32] = "space";
        names[127] = "delete";
        for (int c = 33; c <= 64; ++c)
            if (c != 37)
                names[c] = std::string(1, static_cast<char>(c));
        for (int c = 91; c <= 122; ++c)
            names[c] = std::string(1, static_cast<char>(c));
        for (int c = 160; c <= 255; ++c)
            names[c] = "world " + std::to_string(c - 160);
        for (int c = 256; c <= 265; ++c)
            names[c] = "[" + std::to_string(c - 256) + "]";
        static const char* const kKeypad[] = {"[.]", "[/]", "[*]", "[-]", "[+]", "enter", "equals"};
        for (int i = 0; i < 7; ++i)
            names[266 + i] = kKeypad[i];
        static const char* const kNavigation[] = {"up",   "down", "right",   "left",     "insert",
                                                  "home", "end",  "page up", "page down"};
        for (int i = 0; i < 9; ++i)
            names[273 + i] = kNavigation[i];
        for (int c = 282; c <= 296; ++c)
            names[c] = "f" + std::to_string(c - 281);
        static const char* const kModifiers[] = {
            "numlock",     "caps lock", "scroll lock", "right shift", "left shift",   "right ctrl",
            "left ctrl",   "right alt", "left alt",    "right cmd",   "left cmd",     "left super",
            "right super", "alt gr",    "compose",     "help",        "print screen", "sys req",
            "break",       "menu",      "power",       "euro",        "undo"};
        for (int i = 0; i < 23; ++i)
            names[300 + i] = kModifiers[i];
        for (int c = 323; c <= 329; ++c)
            names[c] = "mouse " + std::to_string(c - 323);
        for (int c = 330; c <= 349; ++c)
            names[c] = "joystick button " + std::to_string(c - 330);
        char buffer[64];
        for (int joystick = 1; joystick <= 11; ++joystick)
            for (int button = 0; button < 20; ++button)
            {
                std::snprintf(buffer, sizeof(buffer), "joystick %d button %d", joystick, button);
                names[kJoystickNButtonKeyCodeBase + 20 * (joystick - 1) + button] = buffer;
            }
        for (int c = 0; c < kKeyCodeCount; ++c)
            codes[names[c]] = c;
    }
};

const KeyNameTable& GetKeyNameTable()
{
    static const KeyNameTable table;
    return table;
}

float FrameDeltaTime()
{
    const TimeManager* time = GetTimeManager();
    return time != nullptr ? time->GetDeltaTime() : 0.0f;
}

// Key codes stored as key names: written from the code, read back into it.
template <class TransferFunction>
void TransferKeyName(TransferFunction& transfer, int32_t& code, const char* name)
{
    std::string text = KeyCodeToName(code);
    transfer.Transfer(text, name, 0x800);
    if (transfer.IsReading())
        code = KeyNameToKeyCode(text);
}

bool NameMatches(const InputAxis& axis, uint32_t hash, const std::string& name)
{
    return axis.GetNameHash() == hash && axis.GetName().size() == name.size() &&
           std::memcmp(axis.GetName().data(), name.data(), name.size()) == 0;
}
} // namespace

std::string KeyCodeToName(int code)
{
    if (code < 0 || code >= kKeyCodeCount)
        return std::string();
    return GetKeyNameTable().names[code];
}

int KeyNameToKeyCode(const std::string& name)
{
    if (name.empty())
        return 0;
    const auto& codes = GetKeyNameTable().codes;
    auto found = codes.find(name);
    return found != codes.end() ? found->second : 0;
}

InputAxis::InputAxis()
    : positiveButton(0), negativeButton(0), altPositiveButton(0), altNegativeButton(0), joyNum(0), type(0),
      axis(0), gravity(0.0f), dead(0.001f), sensitivity(0.1f), snap(false), invert(false),
      m_NameHash(HashStringFNV1a("")), m_Value(0.0f), m_RawValue(0.0f)
{
}

InputAxis::InputAxis(const std::string& name) : InputAxis()
{
    SetName(name);
}

void InputAxis::SetName(const std::string& name)
{
    m_Name = name;
    m_NameHash = HashStringFNV1a(m_Name.c_str());
}

float InputAxis::GetValueRaw() const
{
    return type == kKeyOrMouseButton ? m_RawValue : m_Value;
}

std::string InputAxis::GetDescriptiveName(bool negative) const
{
    if (negative)
    {
        if (!descriptiveNegativeName.empty())
            return descriptiveNegativeName;
        if (!descriptiveName.empty())
            return descriptiveName + " (-)";
        return m_Name + " (-)";
    }
    if (descriptiveName.empty())
        return negativeButton != 0 ? m_Name + " (+)" : m_Name;
    if (negativeButton != 0 && descriptiveNegativeName.empty())
        return descriptiveName + " (+)";
    return descriptiveName;
}

void InputAxis::MakeKeyAxis(int positive, int negative, int altPositive, int altNegative)
{
    positiveButton = positive;
    negativeButton = negative;
    altPositiveButton = altPositive;
    altNegativeButton = altNegative;
    type = kKeyOrMouseButton;
    gravity = 3.0f;
    sensitivity = 3.0f;
    snap = true;
}

void InputAxis::MakeButton(int positive, int altPositive)
{
    positiveButton = positive;
    altPositiveButton = altPositive;
    negativeButton = 0;
    altNegativeButton = 0;
    type = kKeyOrMouseButton;
    gravity = 1000.0f;
    sensitivity = 1000.0f;
    snap = false;
}

void InputAxis::MakeMouseAxis(int mouseAxis)
{
    axis = mouseAxis;
    type = kMouseMovement;
    dead = 0.0f;
    sensitivity = 0.1f;
}

void InputAxis::MakeJoystickAxis(int joystickAxis)
{
    axis = joystickAxis;
    type = kJoystickAxis;
    sensitivity = 1.0f;
    dead = 0.19f;
    gravity = 0.0f;
    snap = false;
    invert = false;
}

void InputAxis::Update()
{
    UpdateFrom(GetInputManager(), FrameDeltaTime());
}

void InputAxis::UpdateFrom(const InputManager* input, double deltaTime)
{
    if (invert)
        m_Value = -m_Value;

    if (type == kJoystickAxis)
    {
        const float p = input != nullptr ? input->GetJoystickPosition(joyNum, axis) : 0.0f;
        m_RawValue = p;
        const double v = static_cast<double>(sensitivity) * p;
        if (v > 1.0)
            m_Value = 1.0f;
        else if (v < -1.0)
            m_Value = -1.0f;
        else if (-dead < v && v < dead)
            m_Value = 0.0f;
        else
        {
            const double magnitude = (std::fabs(v) - dead) / (1.0 - dead);
            m_Value = static_cast<float>(v < 0.0 ? -magnitude : magnitude);
        }
    }
    else if (type == kMouseMovement)
    {
        float d = 0.0f;
        if (input != nullptr)
        {
            float x, y;
            if (axis == 0 || axis == 1)
            {
                input->GetMouseDelta(x, y);
                d = axis == 0 ? x : y;
            }
            else
            {
                input->GetScrollDelta(x, y);
                d = axis == 3 ? x : y;
            }
        }
        m_RawValue = d;
        m_Value = static_cast<float>(static_cast<double>(sensitivity) * d);
    }
    else if (type == kKeyOrMouseButton)
    {
        auto pressed = [input](int code)
        { return input != nullptr && (input->GetKey(code) || input->GetKeyDown(code)); };
        const bool pos = pressed(positiveButton) || pressed(altPositiveButton);
        const bool neg = pressed(negativeButton) || pressed(altNegativeButton);
        const double dt = deltaTime;
        m_RawValue = 0.0f;
        if (pos && !neg)
        {
            if (snap && m_Value < 0.0f)
                m_Value = 0.0f;
            else
                m_Value = static_cast<float>(m_Value + sensitivity * dt);
            if (m_Value < 0.0f)
                m_Value = static_cast<float>(m_Value + gravity * dt);
            m_RawValue = 1.0f;
            if (m_Value > 1.0f)
                m_Value = 1.0f;
        }
        else if (neg && !pos)
        {
            if (snap && m_Value > 0.0f)
                m_Value = 0.0f;
            else
                m_Value = static_cast<float>(m_Value - sensitivity * dt);
            if (m_Value > 0.0f)
                m_Value = static_cast<float>(m_Value - gravity * dt);
            m_RawValue = -1.0f;
            if (m_Value < -1.0f)
                m_Value = -1.0f;
        }
        else if (!pos && !neg && gravity != 0.0f) // a NaN gravity is not 0
        {
            if (m_Value > 0.0f)
            {
                m_Value = static_cast<float>(m_Value - gravity * dt);
                if (m_Value < 0.0f)
                    m_Value = 0.0f;
            }
            else if (m_Value < 0.0f)
            {
                m_Value = static_cast<float>(m_Value + gravity * dt);
                if (m_Value > 0.0f)
                    m_Value = 0.0f;
            }
        }
    }
    else
    {
        return;
    }

    if (invert)
    {
        m_Value = -m_Value;
        m_RawValue = -m_RawValue;
    }
}

template <class TransferFunction> void InputAxis::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(3);
    transfer.Transfer(m_Name, "m_Name");
    transfer.Transfer(descriptiveName, "descriptiveName");
    transfer.Transfer(descriptiveNegativeName, "descriptiveNegativeName");
    TransferKeyName(transfer, negativeButton, "negativeButton");
    TransferKeyName(transfer, positiveButton, "positiveButton");
    TransferKeyName(transfer, altNegativeButton, "altNegativeButton");
    TransferKeyName(transfer, altPositiveButton, "altPositiveButton");
    transfer.Transfer(gravity, "gravity");
    transfer.Transfer(dead, "dead");
    transfer.Transfer(sensitivity, "sensitivity", 0x800);
    transfer.Transfer(snap, "snap");
    transfer.Transfer(invert, "invert");
    transfer.Align();
    transfer.Transfer(type, "type", 0x800);
    transfer.Transfer(axis, "axis");
    transfer.Transfer(joyNum, "joyNum");
    // Every pass (reading, writing, remapping) leaves the hash matching the name.
    m_NameHash = HashStringFNV1a(m_Name.c_str());
}

InputManager::InputManager(MemLabelId label, ObjectCreationMode mode)
    : GlobalGameManager(label, mode), m_MouseDelta{0.0f, 0.0f}, m_ScrollDelta{0.0f, 0.0f},
      m_MousePosition{0.0f, 0.0f}, m_Joysticks{}, m_JoysticksChanged(false), m_CompositionCursor{0.0f, 0.0f},
      m_TextFieldInput(false), m_EatKeyPressOnTextFieldFocus(true), m_IMECompositionMode(0),
      m_IMEIsSelected(false), m_ShouldQuit(false), m_SimulateMouseWithTouches(true)
{
    MakeDefault();
}

void InputManager::CheckConsistency()
{
    ResetInputAxes();
}

void InputManager::Reset()
{
    GlobalGameManager::Reset();
    m_Axes.clear();
    m_CompositionString.clear();
    MakeDefault();
}

template <class TransferFunction> void InputManager::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    transfer.Transfer(m_Axes, "m_Axes", 0x800);
    if (transfer.IsReading() && transfer.IsVersionSmallerOrEqual(1))
        AddSubmitAndCancelAxes();
}

ZELVA_IMPLEMENT_OBJECT_SERIALIZE(InputManager)

void InputManager::ProcessInput()
{
    if (m_JoysticksChanged)
    {
        for (int axisIndex = 0; axisIndex < kJoystickAxisCount; ++axisIndex)
        {
            float best = 0.0f;
            for (int row = 1; row < kJoystickRowCount; ++row)
                if (std::fabs(m_Joysticks[row][axisIndex]) > std::fabs(best))
                    best = m_Joysticks[row][axisIndex];
            m_Joysticks[0][axisIndex] = best;
        }
        m_JoysticksChanged = false;
    }
    // The manager in the context and the frame time, once for all the axes.
    const InputManager* input = GetInputManager();
    const double deltaTime = FrameDeltaTime();
    for (InputAxis& axis : m_Axes)
        axis.UpdateFrom(input, deltaTime);
}

void InputManager::InputEndFrame()
{
    m_KeysDown.reset();
    m_KeysUp.reset();
    m_MouseDelta[0] = m_MouseDelta[1] = 0.0f;
    m_ScrollDelta[0] = m_ScrollDelta[1] = 0.0f;
    m_InputString.clear();
}

void InputManager::ResetInputAxes()
{
    for (InputAxis& axis : m_Axes)
    {
        axis.SetValue(0.0f);
        axis.SetValueRaw(0.0f);
    }
    m_KeysHeld.reset();
    m_KeysDown.reset();
    m_KeysUp.reset();
    for (auto& row : m_Joysticks)
        for (float& value : row)
            value = 0.0f;
    m_MouseDelta[0] = m_MouseDelta[1] = 0.0f;
    m_ScrollDelta[0] = m_ScrollDelta[1] = 0.0f;
}

void InputManager::SetKeyState(int code, bool down)
{
    if (code < 0 || code >= kKeyCodeCount)
        return;
    if (down && !m_KeysHeld.test(code))
        m_KeysDown.set(code);
    if (!down && m_KeysHeld.test(code))
        m_KeysUp.set(code);
    m_KeysHeld.set(code, down);
}

bool InputManager::GetAnyKey() const
{
    return m_KeysHeld.any() || m_KeysDown.any();
}

bool InputManager::GetAnyKeyDown() const
{
    return m_KeysDown.any();
}

bool InputManager::GetFirstKeyDown(int& code) const
{
    for (int c = 0; c < kKeyCodeCount; ++c)
    {
        if (c == kJoystickButtonKeyCodeBase)
            c = kJoystickNButtonKeyCodeBase;
        if (m_KeysDown.test(c))
        {
            code = c;
            return true;
        }
    }
    return false;
}

bool InputManager::AnyButtonOfAxes(const std::string& name, KeyQuery query, bool keyAxesOnly) const
{
    const uint32_t hash = HashStringFNV1a(name.c_str());
    for (const InputAxis& axis : m_Axes)
    {
        if (keyAxesOnly && axis.type != InputAxis::kKeyOrMouseButton)
            continue;
        if (NameMatches(axis, hash, name))
            if ((this->*query)(axis.positiveButton) || (this->*query)(axis.negativeButton) ||
                (this->*query)(axis.altPositiveButton) || (this->*query)(axis.altNegativeButton))
                return true;
    }
    return false;
}

bool InputManager::GetButton(const std::string& name) const
{
    return AnyButtonOfAxes(name, &InputManager::GetKey, false);
}

bool InputManager::GetButtonDown(const std::string& name) const
{
    return AnyButtonOfAxes(name, &InputManager::GetKeyDown, true);
}

bool InputManager::GetButtonUp(const std::string& name) const
{
    return AnyButtonOfAxes(name, &InputManager::GetKeyUp, true);
}

float InputManager::GetAxis(const std::string& name) const
{
    const uint32_t hash = HashStringFNV1a(name.c_str());
    float result = 0.0f;
    for (const InputAxis& axis : m_Axes)
        if (NameMatches(axis, hash, name) && std::fabs(axis.GetValue()) > std::fabs(result))
            result = axis.GetValue();
    return result;
}

float InputManager::GetAxisRaw(const std::string& name) const
{
    const uint32_t hash = HashStringFNV1a(name.c_str());
    float result = 0.0f;
    for (const InputAxis& axis : m_Axes)
        if (NameMatches(axis, hash, name) && std::fabs(axis.GetValueRaw()) > std::fabs(result))
            result = axis.GetValueRaw();
    return result;
}

float InputManager::GetJoystickPosition(int row, int axis) const
{
    if (row < 0 || row >= kJoystickRowCount || axis < 0 || axis >= kJoystickAxisCount)
        return 0.0f;
    return m_Joysticks[row][axis];
}

void InputManager::SetJoystickPosition(int row, int axis, float value)
{
    if (row < 0 || row >= kJoystickRowCount || axis < 0 || axis >= kJoystickAxisCount)
        return;
    m_Joysticks[row][axis] = value;
    m_JoysticksChanged = true;
}

void InputManager::MakeDefault()
{
    auto add = [this](const char* name) -> InputAxis&
    {
        m_Axes.emplace_back(name);
        return m_Axes.back();
    };
    add("Horizontal")
        .MakeKeyAxis(KeyNameToKeyCode("right"), KeyNameToKeyCode("left"), KeyNameToKeyCode("d"),
                     KeyNameToKeyCode("a"));
    add("Vertical")
        .MakeKeyAxis(KeyNameToKeyCode("up"), KeyNameToKeyCode("down"), KeyNameToKeyCode("w"),
                     KeyNameToKeyCode("s"));
    add("Fire1").MakeButton(KeyNameToKeyCode("left ctrl"), KeyNameToKeyCode("mouse 0"));
    add("Fire2").MakeButton(KeyNameToKeyCode("left alt"), KeyNameToKeyCode("mouse 1"));
    add("Fire3").MakeButton(KeyNameToKeyCode("left shift"), KeyNameToKeyCode("mouse 2"));
    add("Jump").MakeButton(KeyNameToKeyCode("space"), 0);
    add("Mouse X").MakeMouseAxis(0);
    add("Mouse Y").MakeMouseAxis(1);
    add("Mouse ScrollWheel").MakeMouseAxis(2);
    add("Horizontal").MakeJoystickAxis(0);
    add("Vertical").MakeJoystickAxis(1);
    m_Axes.back().invert = true;
    add("Fire1").MakeButton(KeyNameToKeyCode("joystick button 0"), 0);
    add("Fire2").MakeButton(KeyNameToKeyCode("joystick button 1"), 0);
    add("Fire3").MakeButton(KeyNameToKeyCode("joystick button 2"), 0);
    add("Jump").MakeButton(KeyNameToKeyCode("joystick button 3"), 0);
    AddSubmitAndCancelAxes();
}

void InputManager::AddSubmitAndCancelAxes()
{
    auto add = [this](const char* name, const char* positive, const char* altPositive)
    {
        m_Axes.emplace_back(name);
        m_Axes.back().MakeButton(KeyNameToKeyCode(positive), KeyNameToKeyCode(altPositive));
    };
    add("Submit", "return", "joystick button 0");
    add("Submit", "enter", "space");
    add("Cancel", "escape", "joystick button 1");
}

namespace
{
void RegisterInputManagerClass()
{
    InputManager::RegisterClass();
}

// Builds the key-name map before any input manager exists.
void InitializeInputManagerClass()
{
    GetKeyNameTable();
}

struct InputManagerClassHooks
{
    InputManagerClassHooks()
    {
        RegisterInitializeClassCallback(InputManager::GetClassIDStatic(), &RegisterInputManagerClass,
                                        &InitializeInputManagerClass, nullptr, nullptr);
    }
} s_InputManagerClassHooks;
} // namespace
