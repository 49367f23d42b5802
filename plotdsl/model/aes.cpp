// Aesthetic names.
#include "plotdsl/model/aes.h"

#include <array>
#include <utility>

namespace plotdsl {

namespace {

// Every accepted name of the named channels; the first one listed for a
// channel is its written name.
constexpr std::array<std::pair<std::string_view, AesChannel>, 18> kNames{{
    {"x", AesChannel::X},
    {"y", AesChannel::Y},
    {"fill", AesChannel::Fill},
    {"stroke", AesChannel::Stroke},
    {"size", AesChannel::Size},
    {"shape", AesChannel::Shape},
    {"alpha", AesChannel::Alpha},
    {"linetype", AesChannel::Linetype},
    {"label", AesChannel::Label},
    {"weight", AesChannel::Weight},
    {"group", AesChannel::Group},
    {"lon", AesChannel::Lon},
    {"lng", AesChannel::Lon},
    {"longitude", AesChannel::Lon},
    {"lat", AesChannel::Lat},
    {"latitude", AesChannel::Lat},
    {"feature_id", AesChannel::FeatureId},
    {"value", AesChannel::Value},
}};

}  // namespace

std::string_view AesKey::name() const {
    if (channel == AesChannel::Custom) return custom;
    // The first row with the channel wins, so row order in kNames picks the written name: Lon
    // gives "lon" because that row stands before "lng" and "longitude".
    for (const auto& [text, ch] : kNames) {
        if (ch == channel) return text;
    }
    // The result views this key's own string for a custom key and must not outlive it; a named
    // channel's text is static.
    return custom;
}

AesKey aes_key_from_name(std::string_view name) {
    for (const auto& [text, channel] : kNames) {
        // An alias is not remembered: "latitude" becomes Lat, whose name() is then "lat".
        if (text == name) return AesKey(channel);
    }
    return AesKey::custom_name(std::string(name));
}

}  // namespace plotdsl
