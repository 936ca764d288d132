// StartSideThread: a thread that starts on another processor than the one starting it.
//
// On the virtual machines the mesh outputs run on, a new thread is often queued on its creator's
// processor and left there while others are idle, so that the two take turns instead of running
// side by side (a 1-tile STL export formatted on the main thread and written on the output's
// thread ran on one processor for its whole length). The thread moves itself once when it finds
// itself there, then allows every processor again.
#pragma once

#include <functional>
#include <thread>

namespace tolven::mesh {

std::thread StartSideThread(std::function<void()> body);

}  // namespace tolven::mesh
