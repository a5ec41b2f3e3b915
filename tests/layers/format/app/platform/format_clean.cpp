// Laid out as .clang-format has it: the check must not name this file.
#include <string>

namespace sdb::app {

// clang-format off
constexpr int kTable[] = {
    1,   2,
    30,  4,
};
// clang-format on

std::string Clean(int value) { return value > kTable[0] ? "more" : "less"; }

}  // namespace sdb::app
