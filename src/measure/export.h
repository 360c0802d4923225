// The I command: the shown trace to fqmN.dat.
#pragma once

void SaveTrace();
