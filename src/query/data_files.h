// Data files opened as sheet tabs: the open-file flow by extension, the CSV
// import dialog's pending state with its guesses, and the tab that shows
// "Loading…" until the background load ends. The loads themselves are
// VantorApp's (data_files.cpp).
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/ui/app.h"
#include "platform/widgets/text_input.h"

namespace ui {
class Desktop;
}

namespace vantorix {

// The CSV import dialog's state, from the open-file flow until Load or
// Cancel.
struct PendingCsvImport {
    std::filesystem::path path;
    // The file's stem ("data" when it has none).
    std::string default_name;
    // Created by the dialog when it is first drawn, with the keyboard focus;
    // Enter in it loads.
    std::optional<ui::Entity<widgets::TextInput>> name_input;
    ui::Subscription name_events;
    char32_t delimiter = U',';
    uint32_t skip_rows = 0;
    bool header = false;
};

// The desktop's services for the windows (file dialogs), set at launch.
struct DesktopGlobal {
    ui::Desktop* desktop = nullptr;
};

// What the open-file flow does with a path, by its extension (compared
// byte for byte).
enum class OpenFileKind : uint8_t { CsvImport = 0, DataTab = 1, Project = 2, Unsupported = 3 };
OpenFileKind open_file_kind(const std::filesystem::path& path);

// The extension of the last component: the text after its last '.', unless
// that dot is the name's first character; none for "..", a name without
// such a dot, or text that is not UTF-8.
std::optional<std::string> file_extension_text(const std::filesystem::path& path);

// The tab name a data file proposes: the last component without its last
// extension; "data" when there is none (as for "..") or it is not UTF-8.
std::string data_file_stem(const std::filesystem::path& path);

// The delimiter and header guesses over at most the first 20 lines of the
// file's first 256 KiB: candidates ',', '\t', '|', ';', each scored
// mean − ½·spread of its count per line; a header when the first line has
// fewer numeric fields than the second. An unreadable file guesses ','
// and no header.
struct CsvGuess {
    char32_t delimiter = U',';
    bool header = false;
};
CsvGuess guess_csv_layout(const std::filesystem::path& path);
// The same over a text already read.
CsvGuess guess_csv_layout_of(std::string_view sample);

// The dialog's label of a delimiter: "Comma", "Tab", "Pipe", "Semicolon",
// else the character in double quotes.
std::string delimiter_label(char32_t delimiter);

}  // namespace vantorix
