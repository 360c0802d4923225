// SPDX-License-Identifier: GPL-2.0-or-later
// The P command: maximum of the shown trace and its 6 dB bandwidth.
#pragma once

void ShowPeak();
