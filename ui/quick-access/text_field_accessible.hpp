#pragma once

namespace zarn {

// Makes assistive technology see the window's text fields (TextField.qml, also inside
// SuggestionField.qml) as editable texts with their label, description, value and placeholder,
// whose set value replaces the text and counts as one edit, also when the text stays the same.
// Idempotent.
void install_text_field_accessibility();

}  // namespace zarn
