/*
 * Supplies the abstract class's constructor, destructor and serialization code out of line; the
 * constructor ties the user list to the motion being built.
 */
#include "Runtime/Animation/Motion.h"

#include "Runtime/Serialization/ProxyTransfer.h"
#include "Runtime/Serialization/RemapPPtrTransfer.h"
#include "Runtime/Serialization/SafeBinaryRead.h"
#include "Runtime/Serialization/StreamedBinaryRead.h"
#include "Runtime/Serialization/StreamedBinaryWrite.h"

Motion::Motion(MemLabelId label, ObjectCreationMode mode) : NamedObject(label, mode), m_UserList(this) {}

Motion::~Motion() = default;

ZELVA_IMPLEMENT_OBJECT_SERIALIZE(Motion)
