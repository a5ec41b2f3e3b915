// Start-up of the local engine: what the component layer calls once before any session
// connects.
#pragma once

namespace sdb {

// Registers the in-memory ("MEMORY") and temporary ("TEMP") database objects of the memory
// and temporary engines with the local session (made when a session first needs them, and
// again after their last session freed them), the disk engine's database object
// (TSDBDiskDatabaseData) for every other database, and installs the local cursor as the
// engine's bare-cursor factory.  Not thread-safe: call at start-up.
void InstallLocalEngines();

// Shut-down: frees the "MEMORY" and "TEMP" objects when no session uses them (with all their
// tables) and removes their factories.  Sessions still connected keep their object.
void ReleaseLocalEngines();

}  // namespace sdb
