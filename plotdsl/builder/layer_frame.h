// Layer data assembly: a layer's aesthetic mappings merged over the plot's
// global ones, then read into one data frame: a typed column per sheet
// range (with its displayed texts beside it as "<name>_display") and a
// constant column per literal.
#pragma once

#include <cstdint>

#include "plotdsl/data/data_column.h"
#include "plotdsl/data/data_source.h"
#include "plotdsl/model/aes.h"

namespace plotdsl {

// The global mappings with the layer's inserted in the layer's order: a key
// the plot maps already keeps its place and takes the layer's mapping.
AesMap merge_layer_aes(const AesMap& global, const AesMap& layer);

// Columns named by the aesthetic (`AesKey::column_name`). The row count is
// the length of the first non-empty range column; other range columns keep
// their own length; a bounded range of words beside ranges of the same rows
// whose header rows were skipped loses those rows too. Literal texts and numbers then fill a column of that
// many rows unless the name is taken (flags and lists add nothing), and a
// frame without rows gets no literal columns. Column-name mappings add
// nothing here. `displays` says beside which range columns their displayed
// texts are kept: every one, only "y" (a waterfall draws them as its value
// labels), or none.
enum class FrameDisplays : std::uint8_t { All, YOnly, None };
DataFrame build_layer_frame(const AesMap& mappings, const DataSource& source, bool header,
                            FrameDisplays displays = FrameDisplays::All);

}  // namespace plotdsl
