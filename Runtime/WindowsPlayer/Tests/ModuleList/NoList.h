#pragma once
// A header without a module list.

#define ZELVA_SOME_OTHER_LIST(X) X(First)
