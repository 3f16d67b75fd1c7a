// The operator's view of the record files: opening one read-only in a viewer, and clearing both
// behind a password.
#pragma once

#include <string>

#include "records/record_files.h"

namespace records {

inline constexpr const char* kClearRecordsCaption = "输入密码清除记录文本";
inline constexpr const char* kClearRecordsPassword = "473658";

// Menu: shows the file in the record viewer, read-only while it is shown, with MainWindow and
// the vendor's monitoring client out of the way. A missing file gets a notice instead.
void ViewRecordFile(RecordFile file);

// Menu: asks for the password in a modal window; one attempt per command.
void ClearRecords();
// What the password window's confirm does with the typed text: with the right password both
// files are deleted (read-only or not), and the notice says whether both are gone.
void ConfirmClearRecords(const std::string& typed);

}  // namespace records
