// Whether the search planner (scan_search.h) is part of the build.  Until it is, the table data
// and the record bitmap use their own small stand-ins (search_fallback.h); once it is, they
// implement its ISDBSearchTable and ISDBSearchBitmap and TSDBTableData::Search runs it.
#pragma once

#if __has_include("engine/storage/table/scan_search.h")
#include "engine/storage/table/scan_search.h"
#define SDB_HAVE_SCAN_SEARCH 1
#endif
