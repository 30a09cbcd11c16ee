#pragma once
// The UI toolkit's error, shared by the window's module and the programs that report it.

#include <string>

namespace zarn {

// An error of the UI toolkit: the platform cannot be used or a component cannot be built.
// Its debug form is the type name with the message as one unnamed field.
struct UiError {
    std::string message;
};

}  // namespace zarn
