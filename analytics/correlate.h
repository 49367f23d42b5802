// Building blocks of rank correlation: the ranks of a sample with tied
// values sharing their average rank, from which a Spearman coefficient is
// the Pearson correlation of the ranks.
#pragma once

#include <span>
#include <vector>

namespace analytics {

// Position i holds the 1-based rank of values[i]. Values that are exactly
// equal share the mean of the places they cover; every NaN ranks after all
// numbers, each on a place of its own. An empty sample has no ranks.
std::vector<double> average_ranks(std::span<const double> values);

}  // namespace analytics
