// A source of the shell that includes only its layer and below, Qt included: not refused.
#include <QString>

#include "app/documents/core/document_mode.h"
#include "app/platform/app_services.h"
#include "app/shell/app_state.h"
#include "engine/access/query/query.h"
