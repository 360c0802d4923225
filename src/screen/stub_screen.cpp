// STUB until the screen lands: replaced by the real files.
#include "screen/screen.h"
#include "screen/status_lines.h"

void InitScreen() {}
void DrawGrid(int16_t, int16_t, int32_t, int32_t) {}
void ClearResultArea() {}
void ShowStartLine() {}
void ShowStepLine() {}
void ReadNumber(int32_t& target) { target = 1; }
void EnterStartFrequency() {}
void EnterStep() {}
