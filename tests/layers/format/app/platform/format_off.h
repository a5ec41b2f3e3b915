// A header off its layout in one place: named too.
#pragma once

namespace sdb::app {
int  Declared(int value);
}  // namespace sdb::app
