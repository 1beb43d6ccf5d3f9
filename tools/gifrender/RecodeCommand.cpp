// gifrender recode IN OUT: loads IN with the engine and writes it again as OUT, as the engine writes GIFs.
// OUT is replaced only once the whole file is written; a failure leaves it as it was.

#include <string>

#include "tools/gifrender/ArgumentReader.h"
#include "tools/gifrender/Commands.h"
#include "tools/gifrender/LoadedGIF.h"

namespace tarvo::gifrender {

int runRecode(const Arguments& arguments) {
    const Arguments operands = operandsOf(arguments);
    if (operands.size() != 2) throw UsageError{"recode takes IN and OUT"};
    GIFOutput output(operands[1]);
    LoadedGIF loaded;
    loadGIF(operands[0], loaded);
    // What the engine repaired on reading is what gets written: say so, without failing.
    printWarnings(operands[0], loaded);
    output.save(loaded.image);
    return 0;
}

}  // namespace tarvo::gifrender
