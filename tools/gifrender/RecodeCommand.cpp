// gifrender recode IN OUT: loads IN with the engine and writes it again as OUT, as the engine writes GIFs.
// OUT is replaced only once the whole file is written; a failure leaves it as it was.

#include <iostream>
#include <string>

#include "tools/gifrender/Commands.h"
#include "tools/gifrender/LoadedGIF.h"

namespace tarvo::gifrender {

int runRecode(const Arguments& arguments) {
    if (arguments.size() != 2) throw UsageError{"recode takes IN and OUT"};
    LoadedGIF loaded;
    loadGIF(arguments[0], loaded);
    // What the engine repaired on reading is what gets written: say so, without failing.
    for (const std::string& warning : loaded.warnings) std::cerr << "gifrender: warning: " << warning << '\n';
    loaded.image.saveToFile(arguments[1]);
    return 0;
}

}  // namespace tarvo::gifrender
