// The document model of a page shown in a browser pane: what the page driver reads and operates.
// Member names are those of the browser's document object model ("innerText", "click", ...).
//
// Engines where every call is a script evaluation (WebKit) answer each call with one round
// trip, so the model is shaped around bulk reads: a finder fetches the texts it compares for all
// candidates of one tag in one ReadElements call, decides in portable code, then acts on the
// chosen element with one more call.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/window_id.h"

namespace platform {

// One element of a page; may be empty. Reading a text of an empty reference gives "", writing
// or calling on it does nothing and reports false. Texts are GBK.
class DomElement {
 public:
  struct Impl;
  DomElement() = default;
  explicit DomElement(std::shared_ptr<Impl> impl) : impl_(std::move(impl)) {}

  bool IsEmpty() const { return impl_ == nullptr; }
  // A text property ("type", "name", "innerText", "outerText", ...); "" when absent.
  std::string Get(std::string_view property) const;
  // Writes a text property ("value", "checked", "target").
  bool Set(std::string_view property, std::string_view value) const;
  // Calls a method without arguments ("click", "focus").
  bool Call(std::string_view method) const;
  // Raises the script event `eventName` ("onmousedown") with the element's own handler property
  // of that name as the event argument, as FireEvent(name, element[name]) does.
  bool FireEvent(std::string_view eventName) const;

  const std::shared_ptr<Impl>& impl() const { return impl_; }

 private:
  std::shared_ptr<Impl> impl_;
};

class DomDocument {
 public:
  struct Impl;
  DomDocument() = default;
  explicit DomDocument(std::shared_ptr<Impl> impl) : impl_(std::move(impl)) {}

  bool IsEmpty() const { return impl_ == nullptr; }

  // For the elements below the body with tag `tag` (body.all.tags(tag)), in document order,
  // the texts of `properties` in the order given: result[i][j] is property j of element i.
  // At most `limit` elements are read; 0 reads them all. Empty for an empty document.
  std::vector<std::vector<std::string>> ReadElements(std::string_view tag,
                                                     std::initializer_list<std::string_view> properties,
                                                     std::size_t limit = 0) const;
  // Element `index` (from 0) of body.all.tags(tag); empty when there is none.
  DomElement ElementAt(std::string_view tag, std::size_t index) const;
  // documentElement.innerText, converted to GBK.
  std::string PageText() const;

  const std::shared_ptr<Impl>& impl() const { return impl_; }

 private:
  std::shared_ptr<Impl> impl_;
};

// True when `window` names a window that exists now.
bool WindowExists(WindowId window);

enum class DocumentLookupStatus {
  kNoBrowser,  // no browser document window below `window`
  kFailed,     // a browser is there but did not hand over its document
  kFound,
};
struct DocumentLookup {
  DocumentLookupStatus status = DocumentLookupStatus::kNoBrowser;
  DomDocument document;  // set when kFound
};
DocumentLookup LookupDocument(WindowId window);

}  // namespace platform
