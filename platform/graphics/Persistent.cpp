#include "platform/graphics/Persistent.h"

#include "platform/core/Exceptions.h"

namespace tarvo {

void TPersistent::assign(const TPersistent* source) {
    if (source == nullptr) {
        raiseAssignError("nil", className());
    }
    // The source knows what it can become; when it does not know this class, its assignTo raises.
    source->assignTo(*this);
}

void TPersistent::assignTo(TPersistent& destination) const { raiseAssignError(className(), destination.className()); }

}  // namespace tarvo
