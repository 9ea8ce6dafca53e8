// The forms engine: screen objects with virtual operations (pop-up windows, the status
// panel, text fields with value kinds and validation, switch fields and choice fields), and
// the operations that edit one field and move through a form.
//
// Lifecycle: objects are constructed once (the status panel, the pick-list window and the
// fields of the main screen live for the whole run); construction draws nothing. Show draws
// an object and marks it Visible, Hide erases it. A pop-up window keeps its own copy of the
// rows it covers, so it need not nest with the console's saved-row stack.
#pragma once

#include "console/console.h"
#include "forms/choice_field.h"
#include "forms/form_editor.h"
#include "forms/popup_window.h"
#include "forms/screen_object.h"
#include "forms/status_panel.h"
#include "forms/switch_field.h"
#include "forms/text_field.h"

// Constructs the status panel afresh (start-up, and the start of each test).
void InitForms();
