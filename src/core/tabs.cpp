// Tab records, the name registry and the workspace's rearranging operations.
#include "src/core/tabs.h"

#include <algorithm>

#include "platform/core/ascii.h"

namespace vantorix {

// Null both for another kind of tab and for a Sheet tab whose handle is not valid, so is_sheet()
// is false for the latter too. The pointer leads into this tab and must not be kept across a move
// or erase of it.
const SheetHandle* Tab::sheet() const {
    const auto* s = std::get_if<tab_kind::Sheet>(&kind);
    return s && s->table.valid() ? &s->table : nullptr;
}

const ui::Entity<TypstTab>* Tab::paper() const {
    const auto* p = std::get_if<tab_kind::Paper>(&kind);
    return p && p->paper.valid() ? &p->paper : nullptr;
}

// The id is copied as well, so both tabs carry the same one until a caller assigns another.
// `temporary` is left at its default.
Tab Tab::copy_onto_same_content() const {
    Tab t;
    t.kind = kind;
    t.name = name;
    t.source_query = source_query;
    t.origin = origin;
    t.id = id;
    t.category = category;
    // A copy of a tab whose data are still loading waits for them too: its
    // grid would take edits that the arriving data then replace.
    t.loading = loading;
    return t;
}

// Ids are the map's values, so the entry is found by a linear scan. If `new_name` is already
// registered, its id is replaced by this one.
void TabNameMap::rename(uint64_t id, std::string new_name) {
    for (auto it = ids_.begin(); it != ids_.end(); ++it) {
        if (it->second != id) continue;
        ids_.erase(it);
        ids_[std::move(new_name)] = id;
        // The erase has invalidated the iterator, so the loop must not go on.
        return;
    }
}

std::optional<uint64_t> TabNameMap::id_of(std::string_view name) const {
    auto it = ids_.find(std::string(name));
    if (it == ids_.end()) return std::nullopt;
    return it->second;
}

bool TabNameMap::contains_ignoring_ascii_case(std::string_view name) const {
    // Folds only A to Z, which leaves the bytes of non-ASCII UTF-8 characters untouched and does
    // not depend on the locale.
    auto fold = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    for (const auto& [entry, id] : ids_) {
        // The three-iterator std::equal below reads as many characters from `name` as `entry` has,
        // so the lengths must match first.
        if (entry.size() != name.size()) continue;
        if (std::equal(entry.begin(), entry.end(), name.begin(), [&](char a, char b) { return fold(a) == fold(b); }))
            return true;
    }
    return false;
}

// Compares names exactly, case included. With "Sales" and "Sales (2)" taken, "Sales" gives "Sales
// (3)".
std::string unique_tab_name(const TabNameMap& names, std::string_view name) {
    if (!names.contains(name)) return std::string(name);
    for (uint32_t n = 2;; ++n) {
        std::string candidate = std::string(name) + " (" + std::to_string(n) + ")";
        if (!names.contains(candidate)) return candidate;
    }
}

std::vector<float> equal_split_positions(size_t pane_count) {
    std::vector<float> out;
    // Four panes give 0.25, 0.5 and 0.75; zero or one pane gives no boundary.
    for (size_t k = 1; k < pane_count; ++k) out.push_back(static_cast<float>(k) / static_cast<float>(pane_count));
    return out;
}

Tab* Workspace::active_tab() {
    Pane& p = panes[active_pane];
    // An empty pane has `active` 0, which fails this test and gives null.
    return p.active < p.tabs.size() ? &p.tabs[p.active] : nullptr;
}

const Tab* Workspace::active_tab() const { return const_cast<Workspace*>(this)->active_tab(); }

bool Workspace::move_tab(size_t from_pane, size_t from_index, size_t to_pane, size_t to_index) {
    if (from_pane >= panes.size() || to_pane >= panes.size()) return false;
    if (from_index >= panes[from_pane].tabs.size()) return false;
    const bool same_pane = from_pane == to_pane;
    // `to_index` names a gap between tabs, counted before the tab is taken out. The gaps just
    // before and just after the tab both leave it in place.
    if (same_pane && (to_index == from_index || to_index == from_index + 1)) return false;

    Pane& source = panes[from_pane];
    Tab tab = std::move(source.tabs[from_index]);
    source.tabs.erase(source.tabs.begin() + static_cast<ptrdiff_t>(from_index));
    // Keeps the source's active index in range after the erase. An emptied source is skipped
    // because size() - 1 would wrap around; a move within one pane needs no repair because
    // `active` is set below.
    if (!same_pane && !source.tabs.empty() && source.active >= from_index)
        source.active = std::min(source.tabs.size() - 1, source.active == 0 ? 0 : source.active - 1);

    // Taking the tab out shifts later gaps left by one. Moving A in A B C D to gap 3 inserts it at
    // index 2 and gives B C A D.
    if (same_pane && from_index < to_index) --to_index;
    Pane& target = panes[to_pane];
    to_index = std::min(to_index, target.tabs.size());
    target.tabs.insert(target.tabs.begin() + static_cast<ptrdiff_t>(to_index), std::move(tab));
    target.active = to_index;
    active_pane = to_pane;

    // Done last, because erasing a pane shifts the later ones and invalidates `source` and
    // `target`. With three panes, emptying pane 0 into pane 2 leaves the target at index 1.
    if (!same_pane && panes[from_pane].tabs.empty()) {
        panes.erase(panes.begin() + static_cast<ptrdiff_t>(from_pane));
        split_positions = equal_split_positions(panes.size());
        active_pane = std::min(panes.size() - 1, from_pane < to_pane ? to_pane - 1 : to_pane);
    }
    return true;
}

std::optional<Workspace::Removed> Workspace::remove_tab(size_t pane_index, size_t index) {
    if (pane_index >= panes.size() || index >= panes[pane_index].tabs.size()) return std::nullopt;
    Pane& pane = panes[pane_index];
    // The tab is moved out before its slot is erased. From here on `active` still counts by the
    // old positions until it is repaired below.
    Removed out{std::move(pane.tabs[index]), std::nullopt};
    pane.tabs.erase(pane.tabs.begin() + static_cast<ptrdiff_t>(index));

    if (!pane.tabs.empty()) {
        // The tab to the left of a closed active tab becomes active.
        if (pane.active < pane.tabs.size()) {
            if (pane.active == index) pane.active = index == 0 ? 0 : index - 1;
            else if (index < pane.active) --pane.active;
        } else {
            // Reached when the last tab was active. With four tabs and `active` 3, closing tab 1
            // gives 2, which is the same tab; closing tab 3 also gives 2, its left neighbour.
            pane.active = pane.tabs.size() - 1;
        }
    } else if (panes.size() == 1) {
        pane.active = 0;
    } else {
        panes.erase(panes.begin() + static_cast<ptrdiff_t>(pane_index));
        out.removed_pane = pane_index;
        split_positions = equal_split_positions(panes.size());
        active_pane = std::min(active_pane, panes.size() - 1);
    }
    return out;
}

bool Workspace::select_next_tab() {
    Pane& p = panes[active_pane];
    if (p.tabs.size() < 2) return false;
    p.active = (p.active + 1) % p.tabs.size();
    return true;
}

bool Workspace::select_previous_tab() {
    Pane& p = panes[active_pane];
    if (p.tabs.size() < 2) return false;
    // Adding the size before subtracting keeps the unsigned index from wrapping: from tab 0 of 3,
    // (0 + 3 - 1) % 3 is 2.
    p.active = (p.active + p.tabs.size() - 1) % p.tabs.size();
    return true;
}

bool Workspace::select_next_pane() {
    if (panes.size() < 2) return false;
    active_pane = (active_pane + 1) % panes.size();
    return true;
}

bool Workspace::select_previous_pane() {
    if (panes.size() < 2) return false;
    active_pane = (active_pane + panes.size() - 1) % panes.size();
    return true;
}

std::string Workspace::unique_name_ignoring_ascii_case(std::string_view name) const {
    // Both sources are checked because the registry can lack the name of an existing tab, and can
    // hold names whose tabs are gone.
    auto taken = [&](std::string_view candidate) {
        return tab_names.contains_ignoring_ascii_case(candidate) ||
               any_tab([&](const Tab& t) { return platform::ascii_iequals(t.name, candidate); });
    };
    if (!taken(name)) return std::string(name);
    for (uint32_t n = 2;; ++n) {
        std::string candidate = std::string(name) + " (" + std::to_string(n) + ")";
        if (!taken(candidate)) return candidate;
    }
}

size_t Workspace::tab_count() const {
    size_t n = 0;
    for (const Pane& p : panes) n += p.tabs.size();
    return n;
}

}  // namespace vantorix
