/*
 * Builds two static name tables and answers look-ups between positions, names and CRC-32 values.
 * The muscle curve names are put together from short word lists in channel order, then hashed into
 * a second array sorted by hash; the look-ups by name or hash trigger that build themselves. The
 * graph value names are literals that are hashed in place under a flag of their own, so building
 * one table does not build the other. In both tables the position is the meaning, so the order of
 * the lists and of the building loops must not change.
 */
#include "Runtime/Animation/MuscleCurveNames.h"

#include "Runtime/Foundation/Strings/StringCRC32.h"

#include <algorithm>
#include <iterator>
#include <cstdio>
#include <cstring>

namespace
{
// Entry n becomes channel 42 + n, so "Jaw Close" at 16 is channel 58 and the last entry, 51, is
// channel 93. Inserting or moving a name shifts the channels after it. The text matters down to
// spaces and hyphens, since its hash is the look-up key: after a rename, a caller with the old
// hash gets -1.
const char* const kBodyMuscleNames[52] = {"Spine Front-Back",
                                          "Spine Left-Right",
                                          "Spine Twist Left-Right",
                                          "Chest Front-Back",
                                          "Chest Left-Right",
                                          "Chest Twist Left-Right",
                                          "Neck Nod Down-Up",
                                          "Neck Tilt Left-Right",
                                          "Neck Turn Left-Right",
                                          "Head Nod Down-Up",
                                          "Head Tilt Left-Right",
                                          "Head Turn Left-Right",
                                          "Left Eye Down-Up",
                                          "Left Eye In-Out",
                                          "Right Eye Down-Up",
                                          "Right Eye In-Out",
                                          "Jaw Close",
                                          "Jaw Left-Right",
                                          "Left Upper Leg Front-Back",
                                          "Left Upper Leg In-Out",
                                          "Left Upper Leg Twist In-Out",
                                          "Left Lower Leg Stretch",
                                          "Left Lower Leg Twist In-Out",
                                          "Left Foot Up-Down",
                                          "Left Foot Twist In-Out",
                                          "Left Toes Up-Down",
                                          "Right Upper Leg Front-Back",
                                          "Right Upper Leg In-Out",
                                          "Right Upper Leg Twist In-Out",
                                          "Right Lower Leg Stretch",
                                          "Right Lower Leg Twist In-Out",
                                          "Right Foot Up-Down",
                                          "Right Foot Twist In-Out",
                                          "Right Toes Up-Down",
                                          "Left Shoulder Down-Up",
                                          "Left Shoulder Front-Back",
                                          "Left Arm Down-Up",
                                          "Left Arm Front-Back",
                                          "Left Arm Twist In-Out",
                                          "Left Forearm Stretch",
                                          "Left Forearm Twist In-Out",
                                          "Left Hand Down-Up",
                                          "Left Hand In-Out",
                                          "Right Shoulder Down-Up",
                                          "Right Shoulder Front-Back",
                                          "Right Arm Down-Up",
                                          "Right Arm Front-Back",
                                          "Right Arm Twist In-Out",
                                          "Right Forearm Stretch",
                                          "Right Forearm Twist In-Out",
                                          "Right Hand Down-Up",
                                          "Right Hand In-Out"};
// The order fixes the goal numbers: each goal takes seven channels, so goal g starts at 14 + 7g
// and "RightHand" at 35.
const char* const kGoalNames[4] = {"LeftFoot", "RightFoot", "LeftHand", "RightHand"};
const char* const kFingerNames[5] = {"Thumb", "Index", "Middle", "Ring", "Little"};
// "Spread" comes second, between the first and second stretch, and that is the channel order
// within each finger.
const char* const kFingerParts[4] = {"1 Stretched", "Spread", "2 Stretched", "3 Stretched"};
// These bone names carry no spaces, unlike the muscle names above, and the hashes depend on that.
const char* const kTDoFBones[7] = {"Spine",         "Chest",        "Neck",         "LeftUpperLeg",
                                   "RightUpperLeg", "LeftShoulder", "RightShoulder"};
const char* const kComponents[4] = {".x", ".y", ".z", ".w"};

// Slots of 128 characters: at most 127 and the terminator.
char s_Names[kMuscleCurveCount][128];
// Pairs a hash with its channel, because sorting by hash loses the position that would otherwise
// give the channel.
struct CurveID
{
    int32_t index;
    uint32_t id;
};
CurveID s_IDs[kMuscleCurveCount];
// A plain flag without a lock: the first build has to finish before other threads use the tables.
// After that they are only read.
bool s_Built = false;

// Joins up to three pieces into the current slot and moves the caller's slot on by one, so the
// order of the calls is the channel numbering. A name that is too long would be cut at 127
// characters and hashed in its cut form.
void SetName(int& slot, const char* a, const char* b = "", const char* c = "")
{
    std::snprintf(s_Names[slot], sizeof(s_Names[slot]), "%s%s%s", a, b, c);
    ++slot;
}
} // namespace

void InitializeMuscleCurveTables()
{
    if (s_Built)
        return;
    // The loops below must fill exactly kMuscleCurveCount slots: 14 for motion and root, 28 for
    // goals, 52 for body muscles, 40 for fingers and 21 for bone translations, 155 in all. SetName
    // does not check the slot, so a longer list needs a larger count, and a shorter one would
    // leave empty names that still get hashed.
    int slot = 0;
    for (const char* prefix : {"MotionT", "MotionQ", "RootT", "RootQ"})
    {
        // The last letter of the prefix picks the component count: T is a position with x, y, z
        // and Q a rotation with w as well. "MotionT" fills slots 0 to 2, "MotionQ" 3 to 6, "RootT"
        // 7 to 9 and "RootQ" 10 to 13.
        const int components = prefix[std::strlen(prefix) - 1] == 'T' ? 3 : 4;
        for (int c = 0; c < components; ++c)
            SetName(slot, prefix, kComponents[c]);
    }
    for (const char* goal : kGoalNames)
    {
        // Position first, then rotation, the same seven-channel layout as the motion and root
        // groups. "LeftFootT.x" is channel 14 and "LeftFootQ.x" channel 17.
        for (int c = 0; c < 3; ++c)
            SetName(slot, goal, "T", kComponents[c]);
        for (int c = 0; c < 4; ++c)
            SetName(slot, goal, "Q", kComponents[c]);
    }
    for (const char* muscle : kBodyMuscleNames)
        SetName(slot, muscle);
    // The channel is 94 + 20 × hand + 4 × finger + part. "RightHand.Index.Spread" is therefore 94
    // + 20 + 4 + 1 = 119.
    for (const char* hand : {"LeftHand.", "RightHand."})
        for (const char* finger : kFingerNames)
            for (const char* part : kFingerParts)
            {
                char name[64];
                // A finger name has four pieces with its second dot, one more than SetName takes,
                // so the front part is joined first. The longest, "RightHand.Middle.", has 17
                // characters and fits easily.
                std::snprintf(name, sizeof(name), "%s%s.", hand, finger);
                SetName(slot, name, part);
            }
    // Three channels for each bone from 134 on: "ChestTDOF.y" is 134 + 3 + 1 = 138.
    for (const char* bone : kTDoFBones)
        for (int c = 0; c < 3; ++c)
            SetName(slot, bone, "TDOF", kComponents[c]);
    // Runs after all names are in place, since the hash covers the finished text.
    for (int i = 0; i < kMuscleCurveCount; ++i)
        s_IDs[i] = CurveID{i, CRC32OfString(s_Names[i])};
    // Only the hash array is reordered; s_Names stays in channel order for GetMuscleCurveName.
    std::sort(std::begin(s_IDs), std::end(s_IDs),
              [](const CurveID& a, const CurveID& b) { return a.id < b.id; });
    // Set last, so the flag is true only once names and hashes are both complete.
    s_Built = true;
}

// The pointer leads into static storage, so it stays valid and must not be freed. An index out of
// range gives an empty string rather than null, so the result can be printed or compared without a
// check.
const char* GetMuscleCurveName(int index)
{
    InitializeMuscleCurveTables();
    return index >= 0 && index < kMuscleCurveCount ? s_Names[index] : "";
}

// Forwards, so both look-ups give the same channel for the same hash.
int FindAnimatorCurveIndex(uint32_t nameCRC)
{
    return FindMuscleCurveIndex(nameCRC);
}

// Checks the entries one after another, so a miss costs 155 comparisons; callers that look up
// often do better to keep the channel. The result is the channel stored in the entry, not the
// entry's place in the sorted array: the hash of "Jaw Close" gives 58 wherever it was sorted to.
int FindMuscleCurveIndex(uint32_t id)
{
    InitializeMuscleCurveTables();
    for (const CurveID& entry : s_IDs)
        if (entry.id == id)
            return entry.index;
    return -1;
}

namespace
{
// The position of a name here is the number callers pass to GetGraphNameID, and the header's
// constants point into the list: "GravityWeight" at 43, "PositionX" at 92, "QuaternionX" at 95 and
// "ScaleX" at 99. A new name in the middle would move these. The list must also match
// kGraphNameCount: with fewer names the array still compiles, but its last pointers are null and
// would be passed to the hash.
const char* const kGraphNames[kGraphNameCount] = {"T",
                                                  "Q",
                                                  "S",
                                                  "A",
                                                  "B",
                                                  "C",
                                                  "D",
                                                  "E",
                                                  "X",
                                                  "Y",
                                                  "Z",
                                                  "W",
                                                  "Result",
                                                  "Min",
                                                  "Max",
                                                  "Value",
                                                  "MinMin",
                                                  "MinMax",
                                                  "MaxMin",
                                                  "MaxMax",
                                                  "In",
                                                  "Out",
                                                  "RangeA",
                                                  "RangeB",
                                                  "RangeC",
                                                  "RangeD",
                                                  "RangeE",
                                                  "WeightA",
                                                  "WeightB",
                                                  "WeightC",
                                                  "WeightD",
                                                  "WeightE",
                                                  "OutA",
                                                  "OutB",
                                                  "OutC",
                                                  "OutD",
                                                  "OutE",
                                                  "Num",
                                                  "Den",
                                                  "Rem",
                                                  "DampTime",
                                                  "DeltaTime",
                                                  "PreviousValue",
                                                  "GravityWeight",
                                                  "SrcRefX",
                                                  "DstRefX",
                                                  "SrcPivotX",
                                                  "DstPivotX",
                                                  "RefWeight",
                                                  "PivotWeight",
                                                  "XI",
                                                  "XO",
                                                  "Condition",
                                                  "StateTime",
                                                  "StateSpeed",
                                                  "StateExitTime",
                                                  "DoTransition",
                                                  "NextStateStartTime",
                                                  "TransitionDuration",
                                                  "TransitionOffset",
                                                  "TransitionStartTime",
                                                  "StateMachineWeight",
                                                  "TransitionTime",
                                                  "BlendWeight",
                                                  "StateWeight",
                                                  "StabilizeFeet",
                                                  "RootX",
                                                  "LeftFoot.WeightT",
                                                  "LeftFoot.WeightR",
                                                  "RightFoot.WeightT",
                                                  "RightFoot.WeightR",
                                                  "ComputeSource",
                                                  "LookAt",
                                                  "LeftFootX",
                                                  "RightFootX",
                                                  "LeftFootSpeedT",
                                                  "LeftFootSpeedQ",
                                                  "RightFootSpeedT",
                                                  "RightFootSpeedQ",
                                                  "LeftFootStableT",
                                                  "LeftFootStableQ",
                                                  "RightFootStableT",
                                                  "RightFootStableQ",
                                                  "RootSpeedT",
                                                  "RootSpeedQ",
                                                  "RootStableT",
                                                  "RootStableQ",
                                                  "LeftFootProjX",
                                                  "RightFootProjX",
                                                  "PlantFeet",
                                                  "LeftFootSafeX",
                                                  "RightFootSafeX",
                                                  "PositionX",
                                                  "PositionY",
                                                  "PositionZ",
                                                  "QuaternionX",
                                                  "QuaternionY",
                                                  "QuaternionZ",
                                                  "QuaternionW",
                                                  "ScaleX",
                                                  "ScaleY",
                                                  "ScaleZ",
                                                  "DynamicCurve"};
GraphNameEntry s_GraphNames[kGraphNameCount];
bool s_GraphNamesBuilt = false;
} // namespace

// Returns kGraphNameCount entries in list order, not sorted by hash, so the header's positions
// index it directly. The first call writes the table and later ones only read it. The names point
// at string literals and the table is static, so the caller owns nothing.
const GraphNameEntry* GetGraphNameTable()
{
    if (!s_GraphNamesBuilt)
    {
        for (int i = 0; i < kGraphNameCount; ++i)
            s_GraphNames[i] = GraphNameEntry{CRC32OfString(kGraphNames[i]), kGraphNames[i]};
        s_GraphNamesBuilt = true;
    }
    return s_GraphNames;
}

uint32_t GetGraphNameID(int position)
{
    // Tested before indexing, since the table has no entry to spare at either end. Position 43
    // returns the hash of "GravityWeight"; 103 and -1 both return 0.
    if (position < 0 || position >= kGraphNameCount)
        return 0;
    return GetGraphNameTable()[position].id;
}
