#pragma once
// The global game manager that holds the state of every input device as the scripts see it
// (keys, mouse, joysticks, typed text) and the game's configured virtual axes. Keys, mouse
// buttons and joystick buttons share one numbering, the key code (0-569, 0 = no key), named
// by one fixed table. Context slot 1, fetched with GetInputManager. Main thread only.

#include "Runtime/FoundationHash/FNV1a.h"
#include "Runtime/Objects/GameManagers/GameManager.h"

#include <bitset>
#include <cstdint>
#include <string>
#include <vector>

enum
{
    kKeyCodeCount = 570,
    kMouseButtonKeyCodeBase = 323,     // "mouse 0" .. "mouse 6"
    kJoystickButtonKeyCodeBase = 330,  // "joystick button 0" .. 19, any joystick
    kJoystickNButtonKeyCodeBase = 350, // "joystick 1 button 0" .. "joystick 11 button 19"
    kJoystickRowCount = 12,            // row 0: all joysticks; rows 1-11: one joystick each
    kJoystickAxisCount = 20
};

// The name of a key code: the empty string for unnamed codes and codes outside 0-569.
std::string KeyCodeToName(int code);
// The code of a name (exact, case-sensitive); 0 for the empty name and for unknown names.
int KeyNameToKeyCode(const std::string& name);

class InputManager;

// One configured virtual axis.
class InputAxis
{
public:
    enum Type
    {
        kKeyOrMouseButton = 0,
        kMouseMovement = 1,
        kJoystickAxis = 2
    };

    InputAxis();
    explicit InputAxis(const std::string& name);
    virtual ~InputAxis() = default;
    InputAxis(const InputAxis&) = default;
    InputAxis& operator=(const InputAxis&) = default;

    // Once per frame: moves the value by the buttons, the mouse or the joystick of the input
    // manager in the context, over the time manager's frame time.
    virtual void Update();
    // The same with the manager (null: nothing pressed, nothing moved) and the frame time
    // given, as the manager's frame step passes them to all its axes.
    void UpdateFrom(const InputManager* input, double deltaTime);

    const std::string& GetName() const { return m_Name; }
    void SetName(const std::string& name);
    uint32_t GetNameHash() const { return m_NameHash; }
    std::string GetDescriptiveName(bool negative) const;

    float GetValue() const { return m_Value; }
    // The raw value for key axes, the processed value for mouse and joystick axes.
    float GetValueRaw() const;
    void SetValue(float value) { m_Value = value; }
    void SetValueRaw(float value) { m_RawValue = value; }

    // Set-up helpers of the default axes; each changes only the fields it names.
    void MakeKeyAxis(int positive, int negative, int altPositive, int altNegative);
    void MakeButton(int positive, int altPositive);
    void MakeMouseAxis(int axis);
    void MakeJoystickAxis(int axis);

    static const char* GetTypeString() { return "InputAxis"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

    std::string descriptiveName;
    std::string descriptiveNegativeName;
    int32_t positiveButton;
    int32_t negativeButton;
    int32_t altPositiveButton;
    int32_t altNegativeButton;
    int32_t joyNum;
    int32_t type;
    int32_t axis;
    float gravity;
    float dead;
    float sensitivity;
    bool snap;
    bool invert;

private:
    std::string m_Name;
    uint32_t m_NameHash;
    float m_Value;
    float m_RawValue;
};

class InputManager : public GlobalGameManager
{
    ZELVA_DECLARE_OBJECT_CLASS(InputManager, "InputManager", GlobalGameManager, 13, false, false)
public:
    InputManager(MemLabelId label, ObjectCreationMode mode);
    ~InputManager() override = default;

    // Resets the axes' values and the key state.
    void CheckConsistency() override;
    // Clears the axes and the composition string, then appends the default axes.
    void Reset() override;

    ZELVA_DECLARE_OBJECT_SERIALIZE()
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

    // Updates the all-joysticks row, then every axis in order.
    void ProcessInput();
    // Forgets the per-frame state: keys down and up, mouse and scroll deltas, the input string.
    void InputEndFrame();
    // Zeroes every axis value, key set, joystick value and delta (the mouse position stays).
    void ResetInputAxes();

    void SetKeyState(int code, bool down);
    // Inline: the key axes ask these several times each per axis, every frame. A code out of
    // range is never held, down or up.
    bool GetKey(int code) const { return IsKeyCode(code) && (m_KeysHeld[code] || m_KeysDown[code]); }
    bool GetKeyDown(int code) const { return IsKeyCode(code) && m_KeysDown[code]; }
    bool GetKeyUp(int code) const { return IsKeyCode(code) && m_KeysUp[code]; }
    bool GetMouseButton(int button) const { return GetKey(kMouseButtonKeyCodeBase + button); }
    bool GetMouseButtonDown(int button) const { return GetKeyDown(kMouseButtonKeyCodeBase + button); }
    bool GetMouseButtonUp(int button) const { return GetKeyUp(kMouseButtonKeyCodeBase + button); }
    bool GetAnyKey() const;
    bool GetAnyKeyDown() const;
    // The lowest code that went down this frame (0-329, then 350-569); false when none.
    bool GetFirstKeyDown(int& code) const;

    bool GetButton(const std::string& name) const;
    bool GetButtonDown(const std::string& name) const;
    bool GetButtonUp(const std::string& name) const;
    float GetAxis(const std::string& name) const;
    float GetAxisRaw(const std::string& name) const;

    float GetJoystickPosition(int row, int axis) const;
    void SetJoystickPosition(int row, int axis, float value);

    // Appends the 18 default axes.
    void MakeDefault();
    // Appends "Submit", "Submit" and "Cancel" (the last three default axes).
    void AddSubmitAndCancelAxes();

    std::vector<InputAxis>& GetAxes() { return m_Axes; }
    const std::vector<InputAxis>& GetAxes() const { return m_Axes; }

    void GetMousePosition(float& x, float& y) const { x = m_MousePosition[0], y = m_MousePosition[1]; }
    void SetMousePosition(float x, float y) { m_MousePosition[0] = x, m_MousePosition[1] = y; }
    void GetMouseDelta(float& x, float& y) const { x = m_MouseDelta[0], y = m_MouseDelta[1]; }
    void SetMouseDelta(float x, float y) { m_MouseDelta[0] = x, m_MouseDelta[1] = y; }
    void GetScrollDelta(float& x, float& y) const { x = m_ScrollDelta[0], y = m_ScrollDelta[1]; }
    void SetScrollDelta(float x, float y) { m_ScrollDelta[0] = x, m_ScrollDelta[1] = y; }
    const std::string& GetInputString() const { return m_InputString; }
    void SetInputString(const std::string& text) { m_InputString = text; }
    const std::string& GetCompositionString() const { return m_CompositionString; }
    void SetCompositionString(const std::string& text) { m_CompositionString = text; }
    void GetCompositionCursorPos(float& x, float& y) const
    {
        x = m_CompositionCursor[0], y = m_CompositionCursor[1];
    }
    void SetCompositionCursorPos(float x, float y) { m_CompositionCursor[0] = x, m_CompositionCursor[1] = y; }
    bool GetTextFieldInput() const { return m_TextFieldInput; }
    void SetTextFieldInput(bool value) { m_TextFieldInput = value; }
    bool GetEatKeyPressOnTextFieldFocus() const { return m_EatKeyPressOnTextFieldFocus; }
    void SetEatKeyPressOnTextFieldFocus(bool value) { m_EatKeyPressOnTextFieldFocus = value; }
    int GetIMECompositionMode() const { return m_IMECompositionMode; }
    void SetIMECompositionMode(int mode) { m_IMECompositionMode = mode; }
    bool GetIMEIsSelected() const { return m_IMEIsSelected; }
    void SetIMEIsSelected(bool value) { m_IMEIsSelected = value; }
    // The quit-requested flag: set when a quit is requested (scripts, the player's quit
    // notification), cleared by the scripts' cancel, read by the message loop.
    bool GetShouldQuit() const { return m_ShouldQuit; }
    void SetShouldQuit(bool value) { m_ShouldQuit = value; }
    bool GetSimulateMouseWithTouches() const { return m_SimulateMouseWithTouches; }
    void SetSimulateMouseWithTouches(bool value) { m_SimulateMouseWithTouches = value; }

private:
    typedef std::bitset<kKeyCodeCount> KeySet;
    typedef bool (InputManager::*KeyQuery)(int code) const;

    static bool IsKeyCode(int code) { return code >= 0 && code < kKeyCodeCount; }

    // Whether the query holds for any of the four buttons of an axis of that name (only key
    // axes when asked).
    bool AnyButtonOfAxes(const std::string& name, KeyQuery query, bool keyAxesOnly) const;

    std::vector<InputAxis> m_Axes;
    KeySet m_KeysHeld;
    KeySet m_KeysDown;
    KeySet m_KeysUp;
    float m_MouseDelta[2];
    float m_ScrollDelta[2];
    float m_MousePosition[2];
    float m_Joysticks[kJoystickRowCount][kJoystickAxisCount];
    // Set by every joystick write: row 0 is a function of the other rows, so the frame step
    // forms it again only after a write (at rest it would find the same values every frame).
    bool m_JoysticksChanged;
    std::string m_InputString;
    std::string m_CompositionString;
    float m_CompositionCursor[2];
    bool m_TextFieldInput;
    bool m_EatKeyPressOnTextFieldFocus;
    int32_t m_IMECompositionMode;
    bool m_IMEIsSelected;
    bool m_ShouldQuit;
    bool m_SimulateMouseWithTouches;
};
