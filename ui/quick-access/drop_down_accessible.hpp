#pragma once

namespace zarn {

// Makes assistive technology see each drop-down list as a combo box with its label, its shown
// value, expandable and expanded states, and an expand action that opens its popup.
// Idempotent.
void install_drop_down_accessibility();

}  // namespace zarn
