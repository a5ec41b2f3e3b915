// A source of the Qt-free document core that includes Qt: the include check must refuse it.
#pragma once

#include <QString>

#include "app/platform/money.h"
