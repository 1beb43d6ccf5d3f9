#pragma once

#include "platform/core/Object.h"

namespace tarvo {

// An object that can take the content of another. assign() asks the source to copy itself into this
// object (assignTo); when neither side knows how, the platform's conversion error
// "Cannot assign a <source> to a <destination>" is raised.
class TPersistent : public TObject {
public:
    const char* className() const override { return "TPersistent"; }

    virtual void assign(const TPersistent* source);

protected:
    virtual void assignTo(TPersistent& destination) const;
};

}  // namespace tarvo
