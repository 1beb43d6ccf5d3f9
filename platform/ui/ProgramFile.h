#pragma once

#include <string>

namespace tarvo {

// The full path of the running program's file, as the system reports it (/proc/self/exe); links are
// resolved by the system, the name is otherwise as it is on disk.
std::string programFileName();

}  // namespace tarvo
