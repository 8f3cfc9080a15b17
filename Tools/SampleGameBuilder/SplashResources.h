#pragma once
// The splash screen's built-in resources, written into the data folder's built-in resource
// file: the shadow caster, blur and receiver shaders (full and simple), the copy shader, the
// screen-space texture shader and the logo text texture "ZelvaSplash-text.png" (white letters
// on transparent, drawn by the builder from its own pixel font).

#include <cstdint>
#include <utility>
#include <vector>

class Object;

// Each object with the local ID the built-in resource table gives its name.
void MakeSplashResources(std::vector<std::pair<Object*, int64_t>>& out);
