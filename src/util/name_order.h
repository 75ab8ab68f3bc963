#pragma once
// Ordering names as a file browser does: without regard to case, the exact name breaking ties.

#include <algorithm>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "util/text_utils.h"

namespace kelvra {

// Sorts `items` by the name `nameOf` gives each, stably. Every name is upper-cased once
// rather than once per comparison: a folder of thousands of files sorts in a few milliseconds.
template <typename T, typename NameOf>
void SortByNameIgnoringCase(std::vector<T>& items, NameOf nameOf) {
  std::vector<std::pair<std::string, std::size_t>> keys;
  keys.reserve(items.size());
  for (std::size_t i = 0; i < items.size(); ++i) {
    keys.emplace_back(UpperText(nameOf(items[i])), i);
  }
  std::sort(keys.begin(), keys.end(), [&](const auto& a, const auto& b) {
    if (a.first != b.first) {
      return a.first < b.first;
    }
    const std::string& nameA = nameOf(items[a.second]);
    const std::string& nameB = nameOf(items[b.second]);
    return nameA != nameB ? nameA < nameB : a.second < b.second;
  });
  std::vector<T> sorted;
  sorted.reserve(items.size());
  for (const auto& key : keys) {
    sorted.push_back(std::move(items[key.second]));
  }
  items = std::move(sorted);
}

}  // namespace kelvra
