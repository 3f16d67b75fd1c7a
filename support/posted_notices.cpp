// The queue between the threads that post notices and the GUI thread that shows them.
#include "support/posted_notices.h"

#include <mutex>

namespace support {

namespace {

std::mutex gLock;
std::vector<PostedNotice> gWaiting;

}  // namespace

void PostNotice(const PostedNotice& notice) {
  std::lock_guard<std::mutex> hold(gLock);
  for (const PostedNotice& waiting : gWaiting) {
    if (waiting.title == notice.title && waiting.text == notice.text) return;
  }
  gWaiting.push_back(notice);
}

std::vector<PostedNotice> TakePostedNotices() {
  std::lock_guard<std::mutex> hold(gLock);
  std::vector<PostedNotice> taken;
  taken.swap(gWaiting);
  return taken;
}

}  // namespace support
