// Helpers for tests that wait for posted window messages.
#pragma once

#include <functional>

// Processes events until done() is true or the limit passes (a generous bound against a
// hang, not a timing assertion). Returns done().
bool PumpUntil(const std::function<bool()>& done, int limitMs = 20000);
// Processes the events queued now.
void PumpEvents();
