// Every module of the core back to its state before start-up, as in a fresh
// process: the tests reset with it before each test, and the Python module
// before and after each call. A module with state of its own belongs here.
#pragma once

void ResetAllModules();
