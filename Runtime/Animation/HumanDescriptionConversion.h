#pragma once
// The conversion of a script's human description (the managed HumanDescription value with its
// arrays of HumanBone and SkeletonBone values) into the avatar builder's native description.
// The managed records are read by field name, so the managed declarations may order their
// fields as they like. Main thread (the scripting runtime must be up).

#include "Runtime/Animation/AvatarBuilder.h"

struct MonoArray;
struct MonoClass;

// Fills `native` from the managed value at `managed` (the unboxed fields of a value of class
// `descriptionClass`). The bone and skeleton lists are replaced; a null managed array gives an
// empty list. Nothing is read when the class or a field is missing (the lists are then empty
// and the settings keep their defaults).
void ConvertHumanDescription(const void* managed, MonoClass* descriptionClass, HumanDescription& native);
// One element each, of an array whose element class is `klass`.
void ConvertSkeletonBone(const void* element, MonoClass* klass, SkeletonBone& native);
void ConvertHumanBone(const void* element, MonoClass* klass, HumanBone& native);
