// The six button pictures the automatic login looks for on the screen: the login button, the
// menu head 运行状态 and its entry 通道监控, in one set for Windows 7 and one for every other
// system. Each is a whole BMP file image held in memory: built into the program, or taken at
// the booth into the folder "pictures" beside it, where a file replaces the built-in picture of
// its name.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace page {

struct LoginPictureSet {
  std::string_view loginButton;     // the login form's button 登 录
  std::string_view runStatus;       // the main page's menu head 运行状态
  std::string_view channelMonitor;  // its entry 通道监控
};

// The folder beside the executable that holds the booth's own pictures.
inline constexpr const char* kPictureFolderName = "pictures";
// A button's picture takes a few kilobytes; this holds even a whole 1920 x 1080 screen at 16 bits.
inline constexpr std::uint64_t kLargestPictureFile = 4 * 1024 * 1024;

// The file names of a set's three pictures, in the order of LoginPictureSet.
struct LoginPictureFileNames {
  const char* loginButton;
  const char* runStatus;
  const char* channelMonitor;
};
const LoginPictureFileNames& LoginPictureFilesFor(bool win7Set);

// "Windows 7" (exactly) gets the first set, every other name the second.
bool UsesWin7Pictures(std::string_view osName);
const LoginPictureSet& LoginPicturesFor(std::string_view osName);
const LoginPictureSet& Win7LoginPictures();
const LoginPictureSet& OtherLoginPictures();

// Reads the folder "pictures" in the run directory: each of the six files present replaces the
// built-in picture of its name. Each must be a regular file of at most kLargestPictureFile bytes
// holding a BMP no wider or taller than the screen. Empty when every file present of the set
// this system uses could be used (or there is none); otherwise nothing is replaced and the
// answer names the file and why it cannot be used (GBK). A file of the other set that cannot
// be used leaves that whole set built in.
std::string LoadLoginPictureFiles();

// How many of a set's pictures come from files (0 to 3), for the booth check.
int LoginPicturesFromFiles(bool win7Set);

// Back to the built-in pictures (tests, and a folder read again).
void UseBuiltInLoginPictures();

}  // namespace page
