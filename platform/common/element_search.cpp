#include "platform/common/element_search.h"

namespace platform {
namespace {

// The count of candidates and the matches still to pass over, carried from one tag to the next.
struct Walk {
  const ElementQuery& query;
  int skip = 0;
  long count = 0;

  // One counted candidate; true when it is the one.
  bool Accept(bool attributeMatch) {
    ++count;
    if (attributeMatch) {
      if (skip > 0) {
        --skip;
        return false;
      }
      return true;
    }
    return count == query.position;
  }
};

bool IsAttributeMatch(const std::vector<std::string>& row, std::size_t first, std::string_view identifier) {
  for (std::size_t j = first; j < row.size(); ++j) {
    if (row[j] == identifier) return true;
  }
  return false;
}

}  // namespace

std::optional<ElementPosition> SearchElements(const ElementQuery& query, const ElementTextReader& read) {
  Walk walk{query, query.skip};
  const bool filtered = !query.typeFilter.empty();
  std::vector<std::string_view> properties;
  if (filtered) properties.push_back("type");
  properties.insert(properties.end(), query.compared.begin(), query.compared.end());
  const std::size_t first = filtered ? 1 : 0;

  for (std::string_view tag : query.tags) {
    // Without a filter every element is a candidate, so a position bounds what must be read.
    const long counted = walk.count;
    std::size_t limit = !filtered && query.position > counted ? static_cast<std::size_t>(query.position - counted) : 0;
    auto rows = read(tag, properties, limit);
    std::size_t next = 0;
    while (true) {
      for (; next < rows.size(); ++next) {
        const auto& row = rows[next];
        if (row.size() != properties.size()) continue;
        if (filtered && query.typeFilter.find(row[0]) == std::string_view::npos) continue;
        if (walk.Accept(IsAttributeMatch(row, first, query.identifier))) return ElementPosition{tag, next};
      }
      if (limit == 0 || rows.size() < limit) break;
      limit = 0;
      rows = read(tag, properties, 0);
    }
  }
  return std::nullopt;
}

}  // namespace platform
