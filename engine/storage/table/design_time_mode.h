// The process-wide flag that the database and dataset components set while they are being
// designed in a form designer (nothing clears it).  New cursors copy it; the table data
// reads it to allow field-less tables, the disk engine to open files leniently.
#pragma once

namespace sdb {

// False at start.  Set before any table is opened; not guarded.
inline bool DesignTimeMode = false;

}  // namespace sdb
