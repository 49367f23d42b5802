// The program's interface icons: 105 stroke drawings on a 24 × 24 view box
// (no fill, strokes in the current colour, width 2, round caps and joins),
// compiled into the program. `IconName` names them, in the order of the
// table below; each one's asset path is "icons/" + name + ".svg".
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/ui/element.h"

// ICON(Enumerator, name, drawing): the drawing is the lucide-static icon of
// that name (third_party/npm/lucide-static, ISC licence), or empty for the
// program's own drawing in icons/drawings/<name>.svg. The build reads this
// table to embed the drawings in this order.
#define VANTORIX_ICONS(ICON) \
    ICON(AArrowDown, "a-arrow-down", "a-arrow-down") \
    ICON(AArrowUp, "a-arrow-up", "a-arrow-up") \
    ICON(ALargeSmall, "a-large-small", "a-large-small") \
    ICON(Activity, "activity", "activity") \
    ICON(AlarmClock, "alarm-clock", "alarm-clock") \
    ICON(AlignEndHorizontal, "align-end-horizontal", "align-end-horizontal") \
    ICON(AlignVerticalBottom, "align-vertical-bottom", "align-vertical-justify-end") \
    ICON(AlignVerticalCenter, "align-vertical-center", "align-vertical-justify-center") \
    ICON(AlignVerticalTop, "align-vertical-top", "align-vertical-justify-start") \
    ICON(ArrowDown, "arrow-down", "arrow-down") \
    ICON(ArrowDownAZ, "arrow-down-a-z", "arrow-down-a-z") \
    ICON(ArrowDownToLine, "arrow-down-to-line", "arrow-down-to-line") \
    ICON(ArrowDownZA, "arrow-down-z-a", "arrow-down-z-a") \
    ICON(ArrowLeft, "arrow-left", "arrow-left") \
    ICON(ArrowLeftToLine, "arrow-left-to-line", "arrow-left-to-line") \
    ICON(ArrowRight, "arrow-right", "arrow-right") \
    ICON(ArrowRightToLine, "arrow-right-to-line", "arrow-right-to-line") \
    ICON(ArrowUp, "arrow-up", "arrow-up") \
    ICON(ArrowUpFromLine, "arrow-up-from-line", "arrow-up-from-line") \
    ICON(ArrowUpToLine, "arrow-up-to-line", "arrow-up-to-line") \
    ICON(AtSign, "at-sign", "at-sign") \
    ICON(Atom, "atom", "atom") \
    ICON(Baseline, "baseline", "baseline") \
    ICON(Bold, "bold", "bold") \
    ICON(BookText, "book-text", "book-text") \
    ICON(ChartColumn, "chart-column", "chart-column") \
    ICON(ChartPie, "chart-pie", "chart-pie") \
    ICON(ChartScatter, "chart-scatter", "chart-scatter") \
    ICON(ChartSpline, "chart-spline", "chart-spline") \
    ICON(Check, "check", "check") \
    ICON(ChevronDown, "chevron-down", "chevron-down") \
    ICON(ChevronFirst, "chevron-first", "chevron-first") \
    ICON(ChevronLast, "chevron-last", "chevron-last") \
    ICON(ChevronLeft, "chevron-left", "chevron-left") \
    ICON(ChevronRight, "chevron-right", "chevron-right") \
    ICON(ChevronUp, "chevron-up", "chevron-up") \
    ICON(CirclePlay, "circle-play", "circle-play") \
    ICON(CircleX, "circle-x", "circle-x") \
    ICON(Close, "close", "") \
    ICON(Code, "code", "code") \
    ICON(CodeXml, "code-xml", "code-xml") \
    ICON(Cog, "cog", "cog") \
    ICON(CoinsStack, "coins-stack", "") \
    ICON(Contrast, "contrast", "contrast") \
    ICON(Copy, "copy", "copy") \
    ICON(Database, "database", "database") \
    ICON(DatabaseBackup, "database-backup", "database-backup") \
    ICON(DatabaseSearch, "database-search", "database-search") \
    ICON(DecimalsArrowLeft, "decimals-arrow-left", "decimals-arrow-left") \
    ICON(DecimalsArrowRight, "decimals-arrow-right", "decimals-arrow-right") \
    ICON(DollarSign, "dollar-sign", "dollar-sign") \
    ICON(Download, "download", "download") \
    ICON(Eye, "eye", "eye") \
    ICON(EyeOff, "eye-off", "eye-off") \
    ICON(FoldVertical, "fold-vertical", "fold-vertical") \
    ICON(Folder, "folder", "folder") \
    ICON(FolderOpen, "folder-open", "folder-open") \
    ICON(FolderTree, "folder-tree", "folder-tree") \
    ICON(Funnel, "funnel", "funnel") \
    ICON(Gift, "gift", "gift") \
    ICON(Grid2x2, "grid-2x2", "grid-2x2") \
    ICON(Grid3x3, "grid-3x3", "grid-3x3") \
    ICON(Hand, "hand", "hand") \
    ICON(House, "house", "house") \
    ICON(Image, "image", "image") \
    ICON(Info, "info", "info") \
    ICON(Italic, "italic", "italic") \
    ICON(Maximize2, "maximize-2", "maximize-2") \
    ICON(Minimize2, "minimize-2", "minimize-2") \
    ICON(Minus, "minus", "minus") \
    ICON(MoveDown, "move-down", "move-down") \
    ICON(MoveLeft, "move-left", "move-left") \
    ICON(MoveRight, "move-right", "move-right") \
    ICON(MoveUp, "move-up", "move-up") \
    ICON(PaintBucket, "paint-bucket", "paint-bucket") \
    ICON(Palette, "palette", "palette") \
    ICON(Pencil, "pencil", "pencil") \
    ICON(Percent, "percent", "percent") \
    ICON(Pi, "pi", "pi") \
    ICON(Plus, "plus", "plus") \
    ICON(Printer, "printer", "printer") \
    ICON(Redo2, "redo-2", "redo-2") \
    ICON(RefreshCcw, "refresh-ccw", "refresh-ccw") \
    ICON(Replace, "replace", "replace") \
    ICON(ReplaceAll, "replace-all", "replace-all") \
    ICON(Scaling, "scaling", "scaling") \
    ICON(Search, "search", "search") \
    ICON(Settings, "settings", "settings") \
    ICON(Share2, "share-2", "share-2") \
    ICON(Sheet, "sheet", "sheet") \
    ICON(Zorbel, "zorbel", "") \
    ICON(Sparkles, "sparkles", "sparkles") \
    ICON(Square, "square", "square") \
    ICON(Strikethrough, "strikethrough", "strikethrough") \
    ICON(TableCellsMerge, "table-cells-merge", "table-cells-merge") \
    ICON(TextAlignCenter, "text-align-center", "text-align-center") \
    ICON(TextAlignEnd, "text-align-end", "text-align-end") \
    ICON(TextAlignJustify, "text-align-justify", "text-align-justify") \
    ICON(TextAlignStart, "text-align-start", "text-align-start") \
    ICON(Trash2, "trash-2", "trash-2") \
    ICON(Undo2, "undo-2", "undo-2") \
    ICON(Unplug, "unplug", "unplug") \
    ICON(User, "user", "user") \
    ICON(WholeWord, "whole-word", "whole-word") \
    ICON(X, "x", "x")

namespace icons {

// The values run from 0 in table order, so a member cast to size_t is its index into the slices
// and the documents: AArrowDown is 0, AArrowUp is 1 and X, the last row, is 104. Inserting,
// removing or moving a row renumbers the members after it, so a number means the same icon only
// while the table is unchanged; the asset path does not depend on the position. The uint8_t base
// leaves room for 256 rows, and one more would not compile.
enum class IconName : uint8_t {
// The table takes a macro as its argument and applies it to each row, so ICON(Bold, "bold",
// "bold") becomes "Bold," here. The macro has to accept three arguments because each row passes
// three, even though only the first is used. The comma left after the last member is legal in an
// enum.
#define VANTORIX_ICON_ENUM(id, name, drawing) id,
    // The first column must be a valid and unique C++ identifier, since a repeated one fails to
    // compile here. A repeated name in the second column would pass this point, and
    // IconAssets::load would then find only the earlier of the two rows. The helper macro is
    // dropped right after its use, while VANTORIX_ICONS stays defined because icon_assets.cpp
    // expands it again for the paths and their lengths.
    VANTORIX_ICONS(VANTORIX_ICON_ENUM)
#undef VANTORIX_ICON_ENUM
};

// Each row contributes the text "+1", so the whole becomes 0 +1 +1 ... and is a compile-time
// constant that can size arrays. It is one more than the value of the last member, 104 + 1, which
// is why loops over the icons run while i < kIconCount. The semicolon stands alone because the
// expression ends only after the last expanded row.
inline constexpr size_t kIconCount = 0
#define VANTORIX_ICON_COUNT(id, name, drawing) +1
    VANTORIX_ICONS(VANTORIX_ICON_COUNT)
#undef VANTORIX_ICON_COUNT
    ;
static_assert(kIconCount == 105, "the icon set has 105 icons");

// "icons/" + name + ".svg", from one static table.
std::string_view icon_path(IconName icon);

// A fresh SVG element drawing the icon; the caller sets size and colour.
ui::Svg icon(IconName icon);

}  // namespace icons
