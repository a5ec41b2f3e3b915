// Off its layout: the check must name this file.
#include <string>

namespace sdb::app {

std::string Off( int value ) { return value > 1 ? "more" : "less"; }

int  AlsoOff(int a,int b) { return a + b; }

}  // namespace sdb::app
