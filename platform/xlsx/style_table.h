// The workbook's style table: every distinct Format once, with its font,
// fill, border and custom number format shared between the formats that
// use them, and the text of the styles part.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/xlsx/format.h"

namespace xlsx {

class StyleTable {
public:
    StyleTable();

    // The id of `format`, adding it when no equal format is stored yet.
    FormatId add(const Format& format);
    // The stored format of an id.
    const Format& format(FormatId id) const { return formats_[id]; }
    // `id` with its number format replaced by a built-in id; cached, so a
    // column of dates costs one lookup per distinct pair.
    FormatId with_number_format_id(FormatId id, std::uint16_t number_format_id);
    // The format `id` with the quote prefix set.
    FormatId with_quote_prefix(FormatId id);
    std::size_t size() const { return formats_.size(); }

    // A differential format of a conditional format, one per rule; its
    // index in the styles part.
    std::uint32_t add_differential(const DifferentialFormat& format) {
        dxfs_.push_back(format);
        return static_cast<std::uint32_t>(dxfs_.size() - 1);
    }
    std::size_t differential_count() const { return dxfs_.size(); }

    // The styles part ("xl/styles.xml").
    std::string styles_xml() const;

private:
    struct Xf {
        std::uint32_t font = 0;
        std::uint32_t fill = 0;
        std::uint32_t border = 0;
        std::uint32_t num_fmt = 0;
    };
    static std::uint32_t intern(std::unordered_map<std::string, std::uint32_t>& map,
                                std::vector<std::string>& list, std::string key);

    std::vector<Format> formats_;
    std::vector<Xf> xfs_;
    std::unordered_map<std::string, FormatId> by_key_;
    std::unordered_map<std::uint64_t, FormatId> numfmt_variants_;
    std::unordered_map<FormatId, FormatId> quoted_variants_;
    // Fonts, fills and borders as their XML elements, each once.
    std::unordered_map<std::string, std::uint32_t> font_index_, fill_index_, border_index_;
    std::vector<std::string> fonts_, fills_, borders_;
    // Custom number-format codes, ids from 164.
    std::unordered_map<std::string, std::uint32_t> numfmt_index_;
    std::vector<std::string> numfmts_;
    std::vector<DifferentialFormat> dxfs_;
};

}  // namespace xlsx
