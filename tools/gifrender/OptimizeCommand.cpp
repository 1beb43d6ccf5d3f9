// gifrender optimize IN OUT: loads IN with the engine, makes it smaller while every composed frame stays the
// same (optimizeImage), and writes it as OUT. OUT is replaced only once the whole file is written; a failure
// leaves it as it was.

#include <string>

#include "gif/make/Optimize.h"
#include "tools/gifrender/ArgumentReader.h"
#include "tools/gifrender/Commands.h"
#include "tools/gifrender/LoadedGIF.h"

namespace tarvo::gifrender {

int runOptimize(const Arguments& arguments) {
    const Arguments operands = operandsOf(arguments);
    if (operands.size() != 2) throw UsageError{"optimize takes IN and OUT"};
    GIFOutput output(operands[1]);
    LoadedGIF loaded;
    loadGIF(operands[0], loaded);
    // What the engine repaired on reading is what gets optimised: say so, without failing.
    printWarnings(operands[0], loaded);
    optimizeImage(loaded.image);
    output.save(loaded.image);
    return 0;
}

}  // namespace tarvo::gifrender
