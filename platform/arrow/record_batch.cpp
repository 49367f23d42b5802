/*
 * Checks that columns fit a schema before a RecordBatch is made, and hands schemas and batches out
 * through the Arrow C structs without copying values. Each exported struct owns a heap holder
 * through private_data, which keeps its pointer arrays, child structs and strings or buffer
 * references alive. Calling release on the top struct releases the children, then deletes the
 * holder.
 */
#include "platform/arrow/record_batch.h"

#include <fmt/format.h>

#include <memory>
#include <string>

namespace platform::arrow {

// The checks run before the columns move into the batch, so a batch made here has columns of one
// length, matching types, and no nulls where the field forbids them. The schema must not be null;
// without columns the row count is 0.
Result<RecordBatch> RecordBatch::make(SchemaRef schema, std::vector<Array> columns) {
    if (columns.size() != schema->size())
        return Err(fmt::format("record batch: {} columns for a schema of {} fields", columns.size(), schema->size()));
    int64_t rows = columns.empty() ? 0 : columns[0].length();
    for (size_t i = 0; i < columns.size(); ++i) {
        const Field& f = schema->field(i);
        const Array& a = columns[i];
        if (a.type() != f.type)
            return Err(fmt::format("record batch: column {} (\"{}\") is {} but its field is {}", i, f.name,
                                   type_name(a.type()), type_name(f.type)));
        if (a.length() != rows)
            return Err(fmt::format("record batch: column {} (\"{}\") has {} rows, column 0 has {}", i, f.name,
                                   a.length(), rows));
        if (!f.nullable && a.null_count() > 0)
            return Err(fmt::format("record batch: column {} (\"{}\") is not nullable but holds {} nulls", i, f.name,
                                   a.null_count()));
    }
    return RecordBatch(std::move(schema), std::move(columns), rows);
}

size_t RecordBatch::buffer_bytes() const {
    size_t n = 0;
    for (const Array& a : columns_) n += a.buffer_bytes();
    return n;
}

namespace {

// ---- schema export ----------------------------------------------------------

struct SchemaHolder {
    std::string format;
    std::string name;
    std::vector<ArrowSchema> child_storage;
    std::vector<ArrowSchema*> child_ptrs;
};

void release_schema(ArrowSchema* s) {
    if (!s || !s->release) return;
    // Children go first because their structs lie in this holder's child_storage, which the delete
    // below frees. A child whose release is null was already released or moved out by the
    // consumer, so it is skipped.
    for (int64_t i = 0; i < s->n_children; ++i)
        if (s->children[i]->release) s->children[i]->release(s->children[i]);
    delete static_cast<SchemaHolder*>(s->private_data);
    s->release = nullptr;
}

// The struct borrows its strings and child list from the holder, so the holder must be complete by
// now and stay unchanged until release.
void fill_schema(ArrowSchema* out, SchemaHolder* holder, int64_t flags) {
    out->format = holder->format.c_str();
    out->name = holder->name.c_str();
    out->metadata = nullptr;
    out->flags = flags;
    out->n_children = int64_t(holder->child_ptrs.size());
    out->children = holder->child_ptrs.empty() ? nullptr : holder->child_ptrs.data();
    out->dictionary = nullptr;
    out->release = release_schema;
    out->private_data = holder;
}

// ---- array export -----------------------------------------------------------

struct ArrayHolder {
    // Shared references, so the consumer may go on reading the buffers after the batch itself is
    // gone.
    std::vector<BufferRef> keep;
    std::vector<const void*> buffers;
    std::vector<ArrowArray> child_storage;
    std::vector<ArrowArray*> child_ptrs;
};

void release_array(ArrowArray* a) {
    if (!a || !a->release) return;
    for (int64_t i = 0; i < a->n_children; ++i)
        if (a->children[i]->release) a->children[i]->release(a->children[i]);
    delete static_cast<ArrayHolder*>(a->private_data);
    a->release = nullptr;
}

const void* data_of(const BufferRef& b) { return b ? b->data() : nullptr; }

void export_column(const Array& col, int64_t offset, int64_t length, ArrowArray* out) {
    auto* h = new ArrayHolder;
    h->keep = {col.validity(), col.values(), col.offsets()};
    // The interface fixes the order as validity, offsets, values; a null validity pointer means no
    // nulls.
    h->buffers.push_back(data_of(col.validity()));
    if (is_variable_width(col.type())) h->buffers.push_back(data_of(col.offsets()));
    h->buffers.push_back(data_of(col.values()));
    out->length = length;
    out->null_count = col.null_count_in(offset, length);
    // The buffers are passed whole and the reader skips ahead by the offset: offset 100, length 50
    // exposes rows 100 to 149.
    out->offset = offset;
    out->n_buffers = int64_t(h->buffers.size());
    out->n_children = 0;
    out->buffers = h->buffers.data();
    out->children = nullptr;
    out->dictionary = nullptr;
    out->release = release_array;
    out->private_data = h;
}

}  // namespace

void export_schema(const Schema& schema, ArrowSchema* out) {
    auto* top = new SchemaHolder{"+s", "", {}, {}};
    // Sized once up front, because child_ptrs points into this vector and a later reallocation
    // would leave those pointers dangling.
    top->child_storage.resize(schema.size());
    for (size_t i = 0; i < schema.size(); ++i) {
        const Field& f = schema.field(i);
        auto* child = new SchemaHolder{type_format(f.type), f.name, {}, {}};
        fill_schema(&top->child_storage[i], child, f.nullable ? ARROW_FLAG_NULLABLE : 0);
        top->child_ptrs.push_back(&top->child_storage[i]);
    }
    fill_schema(out, top, 0);
}

void export_batch(const RecordBatch& batch, int64_t offset, int64_t length, ArrowArray* out) {
    auto* h = new ArrayHolder;
    h->buffers.push_back(nullptr);  // the struct itself has no nulls
    h->child_storage.resize(batch.num_columns());
    for (size_t i = 0; i < batch.num_columns(); ++i) {
        export_column(batch.column(i), offset, length, &h->child_storage[i]);
        h->child_ptrs.push_back(&h->child_storage[i]);
    }
    out->length = length;
    out->null_count = 0;
    // The children already carry the offset; set here too, it would be applied twice.
    out->offset = 0;
    out->n_buffers = 1;
    out->n_children = int64_t(h->child_ptrs.size());
    out->buffers = h->buffers.data();
    out->children = h->child_ptrs.empty() ? nullptr : h->child_ptrs.data();
    out->dictionary = nullptr;
    out->release = release_array;
    out->private_data = h;
}

}  // namespace platform::arrow
