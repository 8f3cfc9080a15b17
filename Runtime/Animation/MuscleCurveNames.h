#pragma once
// The clip-muscle curve names: the 155 channels a humanoid clip animates (0-6 motion,
// 7-13 root, 14-41 the four goals, 42-93 the body muscles, 94-133 the finger muscles, 134-154
// the translation degrees of freedom), in the order of a muscle clip's index array, and the
// look-up of a curve by the CRC-32 of its name. Built once on first use (the animation
// module's start-up builds them on the main thread); read-only afterwards, from any thread.

#include <cstdint>

enum
{
    kMuscleCurveCount = 155,
    // Channels 0 to 13 are the motion and root curves; humanoid curves come after them.
    kLastRootMotionCurve = 13
};

// Builds both tables (idempotent).
void InitializeMuscleCurveTables();
// Channel i's name ("" outside 0 … 154).
const char* GetMuscleCurveName(int index);
// The channel whose name hashes to the CRC-32, -1 when no name does.
int FindAnimatorCurveIndex(uint32_t nameCRC);
// The same look-up under the evaluation core's name: the first channel, in ID order, whose
// curve ID is `id`; -1 when none.
int FindMuscleCurveIndex(uint32_t id);

// The graph value-name table: 103 names ("T", "Q", … "PositionX" at 92 … "DynamicCurve" at
// 102) and their CRC-32, built on first use.
enum
{
    kGraphNameCount = 103,
    kGraphNameGravityWeight = 43,
    kGraphNamePositionX = 92,
    kGraphNameQuaternionX = 95,
    kGraphNameScaleX = 99
};
struct GraphNameEntry
{
    uint32_t id;
    const char* name;
};
const GraphNameEntry* GetGraphNameTable();
uint32_t GetGraphNameID(int position);
