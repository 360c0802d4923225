// SPDX-License-Identifier: GPL-2.0-or-later
// The I command: the shown trace to fqmN.dat.
#pragma once

void SaveTrace();
