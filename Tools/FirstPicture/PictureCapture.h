#pragma once
// What the picture captures share: the player's start-up and frame loop run in this process
// with the arguments given (PlayerWinMain, as zelva_runner's main does) plus one frame hook.
// After frame 3 the hook asks for a screenshot as the script call does; once the frame loop has
// captured it and the store thread has written the PNG, the hook decodes the file and hands it
// to the capture's check. It then asks the player to quit (SIGTERM, as the end of a session
// does); the program's exit code is the check's result (0 right, 2 wrong), or 2 when no picture
// came within 600 frames or the player ended first.

#include "Runtime/Objects/BaseClasses/BaseObject.h"
#include "Runtime/Objects/BaseClasses/GameObject.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

struct PictureRgb
{
    int r, g, b;
};

// A PNG decoded to RGBA, rows bottom first as the screen's y runs.
struct CapturedPicture
{
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba;
    PictureRgb At(int x, int y) const
    {
        const uint8_t* p = &rgba[(static_cast<size_t>(y) * width + x) * 4];
        return PictureRgb{p[0], p[1], p[2]};
    }
    // Red in the low byte, then green and blue.
    uint32_t Packed(int x, int y) const
    {
        const PictureRgb p = At(x, y);
        return uint32_t(p.r) | uint32_t(p.g) << 8 | uint32_t(p.b) << 16;
    }
};

// False when the file is missing, empty or not a readable PNG.
bool DecodeCapturedPicture(const std::string& path, CapturedPicture& picture);

// The order in which the checks take objects, whatever objects the scripts made during load:
// those loaded from the data folder by instance ID (the files' order), then those made at run
// time from the first made on (their IDs count down from -2). The object table itself keeps
// no order, so its first entry of a type can change from run to run.
bool ComesFirstInPictureOrder(const Object* a, const Object* b);

// Every live object of the type, in that order.
template <class T> std::vector<T*> FindObjectsOfTypeInPictureOrder()
{
    std::vector<Object*> found;
    Object::FindObjectsOfType(T::GetClassIDStatic(), found);
    std::sort(found.begin(), found.end(), ComesFirstInPictureOrder);
    std::vector<T*> typed;
    for (Object* object : found)
        typed.push_back(static_cast<T*>(object));
    return typed;
}

// The first object of the type in that order, or null.
template <class T> T* FindFirstObjectOfType()
{
    const std::vector<T*> found = FindObjectsOfTypeInPictureOrder<T>();
    return found.empty() ? nullptr : found.front();
}

// The first component of the type (in that order) on a game object of that name, or null.
template <class T> T* FindObjectOfTypeNamed(const char* gameObjectName)
{
    for (T* component : FindObjectsOfTypeInPictureOrder<T>())
    {
        const Zelva::GameObject* owner = component->GetGameObjectPtr();
        if (owner != nullptr && std::strcmp(owner->GetName(), gameObjectName) == 0)
            return component;
    }
    return nullptr;
}

struct PictureCapture
{
    // Starts every message ("first picture").
    const char* name = "";
    // Where the screenshot is written.
    std::string path;
    // Checks the decoded screenshot against the scene; 0 or 2.
    int (*check)(const CapturedPicture& picture) = nullptr;
    // When set, runs every frame instead of the screenshot: -1 to go on, else the result.
    int (*everyFrame)(int frame) = nullptr;
    // Prints when the screenshot is asked for and where it was written.
    bool announce = false;
    // When set, runs at the start of every frame before the screenshot logic (set-up the
    // check needs in the running player).
    void (*prepare)(int frame) = nullptr;
};

// Runs the player with the capture's frame hook; returns the program's exit code.
int RunPictureCapture(int argc, char** argv, const PictureCapture& capture);
