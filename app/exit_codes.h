// The exit codes beyond 0 (all done) and 1 (a failure ended the run early)
// that more than one step of a run decides.
#pragma once

#include <windows.h>

constexpr int kUndone = 2;  // the run reached its end but left something undone
constexpr int kRefused = ERROR_INVALID_PARAMETER;  // a value was refused before anything was changed
