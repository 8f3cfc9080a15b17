#pragma once
// The native form of a script's GUI content: text, tooltip and image. The bindings fill the
// two process-wide scratch records from the managed content before drawing or measuring.
// Main thread only.

#include "Runtime/Foundation/Strings/UTF16String.h"
#include "Runtime/Mono/MonoTypes.h"
#include "Runtime/Serialization/PPtr.h"

class Texture;

struct GUIContent
{
    UTF16String m_Text;
    UTF16String m_Tooltip;
    PPtr<Texture> m_Image;
};

// Copies the managed content's text, tooltip and image; a null content is reported ("GUIContent
// is null. Use GUIContent.none.", a warning) and gives an empty record.
void GUIContentFromScripting(MonoObject* content, GUIContent& out);
// The first and second scratch records.
GUIContent& GetTempGUIContent();
GUIContent& GetTempGUIContent2();
// The managed content copied into the first scratch record (valid until the next call).
GUIContent& MonoGUIContentToTempNative(MonoObject* content);
