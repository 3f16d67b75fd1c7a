// The document model of a page shown in a browser pane: what the page driver reads and operates.
// Member names are those of the browser's document object model ("innerText", "click", ...).
//
// Engines where every call is a script evaluation (WebKit) answer each call with one round
// trip, so the model is shaped around whole searches: a finder hands its rule over as an
// ElementQuery and gets the chosen element back from one call (WebKit runs the search in the
// page), then acts on it with one more. Engines whose calls answer at once (the sim, the Windows
// browser's COM interfaces) walk the candidates in C++ (platform/common/element_search.h).
#pragma once

#include <cstddef>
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

// A finder's rule. The candidates are the elements below the body with the tags in `tags`,
// walked tag after tag in document order; with a `typeFilter`, only elements whose "type" text
// occurs in it (a substring test: "text|password|file|email") take part. Every candidate is
// counted; one whose `compared` texts include one equal to `identifier` (whole, case-sensitive)
// is an attribute match. The first attribute match after `skip` of them have been passed over is
// chosen; failing that, the candidate counted at `position` (from 1; 0 names none) when it is not
// an attribute match itself.
struct ElementQuery {
  std::vector<std::string_view> tags;
  std::string_view typeFilter;
  std::vector<std::string_view> compared;
  std::string_view identifier;  // GBK
  int position = 0;
  int skip = 0;
};

class DomDocument {
 public:
  struct Impl;
  DomDocument() = default;
  explicit DomDocument(std::shared_ptr<Impl> impl) : impl_(std::move(impl)) {}

  bool IsEmpty() const { return impl_ == nullptr; }

  // The element `query` chooses; empty when none is chosen or the document is empty. Reading
  // one of the query's `compared` texts of the result before the program dispatches events or
  // acts on the page costs nothing more.
  DomElement Find(const ElementQuery& query) const;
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
