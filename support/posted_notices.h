// Notices that threads other than the GUI thread have for the operator (the evader list's
// delivery thread): posted from any thread, shown by the GUI thread at its next timer tick, so
// that no notice is ever shown from a worker thread and the tick's own notices come first.
#pragma once

#include <string>
#include <vector>

namespace support {

struct PostedNotice {
  std::string title;  // GBK
  std::string text;   // GBK
  int timeoutMs = 0;
  int style = 0;
};

// Any thread. A notice with the same title and text that still waits is not added again.
void PostNotice(const PostedNotice& notice);
// Any thread: takes every waiting notice, oldest first, leaving none. The GUI thread's timer
// tick takes them and shows them; a tick nested in one of them finds none, so each shows once.
std::vector<PostedNotice> TakePostedNotices();

}  // namespace support
