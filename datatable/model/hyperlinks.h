// Cell hyperlinks: the sheet's map from cell to link, the saved record form,
// what following a target means, and the desktop side of following one (the
// DataTable member group `links`). The map is never changed in place: every
// change installs a new map, so an undo step or a painter holding the old
// one keeps a consistent copy.
#pragma once

#include "datatable/model/cells.h"
#include "platform/ui/desktop.h"
#include "platform/ui/executor.h"
#include "platform/ui/window.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace datatable {

// A link's target: a URL, a path, or "#" and a cell reference, alone or
// after a sheet name and "!".
struct Hyperlink {
    std::string target;
    std::optional<std::string> tooltip;

    friend bool operator==(const Hyperlink&, const Hyperlink&) = default;
};

// The saved and exchanged form of one link.
struct HyperlinkRecord {
    uint64_t row = 0;
    uint64_t col = 0;
    std::string target;
    std::optional<std::string> tooltip;

    friend bool operator==(const HyperlinkRecord&, const HyperlinkRecord&) = default;
};

using HyperlinkMap = CellKeyed<Hyperlink>;

// What following a target does. The number is the stored value.
enum class LinkAction : uint8_t {
    Nothing = 0,    // the empty target
    GoToCell = 1,   // "#B7": the cursor moves on this sheet
    GoToSheet = 2,  // "#Sheet2!B7": the window looks the sheet up
    Open = 3,       // http, https and mailto URLs go to the desktop
    Confirm = 4,    // any other target opens only once the user confirms
};

struct LinkDecision {
    LinkAction action = LinkAction::Nothing;
    // The reference after "#" for the two moves, the target itself to open.
    std::string text;

    friend bool operator==(const LinkDecision&, const LinkDecision&) = default;
};

// A target from a project file or a peer may name any scheme or path, so
// only web and mail links open without asking.
LinkDecision decide_link(std::string_view target);

// How a followed link leaves the sheet; the window installs one.
class LinkOpener {
public:
    virtual ~LinkOpener() = default;
    // Hands an http, https or mailto URL to the desktop.
    virtual void open(const std::string& url) = 0;
    // Shows the target in a prompt and opens it only when confirmed.
    virtual void confirm_open(const std::string& target) = 0;
};

// The window's opener: web and mail links through ui::open_url, any other
// target after the window's prompt, answered "Open", hands it to the
// desktop; both as desktop_url spells them. A target the desktop would
// read as an option of its opener (a leading "-") is refused unasked.
// Failures go to `report` ("open_url: ...").
struct DesktopLinkServices {
    std::shared_ptr<ui::Desktop> desktop;
    ui::ForegroundExecutor* foreground = nullptr;
    std::function<ui::OneshotReceiver<size_t>(ui::PromptRequest)> prompt;
    std::function<void(const std::string& message)> report;
};
std::shared_ptr<LinkOpener> desktop_link_opener(DesktopLinkServices services);

// The target as the desktop takes it: the printable ASCII characters that
// may not stand in a URL (a space, a double quote, < > \ ^ ` { | }, and a
// % that starts no escape) percent-encoded, so an address typed with them
// opens; escapes already there, non-ASCII text and control characters stay
// as they are. An absolute path ("/home/me/Q1 #2.pdf") becomes a file URL
// with its "#", "?" and every "%" encoded as well.
std::string desktop_url(std::string_view target);

// The prompt shown before a target that is no web or mail link opens.
ui::PromptRequest confirm_link_prompt(const std::string& target);

// DataTable::links.
struct SheetLinks {
    std::shared_ptr<const HyperlinkMap> hyperlinks = std::make_shared<HyperlinkMap>();
    // Without one, external targets are logged and dropped.
    std::shared_ptr<LinkOpener> opener;
};

}  // namespace datatable
