#pragma once
// The one order of names every list shows: full Unicode lower case, then bytes; ties keep their order.
#include <algorithm>
#include <numeric>
#include <string>
#include <vector>

#include "platform/text.h"

namespace config {

// Sorts the items stably by the lower-cased text that name_of gives for each.
template <typename Item, typename NameOf>
void sort_by_folded_name(std::vector<Item>& items, NameOf name_of) {
  std::vector<std::string> folded;
  folded.reserve(items.size());
  for (const auto& item : items) folded.push_back(platform::lower_case(name_of(item)));
  std::vector<std::size_t> order(items.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::ranges::stable_sort(order, [&](std::size_t a, std::size_t b) { return folded[a] < folded[b]; });
  std::vector<Item> sorted;
  sorted.reserve(items.size());
  for (std::size_t index : order) sorted.push_back(std::move(items[index]));
  items = std::move(sorted);
}

}  // namespace config
