// gifrender view in a build without the user interface (fuzzing and sanitizer builds): a known command
// that says why it cannot run.

#include <iostream>

#include "tools/gifrender/Commands.h"

namespace tarvo::gifrender {

int runView(const Arguments& /*arguments*/) {
    std::cerr << "gifrender: this build has no viewer (built without the user interface)\n";
    return 1;
}

}  // namespace tarvo::gifrender
