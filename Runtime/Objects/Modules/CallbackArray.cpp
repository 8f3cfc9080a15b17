/*
 * Logs a registration that found the array full; Register then drops the callback.
 */
#include "Runtime/Objects/Modules/CallbackArray.h"

#include "Runtime/Foundation/Log/LogAssert.h"

void ReportCallbackArrayFull()
{
    ZELVA_LOG_WITH_FILE("Callback registration failed. Increase kMaxCallback.", __LINE__,
                        kLogModeBrokenInvariant, 0);
}
