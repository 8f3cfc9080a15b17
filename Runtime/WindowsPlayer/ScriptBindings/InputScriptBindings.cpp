// Internal calls of ZelvaEngine.Input (keys, mouse buttons, the input settings' axes and
// buttons, mouse, touches, text and IME state) and of the sensor classes Gyroscope, Compass and
// LocationService, which the player answers with fixed readings. Without an input manager the
// queries answer false or 0 after their argument checks.

#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/Foundation/Math/Quaternion.h"
#include "Runtime/Foundation/Math/Vector2.h"
#include "Runtime/Foundation/Math/Vector3.h"
#include "Runtime/Mono/ScriptBindingSupport.h"
#include "Runtime/Mono/ScriptBindingTable.h"
#include "Runtime/Objects/GameManagers/GameManager.h"
#include "Runtime/WindowsPlayer/Input/InputManager.h"
#include "Runtime/WindowsPlayer/Input/Sensors.h"
#include "Runtime/WindowsPlayer/Input/TouchTracker.h"
#include "Runtime/WindowsPlayer/Input/WinInput.h"
#include "Runtime/WindowsPlayer/ScriptBindings/PlayerScriptBindings.h"

#include <cstdio>
#include <string>
#include <vector>

namespace
{
const int32_t kLastKeyCode = 569;
const int32_t kMouseButtonCount = 7;

typedef bool (InputManager::*KeyQuery)(int code) const;

// Key code 0 (no key) is never down; codes outside 1 to 569 raise.
bool QueryKey(int32_t code, KeyQuery query)
{
    if (code == 0)
        return false;
    if (code < 0 || code > kLastKeyCode)
        Scripting::RaiseArgumentException("Invalid KeyCode enum.");
    const InputManager* input = GetInputManager();
    return input != nullptr && (input->*query)(code);
}

// The name's key code; an unknown (or empty) name raises after the engine string is freed.
int32_t KeyCodeOfName(MonoString* name)
{
    char unknown[5120];
    int32_t code = 0;
    {
        const std::string utf8 = ICallString{name}.AsUTF8();
        code = KeyNameToKeyCode(utf8);
        std::snprintf(unknown, sizeof(unknown), "%s", utf8.c_str());
    }
    if (code == 0)
        Scripting::RaiseArgumentException("Input Key named: %s is unknown", unknown);
    return code;
}

bool QueryMouseButton(int32_t button, KeyQuery query)
{
    if (button < 0 || button >= kMouseButtonCount)
        Scripting::RaiseArgumentException("Invalid mouse button index.");
    const InputManager* input = GetInputManager();
    return input != nullptr && (input->*query)(kMouseButtonKeyCodeBase + button);
}

ManagedBool Input_GetKeyInt(int32_t code)
{
    return QueryKey(code, &InputManager::GetKey) ? 1 : 0;
}
ManagedBool Input_GetKeyString(MonoString* name)
{
    return QueryKey(KeyCodeOfName(name), &InputManager::GetKey) ? 1 : 0;
}
ManagedBool Input_GetKeyUpInt(int32_t code)
{
    return QueryKey(code, &InputManager::GetKeyUp) ? 1 : 0;
}
ManagedBool Input_GetKeyUpString(MonoString* name)
{
    return QueryKey(KeyCodeOfName(name), &InputManager::GetKeyUp) ? 1 : 0;
}
ManagedBool Input_GetKeyDownInt(int32_t code)
{
    return QueryKey(code, &InputManager::GetKeyDown) ? 1 : 0;
}
ManagedBool Input_GetKeyDownString(MonoString* name)
{
    return QueryKey(KeyCodeOfName(name), &InputManager::GetKeyDown) ? 1 : 0;
}

float Input_GetAxis(MonoString* name)
{
    const InputManager* input = GetInputManager();
    return input != nullptr ? input->GetAxis(ICallString{name}.AsUTF8()) : 0.0f;
}
float Input_GetAxisRaw(MonoString* name)
{
    const InputManager* input = GetInputManager();
    return input != nullptr ? input->GetAxisRaw(ICallString{name}.AsUTF8()) : 0.0f;
}
ManagedBool Input_GetButton(MonoString* name)
{
    const InputManager* input = GetInputManager();
    return input != nullptr && input->GetButton(ICallString{name}.AsUTF8()) ? 1 : 0;
}
ManagedBool Input_GetButtonDown(MonoString* name)
{
    const InputManager* input = GetInputManager();
    return input != nullptr && input->GetButtonDown(ICallString{name}.AsUTF8()) ? 1 : 0;
}
ManagedBool Input_GetButtonUp(MonoString* name)
{
    const InputManager* input = GetInputManager();
    return input != nullptr && input->GetButtonUp(ICallString{name}.AsUTF8()) ? 1 : 0;
}

MonoArray* Input_GetJoystickNames()
{
    std::vector<std::string> names;
    InputGetJoystickNames(names);
    return StringVectorToScriptingArray(names);
}

ManagedBool Input_GetMouseButton(int32_t button)
{
    return QueryMouseButton(button, &InputManager::GetKey) ? 1 : 0;
}
ManagedBool Input_GetMouseButtonDown(int32_t button)
{
    return QueryMouseButton(button, &InputManager::GetKeyDown) ? 1 : 0;
}
ManagedBool Input_GetMouseButtonUp(int32_t button)
{
    return QueryMouseButton(button, &InputManager::GetKeyUp) ? 1 : 0;
}

void Input_ResetInputAxes()
{
    if (InputManager* input = GetInputManager())
        input->ResetInputAxes();
}

void Input_INTERNAL_get_mousePosition(Vector3f* value)
{
    float x = 0.0f, y = 0.0f;
    if (const InputManager* input = GetInputManager())
        input->GetMousePosition(x, y);
    *value = Vector3f(x, y, 0.0f);
}
void Input_INTERNAL_get_mouseScrollDelta(Vector2f* value)
{
    float x = 0.0f, y = 0.0f;
    if (const InputManager* input = GetInputManager())
        input->GetScrollDelta(x, y);
    *value = Vector2f(x, y);
}
ManagedBool Input_get_mousePresent()
{
    return IsMousePresent() ? 1 : 0;
}
ManagedBool Input_get_simulateMouseWithTouches()
{
    const InputManager* input = GetInputManager();
    return input != nullptr && input->GetSimulateMouseWithTouches() ? 1 : 0;
}
void Input_set_simulateMouseWithTouches(ManagedBool value)
{
    if (InputManager* input = GetInputManager())
        input->SetSimulateMouseWithTouches(value != 0);
}
ManagedBool Input_get_anyKey()
{
    const InputManager* input = GetInputManager();
    return input != nullptr && input->GetAnyKey() ? 1 : 0;
}
ManagedBool Input_get_anyKeyDown()
{
    const InputManager* input = GetInputManager();
    return input != nullptr && input->GetAnyKeyDown() ? 1 : 0;
}
MonoString* Input_get_inputString()
{
    const InputManager* input = GetInputManager();
    const std::string text = input != nullptr ? input->GetInputString() : std::string();
    return scripting_string_new_len(text.data(), static_cast<uint32_t>(text.size()));
}
void Input_INTERNAL_get_acceleration(Vector3f* value)
{
    *value = Vector3f(0.0f, 0.0f, 0.0f);
}

// The managed acceleration event record (a vector and a time step).
struct AccelerationEvent
{
    Vector3f acceleration;
    float deltaTime;
};
// There are never acceleration events on this platform.
AccelerationEvent Input_GetAccelerationEvent(int32_t)
{
    Scripting::RaiseArgumentException("Index out of bounds.");
}

Touch Input_GetTouch(int32_t index)
{
    if (index < 0 || index >= GetInputTouchCount())
        Scripting::RaiseArgumentException("Index out of bounds.");
    Touch touch;
    if (!GetInputTouch(index, touch))
        Scripting::RaiseZelvaException("Internal error.");
    return touch;
}
int32_t Input_get_touchCount()
{
    return GetInputTouchCount();
}
ManagedBool Input_get_eatKeyPressOnTextFieldFocus()
{
    const InputManager* input = GetInputManager();
    return input != nullptr && input->GetEatKeyPressOnTextFieldFocus() ? 1 : 0;
}
void Input_set_eatKeyPressOnTextFieldFocus(ManagedBool value)
{
    if (InputManager* input = GetInputManager())
        input->SetEatKeyPressOnTextFieldFocus(value != 0);
}
ManagedBool Input_get_multiTouchEnabled()
{
    return IsInputMultiTouchEnabled() ? 1 : 0;
}
void Input_set_multiTouchEnabled(ManagedBool value)
{
    SetInputMultiTouchEnabled(value != 0);
}
int32_t Input_get_imeCompositionMode()
{
    const InputManager* input = GetInputManager();
    return input != nullptr ? input->GetIMECompositionMode() : 0;
}
void Input_set_imeCompositionMode(int32_t mode)
{
    if (InputManager* input = GetInputManager())
        input->SetIMECompositionMode(mode);
}
MonoString* Input_get_compositionString()
{
    const InputManager* input = GetInputManager();
    const std::string text = input != nullptr ? input->GetCompositionString() : std::string();
    return scripting_string_new_len(text.data(), static_cast<uint32_t>(text.size()));
}
ManagedBool Input_get_imeIsSelected()
{
    const InputManager* input = GetInputManager();
    return input != nullptr && input->GetIMEIsSelected() ? 1 : 0;
}
void Input_INTERNAL_get_compositionCursorPos(Vector2f* value)
{
    float x = 0.0f, y = 0.0f;
    if (const InputManager* input = GetInputManager())
        input->GetCompositionCursorPos(x, y);
    *value = Vector2f(x, y);
}
void Input_INTERNAL_set_compositionCursorPos(const Vector2f* value)
{
    if (InputManager* input = GetInputManager())
        input->SetCompositionCursorPos(value->x, value->y);
}

// Gyroscope: no gyroscope on this platform.
Vector3f Gyroscope_ZeroVector(int32_t)
{
    return Vector3f(0.0f, 0.0f, 0.0f);
}
Quaternionf Gyroscope_attitude_Internal(int32_t)
{
    return Quaternionf(0.0f, 0.0f, 0.0f, 1.0f);
}

// Compass: the static zero reading.
float Compass_get_magneticHeading()
{
    return GetCompassReading().magneticHeading;
}
float Compass_get_trueHeading()
{
    return GetCompassReading().trueHeading;
}
float Compass_get_headingAccuracy()
{
    return GetCompassReading().headingAccuracy;
}
void Compass_INTERNAL_get_rawVector(Vector3f* value)
{
    *value = GetCompassReading().rawVector;
}
double Compass_get_timestamp()
{
    return GetCompassReading().timestamp;
}

// LocationService: never running, so every read of the last data is told so.
LocationReading LocationService_get_lastData()
{
    printf_console(
        "Location service updates are not enabled. Check LocationService.status before querying last "
        "location.\n");
    return LocationReading();
}

#define INPUT_BINDINGS(X)                                                                                    \
    X("ZelvaEngine.Gyroscope::rotationRate_Internal", Gyroscope_ZeroVector)                                  \
    X("ZelvaEngine.Gyroscope::rotationRateUnbiased_Internal", Gyroscope_ZeroVector)                          \
    X("ZelvaEngine.Gyroscope::gravity_Internal", Gyroscope_ZeroVector)                                       \
    X("ZelvaEngine.Gyroscope::userAcceleration_Internal", Gyroscope_ZeroVector)                              \
    X("ZelvaEngine.Gyroscope::attitude_Internal", Gyroscope_attitude_Internal)                               \
    X("ZelvaEngine.Gyroscope::getEnabled_Internal", ScriptingConstant::False)                                \
    X("ZelvaEngine.Gyroscope::setEnabled_Internal", ScriptingConstant::Nothing)                              \
    X("ZelvaEngine.Gyroscope::getUpdateInterval_Internal", ScriptingConstant::ZeroFloat)                     \
    X("ZelvaEngine.Gyroscope::setUpdateInterval_Internal", ScriptingConstant::Nothing)                       \
    X("ZelvaEngine.LocationService::get_isEnabledByUser", ScriptingConstant::True)                           \
    X("ZelvaEngine.LocationService::get_status", ScriptingConstant::Zero)                                    \
    X("ZelvaEngine.LocationService::get_lastData", LocationService_get_lastData)                             \
    X("ZelvaEngine.LocationService::Start", ScriptingConstant::Nothing)                                      \
    X("ZelvaEngine.LocationService::Stop", ScriptingConstant::Nothing)                                       \
    X("ZelvaEngine.Compass::get_magneticHeading", Compass_get_magneticHeading)                               \
    X("ZelvaEngine.Compass::get_trueHeading", Compass_get_trueHeading)                                       \
    X("ZelvaEngine.Compass::get_headingAccuracy", Compass_get_headingAccuracy)                               \
    X("ZelvaEngine.Compass::INTERNAL_get_rawVector", Compass_INTERNAL_get_rawVector)                         \
    X("ZelvaEngine.Compass::get_timestamp", Compass_get_timestamp)                                           \
    X("ZelvaEngine.Compass::get_enabled", ScriptingConstant::False)                                          \
    X("ZelvaEngine.Compass::set_enabled", ScriptingConstant::Nothing)                                        \
    X("ZelvaEngine.Input::mainGyroIndex_Internal", ScriptingConstant::Zero)                                  \
    X("ZelvaEngine.Input::GetKeyInt", Input_GetKeyInt)                                                       \
    X("ZelvaEngine.Input::GetKeyString", Input_GetKeyString)                                                 \
    X("ZelvaEngine.Input::GetKeyUpInt", Input_GetKeyUpInt)                                                   \
    X("ZelvaEngine.Input::GetKeyUpString", Input_GetKeyUpString)                                             \
    X("ZelvaEngine.Input::GetKeyDownInt", Input_GetKeyDownInt)                                               \
    X("ZelvaEngine.Input::GetKeyDownString", Input_GetKeyDownString)                                         \
    X("ZelvaEngine.Input::GetAxis", Input_GetAxis)                                                           \
    X("ZelvaEngine.Input::GetAxisRaw", Input_GetAxisRaw)                                                     \
    X("ZelvaEngine.Input::GetButton", Input_GetButton)                                                       \
    X("ZelvaEngine.Input::get_compensateSensors", ScriptingConstant::False)                                  \
    X("ZelvaEngine.Input::set_compensateSensors", ScriptingConstant::Nothing)                                \
    X("ZelvaEngine.Input::get_isGyroAvailable", ScriptingConstant::False)                                    \
    X("ZelvaEngine.Input::GetButtonDown", Input_GetButtonDown)                                               \
    X("ZelvaEngine.Input::GetButtonUp", Input_GetButtonUp)                                                   \
    X("ZelvaEngine.Input::GetJoystickNames", Input_GetJoystickNames)                                         \
    X("ZelvaEngine.Input::GetMouseButton", Input_GetMouseButton)                                             \
    X("ZelvaEngine.Input::GetMouseButtonDown", Input_GetMouseButtonDown)                                     \
    X("ZelvaEngine.Input::GetMouseButtonUp", Input_GetMouseButtonUp)                                         \
    X("ZelvaEngine.Input::ResetInputAxes", Input_ResetInputAxes)                                             \
    X("ZelvaEngine.Input::INTERNAL_get_mousePosition", Input_INTERNAL_get_mousePosition)                     \
    X("ZelvaEngine.Input::INTERNAL_get_mouseScrollDelta", Input_INTERNAL_get_mouseScrollDelta)               \
    X("ZelvaEngine.Input::get_mousePresent", Input_get_mousePresent)                                         \
    X("ZelvaEngine.Input::get_simulateMouseWithTouches", Input_get_simulateMouseWithTouches)                 \
    X("ZelvaEngine.Input::set_simulateMouseWithTouches", Input_set_simulateMouseWithTouches)                 \
    X("ZelvaEngine.Input::get_anyKey", Input_get_anyKey)                                                     \
    X("ZelvaEngine.Input::get_anyKeyDown", Input_get_anyKeyDown)                                             \
    X("ZelvaEngine.Input::get_inputString", Input_get_inputString)                                           \
    X("ZelvaEngine.Input::INTERNAL_get_acceleration", Input_INTERNAL_get_acceleration)                       \
    X("ZelvaEngine.Input::GetAccelerationEvent", Input_GetAccelerationEvent)                                 \
    X("ZelvaEngine.Input::get_accelerationEventCount", ScriptingConstant::Zero)                              \
    X("ZelvaEngine.Input::GetTouch", Input_GetTouch)                                                         \
    X("ZelvaEngine.Input::get_touchCount", Input_get_touchCount)                                             \
    X("ZelvaEngine.Input::get_eatKeyPressOnTextFieldFocus", Input_get_eatKeyPressOnTextFieldFocus)           \
    X("ZelvaEngine.Input::set_eatKeyPressOnTextFieldFocus", Input_set_eatKeyPressOnTextFieldFocus)           \
    X("ZelvaEngine.Input::get_touchPressureSupported", ScriptingConstant::False)                             \
    X("ZelvaEngine.Input::get_multiTouchEnabled", Input_get_multiTouchEnabled)                               \
    X("ZelvaEngine.Input::set_multiTouchEnabled", Input_set_multiTouchEnabled)                               \
    X("ZelvaEngine.Input::get_deviceOrientation", ScriptingConstant::Zero)                                   \
    X("ZelvaEngine.Input::get_imeCompositionMode", Input_get_imeCompositionMode)                             \
    X("ZelvaEngine.Input::set_imeCompositionMode", Input_set_imeCompositionMode)                             \
    X("ZelvaEngine.Input::get_compositionString", Input_get_compositionString)                               \
    X("ZelvaEngine.Input::get_imeIsSelected", Input_get_imeIsSelected)                                       \
    X("ZelvaEngine.Input::INTERNAL_get_compositionCursorPos", Input_INTERNAL_get_compositionCursorPos)       \
    X("ZelvaEngine.Input::INTERNAL_set_compositionCursorPos", Input_INTERNAL_set_compositionCursorPos)

ZELVA_DEFINE_BINDING_TABLE(kInputBindings, INPUT_BINDINGS)
} // namespace

ZELVA_DEFINE_BINDING_TABLE_GETTER(GetInputBindingTable, kInputBindings)

// This file's parts of the core tables.
ZELVA_DEFINE_BINDING_TABLE_ADDER(AddInputBindingTables, {kCoreTableInput, 0, &GetInputBindingTable})
