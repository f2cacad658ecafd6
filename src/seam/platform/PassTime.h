// How the thread that runs a repair passes the time it waits for another program (the turn of a
// settings file that another run holds): asleep, unless a front end whose window runs on that
// thread sets a way that keeps the window answering meanwhile.
#pragma once

#include <chrono>
#include <functional>

namespace platform {

using TPassTime = std::function<void(std::chrono::milliseconds)>;

// Sets how waits pass from now on; empty: asleep.
void SetPassTime(TPassTime pass);
// Lets `time` pass as set.
void PassTime(std::chrono::milliseconds time);

}  // namespace platform
