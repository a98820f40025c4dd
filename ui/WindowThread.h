#pragma once

// GTK may be used from the window's thread only: one touch from a check's
// thread crashes at random, later, far from the fault. This makes it fail
// at once, always, naming What.
void RequireWindowThread(const char* What);
