#include "Runtime/Objects/Modules/CallbackArray.h"

#include "Runtime/Foundation/Log/LogAssert.h"

void ReportCallbackArrayFull()
{
    DebugStringToFile("Callback registration failed. Increase kMaxCallback.", 0, __FILE__, __LINE__,
                      kLogModeBrokenInvariant, 0);
}
