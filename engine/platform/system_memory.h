// Memory figures of the operating system.
#pragma once

#include <cstdint>

namespace sdb::platform {

// Physical memory available to the process, in bytes (MemAvailable of the kernel, or free
// pages when that is not reported).  64-bit: the figure often exceeds 2 GiB.  The system is
// asked at most once a second (every working table of a query asks); in between the last
// figure is answered.  Thread-safe.
int64_t AvailablePhysicalMemory();

}  // namespace sdb::platform
