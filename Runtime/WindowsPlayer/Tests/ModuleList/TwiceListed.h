#pragma once
// A module list that names one module twice.

#define ZELVA_MODULE_REGISTRATION_LIST(X)                                                                    \
    X(First)                                                                                                 \
    X(Second)                                                                                                \
    X(First)
