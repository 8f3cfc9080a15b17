#pragma once
// nbprv::ScopedCriticalSection is declared beside the lock it guards.
#include "Plugin/kernel/Threading/CriticalSection.h"
