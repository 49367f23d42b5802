// The typography of a plot theme, `TypographyDefinition`: the font family
// of a plot's texts (a style-sheet font-family list, held as one text), a
// family for titles and the weights of axis texts and titles (texts such as
// "400" or "bold", held unchanged). Read from JSON text (the built-in
// typography), a parsed value (the settings' typographies, the override
// merge) and the buffered copy of a typography given inline in a plot theme.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/core/result.h"
#include "platform/json/buffered.h"
#include "platform/json/reader.h"
#include "platform/json/record.h"
#include "platform/json/value.h"

namespace configs {

struct TypographyDefinition {
    std::string name;  // for a typography of the settings also its id
    std::string family;
    std::optional<std::string> family_title;
    std::optional<std::string> weight_axis;
    std::optional<std::string> weight_title;

    static platform::Result<TypographyDefinition, json::ParseError> from_json_text(std::string_view text);
    static platform::Result<TypographyDefinition> deserialize_inline(const json::Buffered& v);
    static platform::Result<TypographyDefinition> deserialize(const json::Value& v);
    // All five keys, none as null.
    json::Value serialize() const;

    friend bool operator==(const TypographyDefinition&, const TypographyDefinition&) = default;
};

const json::RecordDesc& json_record(const TypographyDefinition*);

}  // namespace configs
