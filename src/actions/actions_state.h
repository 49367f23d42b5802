// The action bodies' member group of the root object (`VantorApp::actions`):
// what File ▸ Print keeps between printouts and the hyperlink popover's
// inputs while it is open.
#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "datatable/data_table.h"
#include "datatable/dataset/temp_files.h"
#include "platform/ui/app.h"
#include "platform/widgets/text_input.h"

namespace vantorix {

class PrintSink;

// The hyperlink popover's inputs (actions/hyperlink_popover.cpp), made when
// it is first drawn for its cell, with their Enter subscriptions.
struct HyperlinkInputs {
    datatable::Cell cell;
    ui::Entity<widgets::TextInput> display;
    ui::Entity<widgets::TextInput> link;
    std::vector<ui::Subscription> enter_events;
};

struct ActionsState {
    // The printer File ▸ Print submits to (actions/print_sheet.h): CUPS,
    // set at the first print unless a test set its own.
    std::shared_ptr<PrintSink> print_sink;
    // The last printout's private file; it stays until the next print or
    // the window's end.
    std::shared_ptr<datatable::TempFile> print_file;
    // The hyperlink popover's inputs while it is open for their cell; none
    // while it is closed.
    std::optional<HyperlinkInputs> hyperlink_inputs;
};

}  // namespace vantorix
