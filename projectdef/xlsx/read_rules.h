// The conditional formats of a worksheet of another program read back as
// the sheet's rules: each supported rule of a conditionalFormatting block
// becomes one ConditionalRule, in document order, numbered from 1; the
// rest are dropped in silence. Only for a sheet whose metadata holds no
// readable rule list. The collector is fed the events of the walk that
// reads the worksheet's other features, so the part is read once.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/xlsx/styles_reader.h"
#include "platform/xlsx/xml_pull.h"
#include "projectdef/model/conditional_rule.h"
#include "projectdef/xlsx/read_cells.h"

namespace projectdef {

// The first range of a sqref ("B2:C5 E2:E5" gives B2:C5), corners ordered,
// relative to the data origin; none when it reaches above or left of it.
std::optional<CellRange> sqref_first_range(std::string_view sqref, const DataOrigin& origin);

class ConditionalFormatReader {
public:
    ConditionalFormatReader(const DataOrigin& origin, const std::vector<xlsx::DxfEntry>& dxfs)
        : origin_(origin), dxfs_(dxfs) {}

    // The current event of the walk: a start (with its empty-element flag),
    // an end or text. Other elements are ignored.
    void on_start(const xlsx::XmlPull& pull, std::string_view local);
    void on_end(std::string_view local);
    void on_text(const std::string& text);
    // A formula of a rule is open: the walk's text belongs to it.
    bool wants_text() const { return pending_ && pending_->in_formula; }

    std::vector<ConditionalRule> take() { return std::move(rules_); }

private:
    struct Cfvo {
        std::string type;
        std::optional<double> value;
    };
    struct Pending {
        std::string type;
        std::optional<std::string> op;
        std::optional<std::string> text;
        std::optional<std::uint64_t> dxf;
        std::uint32_t rank = 10;
        bool percent = false;
        bool bottom = false;
        bool above = true;
        bool stop_if_true = false;
        bool show_value = true;
        std::optional<std::string> icon_set;
        CellRange range;
        std::vector<std::string> formulas;
        std::vector<Cfvo> cfvos;
        std::vector<RuleColor> colors;
        bool in_formula = false;
    };
    void finish();
    std::optional<ConditionalRule> convert(Pending& p);

    DataOrigin origin_;
    const std::vector<xlsx::DxfEntry>& dxfs_;
    std::optional<CellRange> block_;
    // The block's later ranges: a rule that tests each cell on its own
    // applies there too.
    std::vector<CellRange> more_ranges_;
    std::optional<Pending> pending_;
    std::uint32_t next_id_ = 1;
    std::vector<ConditionalRule> rules_;
};

}  // namespace projectdef
