#pragma once
// A module list of three, laid out as ModuleManager.h lays out its own.

#define ZELVA_MODULE_REGISTRATION_LIST(X)                                                                    \
    X(First)                                                                                                 \
    X(Second)                                                                                                \
    X(Third)

// An entry outside the list's definition is not one of its modules.
#define ZELVA_OTHER_LIST(X) X(NotAModule)
