#pragma once

#include "options.h"
#include "program.h"

// Runs every scenario on every program, one program after another and interleaved (A, B, C,
// A, B, C, ...), and writes the results. Returns the exit code: 0, or 1 when a program crashed
// or did not start.
int runBench(const Options &options, const QList<Program> &programs);
