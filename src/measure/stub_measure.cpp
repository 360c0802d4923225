// STUB until the measurement commands land: replaced by the real files.
#include "measure/calibration.h"
#include "measure/export.h"
#include "measure/peak.h"
#include "measure/sweep.h"

int16_t NewTrace[kTracePoints + 1];
int16_t ShownTrace[kTracePoints + 1];
int EraseColour(int32_t height) { return height % 40 == 0 ? 7 : 1; }
void ResetRange(int16_t, int16_t, int32_t, int32_t) {}
void RunSweep(int16_t, int16_t) {}
void ResetTraces() {}
void ShowPeak() {}
void SaveTrace() {}
void CalibrateOffset() {}
void CalibrateScale() {}
