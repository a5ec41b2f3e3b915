// A source of the Qt-free period close that includes the platform on Qt above it: refused.
#include "app/platform/window_database.h"
#include "app/platform/app_services.h"
