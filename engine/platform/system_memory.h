// Memory figures of the operating system.
#pragma once

#include <cstdint>

namespace sdb::platform {

// Physical memory available to the process now, in bytes (MemAvailable of the kernel, or free
// pages when that is not reported).  64-bit: the figure often exceeds 2 GiB.
int64_t AvailablePhysicalMemory();

}  // namespace sdb::platform
