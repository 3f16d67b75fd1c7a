// The executable's entry: everything else is the program entry of app/.
#include <string_view>

#include "app/program.h"
#include "app/self_check.h"
#include "app/take_login_pictures.h"
#include "evaders/booth_feed.h"
#include "evaders/evader_list_check.h"
#include "evaders/upload_records.h"
#include "platform/files.h"
#include "platform/process.h"
#include "support/site_file.h"

// The program ends through EndProgram however its loop ended, so its output is flushed and no
// static destructor runs after the system's services (COM on Windows) are gone. The program
// itself reads no command line; "--self-check" runs the booth check instead of the program, and
// "--take-login-pictures" takes the login's pictures at the booth. On
// Windows the C runtime's start-up (mingw's WinMain) hands the GUI program its arguments too.
int main(int argc, char** argv) {
  // The booth check reports on the chain's evader list when site.ini names one.
  app::SetEvaderListCheck([] {
    std::vector<app::SelfCheckLine> lines;
    for (evaders::CheckLine& line : evaders::CheckEvaderList(support::CurrentSite().evaderList, platform::RunDirectory())) {
      lines.push_back({line.passed, std::move(line.check), std::move(line.seen)});
    }
    return lines;
  });
  if (argc == 2 && std::string_view(argv[1]) == "--self-check") platform::EndProgram(app::RunSelfCheck());
  // "--upload-records" sends the record files to the chain's evader list (after it is turned on).
  if (argc == 2 && std::string_view(argv[1]) == "--upload-records") platform::EndProgram(evaders::RunUploadRecords());
  if (argc == 2 && std::string_view(argv[1]) == "--take-login-pictures") {
    platform::EndProgram(app::RunTakeLoginPictures());
  }
  // The chain's evader list receives every line the record files take (nothing while site.ini
  // names no list).
  records::SetLineWrittenListener(evaders::FeedOutbox);
  // A fee-due car is looked up in the list (not while site.ini names none).
  records::SetEarlierFeeDueLookup(evaders::AskEarlierFeeDue);
  platform::EndProgram(app::RunProgram());
}
