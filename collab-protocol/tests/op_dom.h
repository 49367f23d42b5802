// Operations as nlohmann DOM values in their wire form (keys in declaration
// order, ids as 16-byte binaries for CBOR or texts for JSON): the oracle of
// the writer tests and the peer of the writer benchmark.
#pragma once

#include <nlohmann/json.hpp>

#include "collab-protocol/doc_op.h"
#include "platform/core/uuid.h"

namespace collab::testing {

using Dom = nlohmann::ordered_json;

// Builds the tree of one document operation, in the CBOR or the JSON form according to one flag.
// to_dom writes the operation's name under "op", then visits the variant and appends the fields of
// the held alternative to the same object. Small helpers turn ids, ranges and optional values into
// DOM values, and the flag reaches the ids and the resource bytes, the two places where the forms
// differ. Dom is an ordered object, so the sequence of statements in a branch fixes the key order
// that the writers are compared with.
inline Dom dom_id(const Uuid& id, bool binary) {
    // The DOM's binary type holds a byte vector, so the id's bytes are copied into one. Its CBOR
    // encoding is a byte string, which a plain array of numbers would not give.
    if (binary) return Dom::binary(std::vector<std::uint8_t>(id.bytes.begin(), id.bytes.end()));
    return platform::uuid_text(id.bytes);
}

// An absent value becomes an explicit null, so the key still appears in the object. Optional ids
// cannot go through here, since they need dom_id to choose between binary and text.
template <class T>
Dom dom_opt(const std::optional<T>& v) {
    return v ? Dom(*v) : Dom(nullptr);
}

inline Dom dom_range(const CellRange& r) {
    Dom d = Dom::object();
    d["row0"] = r.row0;
    d["col0"] = r.col0;
    d["row1"] = r.row1;
    d["col1"] = r.col1;
    return d;
}

// `binary`: the CBOR form (ids and resource bytes as byte strings).
inline Dom to_dom(const DocOp& op, bool binary) {
    using namespace doc_op;
    Dom d = Dom::object();
    // The tag goes in before the visit, which makes "op" the first key of the object.
    d["op"] = std::string(op.name());
    // Both lambdas write into d by reference, so calling one appends a key at that point in the
    // order, just as a direct assignment does.
    auto id = [&](const char* k, const Uuid& v) { d[k] = dom_id(v, binary); };
    // With no predecessor the "after" key is still written, with null as its value.
    auto after = [&](const std::optional<Uuid>& v) { d["after"] = v ? dom_id(*v, binary) : Dom(nullptr); };
    // Inside the visitor the type of the alternative picks one branch at compile time. An
    // alternative that matches no branch would leave an object holding just "op".
    std::visit(
        [&](const auto& o) {
            using T = std::decay_t<decltype(o)>;
            if constexpr (std::is_same_v<T, CellSet>) {
                id("sheet", o.sheet); d["row"] = o.row; d["col"] = o.col; d["value"] = dom_opt(o.value);
            } else if constexpr (std::is_same_v<T, RangeClear>) {
                id("sheet", o.sheet); d["range"] = dom_range(o.range);
            } else if constexpr (std::is_same_v<T, StyleApply>) {
                id("sheet", o.sheet); d["range"] = dom_range(o.range); d["style_patch"] = o.style_patch;
            } else if constexpr (std::is_same_v<T, NumberFormat>) {
                id("sheet", o.sheet); d["range"] = dom_range(o.range); d["format"] = o.format;
            } else if constexpr (std::is_same_v<T, CondFormat>) {
                id("sheet", o.sheet); id("rule_id", o.rule_id); d["rule"] = dom_opt(o.rule);
            } else if constexpr (std::is_same_v<T, MergeCells>) {
                id("sheet", o.sheet); d["range"] = dom_range(o.range); d["merged"] = o.merged;
            } else if constexpr (std::is_same_v<T, ColResize>) {
                id("sheet", o.sheet); d["col"] = o.col; d["width"] = o.width;
            } else if constexpr (std::is_same_v<T, RowResize>) {
                id("sheet", o.sheet); d["row"] = o.row; d["height"] = o.height;
            } else if constexpr (std::is_same_v<T, RowInsert> || std::is_same_v<T, RowDelete> ||
                                 std::is_same_v<T, ColInsert> || std::is_same_v<T, ColDelete>) {
                // The four row and column edits have the same two fields, so the name under "op"
                // is all that tells them apart.
                id("sheet", o.sheet); d["at"] = o.at; d["count"] = o.count;
            } else if constexpr (std::is_same_v<T, SortRange>) {
                id("sheet", o.sheet); d["range"] = dom_range(o.range); d["perm"] = o.perm;
            } else if constexpr (std::is_same_v<T, FreezePanes>) {
                id("sheet", o.sheet); d["rows"] = o.rows; d["cols"] = o.cols;
            } else if constexpr (std::is_same_v<T, FilterSet>) {
                id("sheet", o.sheet); d["filter"] = dom_opt(o.filter);
            } else if constexpr (std::is_same_v<T, SheetInsert>) {
                id("sheet", o.sheet); d["name"] = o.name; after(o.after);
                // DataView is the one kind tested for; any other value is written as "Grid".
                d["kind"] = o.kind == SheetKind::DataView ? "DataView" : "Grid";
            } else if constexpr (std::is_same_v<T, SheetRemove>) {
                id("sheet", o.sheet);
            } else if constexpr (std::is_same_v<T, SheetRename>) {
                id("sheet", o.sheet); d["to"] = o.to;
            } else if constexpr (std::is_same_v<T, SheetReorder>) {
                id("sheet", o.sheet); after(o.after);
            } else if constexpr (std::is_same_v<T, SheetColor>) {
                id("sheet", o.sheet); d["color"] = dom_opt(o.color);
            } else if constexpr (std::is_same_v<T, PlotSet>) {
                // The plot's own id comes before the id of its sheet, and PivotSet below keeps the
                // same order.
                id("plot", o.plot); id("sheet", o.sheet); d["spec"] = dom_opt(o.spec);
            } else if constexpr (std::is_same_v<T, PivotSet>) {
                id("pivot", o.pivot); id("sheet", o.sheet); d["spec"] = dom_opt(o.spec);
            } else if constexpr (std::is_same_v<T, PaperInsert>) {
                id("paper", o.paper); d["name"] = o.name; d["folder"] = dom_opt(o.folder);
            } else if constexpr (std::is_same_v<T, PaperRemove>) {
                id("paper", o.paper);
            } else if constexpr (std::is_same_v<T, PaperRename>) {
                id("paper", o.paper); d["to"] = o.to;
            } else if constexpr (std::is_same_v<T, ResourceSet>) {
                d["name"] = o.name; d["mime"] = o.mime;
                // The bytes are copied into a plain byte vector, the container that Dom::binary
                // takes.
                std::vector<std::uint8_t> bytes(o.bytes.begin(), o.bytes.end());
                // The bytes {1, 200} become a byte string of length two in the CBOR form and the
                // array [1, 200] in the JSON form.
                d["bytes"] = binary ? Dom::binary(std::move(bytes)) : Dom(bytes);
            } else if constexpr (std::is_same_v<T, ResourceRemove>) {
                d["name"] = o.name;
            } else if constexpr (std::is_same_v<T, ResourceRename>) {
                d["from"] = o.from; d["to"] = o.to;
            }
        },
        static_cast<const DocOp::variant&>(op));
    return d;
}

}  // namespace collab::testing
