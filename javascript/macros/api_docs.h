// The static help of the macro editor: the twelve methods of `vantor`, the
// JavaScript built-ins it offers, the SQL words for `runSql`, and the
// catalogue of sheets and their columns that the application keeps.
#pragma once

#include <mutex>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <vector>

namespace javascript::macros {

struct ApiParamDoc {
    std::string_view name;
    std::string_view type;
    std::string_view doc;
    bool sheet_name = false;  // completion offers sheet names
    bool sql = false;         // completion offers SQL words and columns
};

struct ApiMethodDoc {
    std::string_view name;
    std::string_view signature;  // without "vantor."
    std::string_view doc;
    std::vector<ApiParamDoc> params;
    std::string_view returns;
};

const std::vector<ApiMethodDoc>& api_docs();
const ApiMethodDoc* api_method(std::string_view name);

struct NamedDoc {
    std::string_view name;
    std::string_view description;
};
struct SignatureDoc {
    std::string_view name;
    std::string_view signature;
    std::string_view description;
};
const std::vector<NamedDoc>& js_builtins();
const std::vector<SignatureDoc>& js_builtin_signatures();
const std::vector<std::string_view>& sql_keywords();

struct CatalogueTable {
    std::string name;
    std::vector<std::string> columns;
    friend bool operator==(const CatalogueTable&, const CatalogueTable&) = default;
};

// The sheets that completion offers in sheet arguments and the columns it
// offers in SQL; the application replaces the whole value under `lock`.
struct CompletionCatalogue {
    std::vector<std::string> sheet_names;
    std::vector<CatalogueTable> tables;
};

class SharedCatalogue {
public:
    void replace(CompletionCatalogue value) {
        std::unique_lock lock(mutex_);
        value_ = std::move(value);
    }
    template <class F>
    auto read(F&& f) const {
        std::shared_lock lock(mutex_);
        return f(value_);
    }

private:
    mutable std::shared_mutex mutex_;
    CompletionCatalogue value_;
};

}  // namespace javascript::macros
