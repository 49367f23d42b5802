// PlotValue: the one literal type of the plot language, the value of a layer
// parameter, of a constant aesthetic and of a theme setting. The variant
// index is the stored tag: Text 0, Number 1, Bool 2, Word 3, List 4.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace plotdsl {

// A second kind of text, kept apart from Text only by its tag. It is copied,
// released and written back exactly as Text is; the document readers never
// produce it.
struct Word {
    std::string text;
    friend bool operator==(const Word&, const Word&) = default;
};

struct PlotValue {
    enum class Kind : std::uint8_t { Text = 0, Number = 1, Bool = 2, Word = 3, List = 4 };
    using List = std::vector<PlotValue>;
    using Storage = std::variant<std::string, double, bool, plotdsl::Word, List>;

    Storage data;

    PlotValue() : data(std::string()) {}
    PlotValue(std::string text) : data(std::move(text)) {}
    PlotValue(const char* text) : data(std::string(text)) {}
    PlotValue(double number) : data(number) {}
    PlotValue(int number) : data(static_cast<double>(number)) {}
    PlotValue(bool flag) : data(flag) {}
    PlotValue(plotdsl::Word word) : data(std::move(word)) {}
    PlotValue(List items) : data(std::move(items)) {}

    Kind kind() const { return static_cast<Kind>(data.index()); }

    // The text of a Text value; null for every other kind, Word included.
    const std::string* text() const { return std::get_if<std::string>(&data); }
    // The text of a Text or a Word value.
    const std::string* any_text() const {
        if (auto* t = text()) return t;
        if (auto* w = std::get_if<plotdsl::Word>(&data)) return &w->text;
        return nullptr;
    }
    const double* number() const { return std::get_if<double>(&data); }
    const bool* boolean() const { return std::get_if<bool>(&data); }
    const List* list() const { return std::get_if<List>(&data); }

    // A flag: a Bool as it is, the texts (or words) "true" and "false";
    // anything else is unset.
    std::optional<bool> as_flag() const {
        if (const bool* b = boolean()) return *b;
        if (const std::string* t = any_text()) {
            if (*t == "true") return true;
            if (*t == "false") return false;
        }
        return std::nullopt;
    }

    friend bool operator==(const PlotValue&, const PlotValue&) = default;
};

}  // namespace plotdsl
