// The search of an ElementQuery over texts read in bulk, for engines whose document calls answer
// at once (the sim; the Windows browser's COM interfaces). WebKit runs the same rule in the page.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dom.h"

namespace platform {

// The texts of `properties` for the first `limit` elements (all of them when 0) of `tag`, in
// document order: rows[i][j] is property j of element i.
using ElementTextReader = std::function<std::vector<std::vector<std::string>>(
    std::string_view tag, const std::vector<std::string_view>& properties, std::size_t limit)>;

struct ElementPosition {
  std::string_view tag;  // one of the query's tags
  std::size_t index = 0;  // among the elements of that tag
};

// The element `query` chooses, or none. A numeric identifier n is decided within the first n
// candidates unless the n-th is an attribute match passed over by skip, so where no type filter
// thins the candidates only those are read first, and the rest only then.
std::optional<ElementPosition> SearchElements(const ElementQuery& query, const ElementTextReader& read);

}  // namespace platform
