// Record viewing and clearing.
#include "records/record_viewing.h"

#include "platform/desktop.h"
#include "platform/files.h"
#include "platform/system.h"

namespace records {

void ViewRecordFile(RecordFile file) {
  const std::string path = RecordFilePath(file);
  if (!platform::FileExists(path)) {
    platform::ShowTimedNotice("文件不存在", "文件不存在或暂无相关记录信息！", 5000, 64);
    return;
  }
  // Read-only while the operator looks at it; the monitor clears the mark at its next use.
  platform::SetFileAttributeBits(path, kRecordAttributesViewing);
  platform::ReleaseMonitoringClientWindow();
  platform::SetAlwaysOnTop(false);
  platform::OpenRecordViewer(path);
}

void ClearRecords() { platform::RunPasswordDialog(kClearRecordsCaption, ConfirmClearRecords); }

void ConfirmClearRecords(const std::string& typed) {
  if (typed != kClearRecordsPassword) {
    platform::ShowTimedNotice("密码错误，告辞！", "密码错误，告辞！", 5000, 16);
    return;
  }
  // An open handle would keep its file from being deleted.
  CloseRecordHandleSlot();
  const std::string feeDue = RecordFilePath(RecordFile::kFeeDue);
  const std::string noEntry = RecordFilePath(RecordFile::kNoEntry);
  // Hidden + archive clears a read-only mark left by viewing.
  platform::SetFileAttributeBits(feeDue, kRecordAttributesInUse);
  platform::SetFileAttributeBits(noEntry, kRecordAttributesInUse);
  platform::DeleteFileAt(noEntry);
  platform::DeleteFileAt(feeDue);
  // Nothing dispatches between the deletions and this test, so no monitor tick can have
  // written a file again in between.
  if (platform::FileExists(noEntry) || platform::FileExists(feeDue)) {
    platform::ShowTimedNotice("删除失败！", "文件被占用，删除记录信息失败，请重启软件后重试！", 5000, 16);
    return;
  }
  platform::ShowTimedNotice("记录已删除！", "成功删除记录信息！", 5000, 64);
}

}  // namespace records
