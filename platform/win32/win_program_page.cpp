// The address of a page carried in exitwatch.exe as an HTML resource: res://<exe path>/<name>.
#include "platform/browser_pane.h"
#include "platform/win32/win_module.h"
#include "platform/win32/win_text.h"

namespace platform {

// The res: protocol takes the module's full path as it is; the characters that would end or
// break an address ('%', '#', blanks) are escaped. None of them is a GBK trail byte, so the
// path's bytes can be walked one by one. A folder with a Chinese name is given in its short
// form, which the engine reads alike in every version. Only a real Windows engine can prove the
// address.
std::string ProgramPageAddress(const std::string& name) {
  static const char kHex[] = "0123456789ABCDEF";
  const std::string path = win32::WideToGbk(win32::AsciiFormOfPath(win32::ModulePath()));
  std::string address = "res://";
  for (char c : path) {
    if (c == '%' || c == '#' || c == ' ') {
      address += '%';
      address += kHex[static_cast<unsigned char>(c) >> 4];
      address += kHex[static_cast<unsigned char>(c) & 0xF];
    } else {
      address += c;
    }
  }
  return address + "/" + name;
}

}  // namespace platform
