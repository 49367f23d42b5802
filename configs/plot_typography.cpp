// The typography record's table and its writer.
#include "configs/plot_typography.h"

#include "configs/theme_value.h"

namespace configs {
namespace {

using json::FieldDesc;
using json::Presence;

// Only "name" and "family" are marked required; the other three match the optional members. The
// keys must stay the same as those serialize writes, because the override merge reads that written
// form back.
constexpr FieldDesc kTypographyFields[] = {
    json::field<&TypographyDefinition::name>("name", Presence::Required),
    json::field<&TypographyDefinition::family>("family", Presence::Required),
    json::field<&TypographyDefinition::family_title>("family_title"),
    json::field<&TypographyDefinition::weight_axis>("weight_axis"),
    json::field<&TypographyDefinition::weight_title>("weight_title"),
};
constexpr json::RecordDesc kTypographyRecord{"TypographyDefinition", kTypographyFields};

}  // namespace

// The unnamed pointer is not read; its type alone picks this overload, so a null pointer of the
// right type will do.
const json::RecordDesc& json_record(const TypographyDefinition*) { return kTypographyRecord; }

platform::Result<TypographyDefinition, json::ParseError> TypographyDefinition::from_json_text(std::string_view text) {
    return json::from_text<TypographyDefinition>(text);
}

platform::Result<TypographyDefinition> TypographyDefinition::deserialize_inline(const json::Buffered& v) {
    return json::from_buffered<TypographyDefinition>(v);
}

platform::Result<TypographyDefinition> TypographyDefinition::deserialize(const json::Value& v) {
    return json::from_value<TypographyDefinition>(v);
}

// An unset optional is written as null instead of being left out, so each typography gives an
// object with the same five keys for an override to be merged over.
json::Value TypographyDefinition::serialize() const {
    return json::Object{
        {"name", name},
        {"family", family},
        {"family_title", text_or_null(family_title)},
        {"weight_axis", text_or_null(weight_axis)},
        {"weight_title", text_or_null(weight_title)},
    };
}

}  // namespace configs
