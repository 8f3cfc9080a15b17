#pragma once
// The kit reports a refused query (an argument that is not valid: a ray or pose that is not
// finite, a geometry that is not valid) at most once a second for each kind of refusal, with
// the number of refusals of that kind it did not report since. A bad value that reaches a
// query every physics step (a wheel's suspension ray, a script's cast) would otherwise write
// several log lines a step.

namespace physx
{
// The clock the reports are spaced by, in seconds; null puts back the process's steady clock.
// Tests drive it by hand.
void PxSetRefusalReportClock(double (*clock)());
} // namespace physx
