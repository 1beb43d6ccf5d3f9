// gifrender optimize IN OUT: loads IN with the engine, makes it smaller while every composed frame stays the
// same (optimizeImage), and writes it as OUT. OUT is replaced only once the whole file is written; a failure
// leaves it as it was.

#include <iostream>
#include <string>

#include "gif/make/Optimize.h"
#include "tools/gifrender/Commands.h"
#include "tools/gifrender/LoadedGIF.h"

namespace tarvo::gifrender {

int runOptimize(const Arguments& arguments) {
    if (arguments.size() != 2) throw UsageError{"optimize takes IN and OUT"};
    LoadedGIF loaded;
    loadGIF(arguments[0], loaded);
    // What the engine repaired on reading is what gets optimised: say so, without failing.
    for (const std::string& warning : loaded.warnings) std::cerr << "gifrender: warning: " << warning << '\n';
    optimizeImage(loaded.image);
    loaded.image.saveToFile(arguments[1]);
    return 0;
}

}  // namespace tarvo::gifrender
