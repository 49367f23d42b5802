// The path table, the embedded documents and the lookups over them.
#include "icons/icon_assets.h"

#include <array>

#include "platform/ui/assets.h"

namespace icons {
namespace {

// Every path, stored once; each member's path is a (offset, length) slice.
#define VANTORIX_ICON_PATH(id, name, drawing) "icons/" name ".svg"
// The compiler joins the neighbouring literals into one text without separators,
// "icons/a-arrow-down.svgicons/a-arrow-up.svg...", so only kSlices tells where a path ends.
constexpr std::string_view kPathText =
    VANTORIX_ICONS(VANTORIX_ICON_PATH);
#undef VANTORIX_ICON_PATH

struct Slice {
    uint16_t offset;
    uint8_t length;
};

// Each offset is the sum of the lengths before it: the first three slices are (0, 22), (22, 20)
// and (42, 23).
constexpr std::array<Slice, kIconCount> make_slices() {
    // sizeof counts a literal's terminating zero, hence the - 1 in each row.
    constexpr std::array<size_t, kIconCount> lengths = {
#define VANTORIX_ICON_LENGTH(id, name, drawing) sizeof("icons/" name ".svg") - 1,
        VANTORIX_ICONS(VANTORIX_ICON_LENGTH)
#undef VANTORIX_ICON_LENGTH
    };
    std::array<Slice, kIconCount> out{};
    size_t at = 0;
    for (size_t i = 0; i < kIconCount; ++i) {
        // Neither cast loses anything: 105 paths of at most 31 characters stay far below the
        // uint16_t limit.
        out[i] = Slice{static_cast<uint16_t>(at), static_cast<uint8_t>(lengths[i])};
        at += lengths[i];
    }
    return out;
}
constexpr std::array<Slice, kIconCount> kSlices = make_slices();

// The paths are 11 ("icons/x.svg") to 31 characters long.
constexpr size_t kShortestPath = 11;
constexpr size_t kLongestPath = 31;

// The documents in member order, generated from the drawings at build time.
constexpr std::string_view kDocuments[] = {
#include "icons/icon_documents.inc"
};
// Documents and icons are matched by position alone; this catches a wrong count but not a wrong
// order.
static_assert(std::size(kDocuments) == kIconCount, "one document per icon");

constexpr std::string_view path_of(size_t i) { return kPathText.substr(kSlices[i].offset, kSlices[i].length); }

}  // namespace

// The value must be a declared member, because it becomes an array index without a range check.
std::string_view icon_path(IconName icon) { return path_of(static_cast<size_t>(icon)); }

ui::Svg icon(IconName icon) { return ui::svg().path(std::string(icon_path(icon))); }

std::string_view IconAssets::document(IconName icon) { return kDocuments[static_cast<size_t>(icon)]; }

std::optional<std::string_view> IconAssets::load(std::string_view path) {
    // A name outside these two lengths is never compared, so a new shortest or longest icon name
    // must move the limits.
    if (path.size() < kShortestPath || path.size() > kLongestPath) return std::nullopt;
    for (size_t i = 0; i < kIconCount; ++i)
        if (kSlices[i].length == path.size() && path_of(i) == path) return kDocuments[i];
    return std::nullopt;
}

std::vector<std::string_view> IconAssets::list(std::string_view path) {
    if (path != "icons" && path != "icons/") return {};
    std::vector<std::string_view> out;
    out.reserve(kIconCount);
    for (size_t i = 0; i < kIconCount; ++i) out.push_back(path_of(i));
    return out;
}

// load is static, so its address is a plain function pointer and no IconAssets object has to stay
// alive.
void IconAssets::install(ui::AssetSource& assets) { assets.set_provider(&IconAssets::load); }

}  // namespace icons
