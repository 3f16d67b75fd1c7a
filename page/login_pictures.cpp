// The login's button pictures: built-in captures of the demo vendor site as the program's own
// browser draws them at 1920 x 1080 (page/login_pictures_data.inc, made by
// scripts/capture-login-pictures.sh), replaced by the booth's own files where there are any.
#include "page/login_pictures.h"

#include <optional>

#include "platform/files.h"
#include "platform/screen.h"
#include "support/os_name.h"
#include "support/site_file.h"
#include "support/template_image_locator.h"

namespace page {

namespace {

#include "page/login_pictures_data.inc"

template <std::size_t N>
std::string_view Bytes(const unsigned char (&data)[N]) {
  return {reinterpret_cast<const char*>(data), N};
}

const LoginPictureFileNames kWin7Files{"win7_login_button.bmp", "win7_run_status.bmp", "win7_channel_monitor.bmp"};
const LoginPictureFileNames kOtherFiles{"login_button.bmp", "run_status.bmp", "channel_monitor.bmp"};

LoginPictureSet BuiltInSet(bool win7Set) {
  return win7Set ? LoginPictureSet{Bytes(kWin7LoginButtonBmp), Bytes(kWin7RunStatusBmp), Bytes(kWin7ChannelMonitorBmp)}
                 : LoginPictureSet{Bytes(kLoginButtonBmp), Bytes(kRunStatusBmp), Bytes(kChannelMonitorBmp)};
}

// One set in use, with the bytes of the pictures that came from files.
struct PicturesInUse {
  LoginPictureSet set;
  std::string fileBytes[3];
  int fromFiles = 0;
};

PicturesInUse& InUse(bool win7Set) {
  static PicturesInUse win7{BuiltInSet(true), {}, 0};
  static PicturesInUse other{BuiltInSet(false), {}, 0};
  return win7Set ? win7 : other;
}

std::string_view LoginPictureSet::*const kSlots[3] = {&LoginPictureSet::loginButton, &LoginPictureSet::runStatus,
                                                        &LoginPictureSet::channelMonitor};

const char* FileNameAt(const LoginPictureFileNames& names, int slot) {
  return slot == 0 ? names.loginButton : slot == 1 ? names.runStatus : names.channelMonitor;
}

}  // namespace

const LoginPictureFileNames& LoginPictureFilesFor(bool win7Set) { return win7Set ? kWin7Files : kOtherFiles; }

bool UsesWin7Pictures(std::string_view osName) { return osName == "Windows 7"; }

const LoginPictureSet& Win7LoginPictures() { return InUse(true).set; }
const LoginPictureSet& OtherLoginPictures() { return InUse(false).set; }

const LoginPictureSet& LoginPicturesFor(std::string_view osName) {
  return UsesWin7Pictures(osName) ? Win7LoginPictures() : OtherLoginPictures();
}

namespace {

// Why the picture file at `path` cannot be used ("" when it can, or is not there); its bytes
// go to `bytes`. A picture larger than the screen cannot be a capture of it.
std::string PictureProblem(const std::string& path, std::string& bytes) {
  platform::CappedRead read = platform::ReadRegularFile(path, kLargestPictureFile);
  if (read.outcome != platform::CappedReadOutcome::kRead) {
    const std::string problem = support::CappedReadProblem(read, path, kLargestPictureFile);
    return problem.empty() ? problem : "登录图片 " + problem;
  }
  platform::RgbImage decoded;
  if (!support::DecodeBmp(read.bytes, decoded) || decoded.width == 0 || decoded.height == 0) {
    return "登录图片 " + path + " 不是可用的 BMP 图片（文件损坏或格式不支持），请重新截取。";
  }
  const int screenWidth = platform::ScreenWidth(), screenHeight = platform::ScreenHeight();
  if (decoded.width > screenWidth || decoded.height > screenHeight) {
    return "登录图片 " + path + " 的大小 " + std::to_string(decoded.width) + "x" + std::to_string(decoded.height) +
           " 超出屏幕 " + std::to_string(screenWidth) + "x" + std::to_string(screenHeight) + "，请在本机重新截取。";
  }
  bytes = std::move(read.bytes);
  return {};
}

}  // namespace

std::string LoadLoginPictureFiles() {
  UseBuiltInLoginPictures();
  const std::string folder = platform::JoinPath(platform::RunDirectory(), kPictureFolderName);
  PicturesInUse loaded[2] = {{BuiltInSet(true), {}, 0}, {BuiltInSet(false), {}, 0}};
  // Only the set this system uses must be usable: a bad file of the other set (a Windows 7
  // capture left on a Windows 10 booth, say) leaves that set built in and stops nothing.
  const bool win7InUse = UsesWin7Pictures(support::GetOsName());
  for (int set = 0; set < 2; ++set) {
    const bool inUse = (set == 0) == win7InUse;
    for (int slot = 0; slot < 3; ++slot) {
      const std::string path = platform::JoinPath(folder, FileNameAt(LoginPictureFilesFor(set == 0), slot));
      std::string bytes;
      if (std::string problem = PictureProblem(path, bytes); !problem.empty()) {
        if (inUse) return problem;
        loaded[set] = {BuiltInSet(set == 0), {}, 0};
        break;
      }
      if (bytes.empty()) continue;
      loaded[set].fileBytes[slot] = std::move(bytes);
      ++loaded[set].fromFiles;
    }
  }
  // All or nothing: only now does any file replace a built-in picture.
  for (int set = 0; set < 2; ++set) {
    PicturesInUse& target = InUse(set == 0);
    for (int slot = 0; slot < 3; ++slot) {
      if (loaded[set].fileBytes[slot].empty()) continue;
      target.fileBytes[slot] = std::move(loaded[set].fileBytes[slot]);
      target.set.*kSlots[slot] = target.fileBytes[slot];
    }
    target.fromFiles = loaded[set].fromFiles;
  }
  return {};
}

int LoginPicturesFromFiles(bool win7Set) { return InUse(win7Set).fromFiles; }

void UseBuiltInLoginPictures() {
  for (bool win7Set : {true, false}) {
    PicturesInUse& target = InUse(win7Set);
    target.set = BuiltInSet(win7Set);
    for (std::string& bytes : target.fileBytes) bytes.clear();
    target.fromFiles = 0;
  }
}

}  // namespace page
