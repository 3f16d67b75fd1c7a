// The document model of the panes, until the browser control is hosted in them: no pane holds a
// document, so every lookup finds no browser and every reference is an empty one (texts read "",
// writes and calls report false). Only WindowExists asks the system.
#include <windows.h>

#include "platform/dom.h"
#include "platform/win32/gui_backend.h"

namespace platform {

std::string DomElement::Get(std::string_view) const { return {}; }
bool DomElement::Set(std::string_view, std::string_view) const { return false; }
bool DomElement::Call(std::string_view) const { return false; }
bool DomElement::FireEvent(std::string_view) const { return false; }

DomElement DomDocument::Find(const ElementQuery&) const { return {}; }
DomElement DomDocument::ElementAt(std::string_view, std::size_t) const { return {}; }
std::string DomDocument::PageText() const { return {}; }

bool WindowExists(WindowId window) { return window != kNoWindow && IsWindow(win32::WindowOfId(window)) != FALSE; }

DocumentLookup LookupDocument(WindowId) { return {}; }

}  // namespace platform
