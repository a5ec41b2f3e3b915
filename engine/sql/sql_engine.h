// Start-up of the SQL side: what the program (and every test or benchmark that filters or
// locates through cursors) calls once, after InstallLocalEngines (local_engines.h).
#pragma once

namespace sdb {

// Installs the SQL side's expression builder, through which local cursors have their filters,
// locates and field comparisons made (expression_interface.h), and the subquery factory of the
// expression parser (statements' subqueries become TSDBExprNodeSubquery).  Not thread-safe: call at
// start-up, before any cursor filters or locates.
void InstallSQLEngine();

// Shut-down: removes what InstallSQLEngine installed.
void ReleaseSQLEngine();

}  // namespace sdb
