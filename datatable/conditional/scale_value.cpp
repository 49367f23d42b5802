// The JSON form of a colour-scale stop or a data bar's end, in the
// externally tagged form of enumerations: "Min", "Max", {"Percentile":n},
// {"Percent":n}, {"Number":x} (x null when it is not finite).
#include "datatable/conditional/conditional_format.h"
#include "platform/json/writer.h"

#include <cmath>

namespace datatable {

void serialize(json::Writer& out, const ScaleBound& bound) {
    auto tagged = [&out](std::string_view tag, auto write) {
        out.begin_object();
        out.key(tag);
        write();
        out.end_object();
    };
    switch (bound.kind) {
    case ScaleBound::Kind::Min: out.string("Min"); return;
    case ScaleBound::Kind::Max: out.string("Max"); return;
    case ScaleBound::Kind::Percentile: tagged("Percentile", [&] { out.unsigned_integer(bound.amount); }); return;
    case ScaleBound::Kind::Percent: tagged("Percent", [&] { out.unsigned_integer(bound.amount); }); return;
    case ScaleBound::Kind::Number:
        tagged("Number", [&] {
            if (std::isfinite(bound.number)) out.number(bound.number);
            else out.null();
        });
        return;
    }
    out.string("Min");
}

}  // namespace datatable
