// site.ini: every key, the encodings Notepad saves, the build's values where the file is silent,
// and each refusal with the text the technician reads.
#include "support/site_file.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/files.h"
#include "platform/sim/sim_files.h"
#include "platform/sim/sim_reset.h"
#include "support/build_configuration.h"

namespace support {
namespace {

// Copies the bytes of a u8 literal up to its terminating NUL. The UTF-8 bytes are kept even though
// the test's ordinary literals are GBK.
std::string Utf8(const char8_t* text) { return reinterpret_cast<const char*>(text); }

// A site file as a technician fills it in, with a Chinese user and marker.
std::string FilledIn() {
  // Includes CRLF line ends, a leading ';' comment line, and spaces around '=' on the first key.
  // The password is quoted and holds both '=' and a blank, so it also checks that the quotes are
  // stripped and the first '=' splits the line. Every field of Site is set except carPark and
  // evaderList.
  return Utf8(u8"; 停车场的设置\r\n"
              u8"[site]\r\n"
              u8"intranet_parking = 192.168.1.10:8080\r\n"
              u8"extranet_parking=park.example.net\r\n"
              u8"camera=192.168.1.20\r\n"
              u8"intranet_gate=192.168.1.30\r\n"
              u8"extranet_gate=gate.example.net\r\n"
              u8"official_site=https://www.example.net/about\r\n"
              u8"probe_site=https://www.example.com:8443/\r\n"
              u8"probe_marker=立即体验\r\n"
              u8"user=管理员\r\n"
              u8"password=\"p=ss word\"\r\n"
              u8"camera_user=值班员\r\n"
              u8"camera_password=cam 7\r\n"
              u8"south_exit_name=西门出口\r\n"
              u8"east_exit_name=北区出口\r\n"
              u8"login_page_text=停车场管理平台\r\n"
              u8"welcome_text=您好\r\n"
              u8"relogin=off\r\n");
}

void ExpectFilledInValues(const SiteReading& reading) {
  // An ASSERT inside a void helper returns from the helper only. A refused reading then stops
  // before its values are compared against those of the filled-in file.
  ASSERT_EQ(reading.refusal, "");
  const Site& site = reading.site;
  EXPECT_EQ(site.intranetParking, "192.168.1.10:8080");
  EXPECT_EQ(site.extranetParking, "park.example.net");
  EXPECT_EQ(site.camera, "192.168.1.20");
  EXPECT_EQ(site.intranetGate, "192.168.1.30");
  EXPECT_EQ(site.extranetGate, "gate.example.net");
  EXPECT_EQ(site.officialSite, "https://www.example.net/about");
  EXPECT_EQ(site.probeSite, "https://www.example.com:8443");  // the same site without the slash
  EXPECT_EQ(site.probeMarkerUtf8, Utf8(u8"立即体验"));          // searched for as UTF-8 bytes
  EXPECT_EQ(site.user, "管理员");                               // GBK: typed into the page
  EXPECT_EQ(site.password, "p=ss word");
  EXPECT_EQ(site.cameraUser, "值班员");  // GBK, as every text of the pages
  EXPECT_EQ(site.cameraPassword, "cam 7");
  EXPECT_EQ(site.southExitName, "西门出口");
  EXPECT_EQ(site.eastExitName, "北区出口");
  EXPECT_EQ(site.loginPageText, "停车场管理平台");
  EXPECT_EQ(site.welcomeText, "您好");
  // The GBK variant below writes relogin=否 instead of off, so this line also checks that spelling
  // reads as false.
  EXPECT_FALSE(site.relogin);
}

// UTF-16 as Notepad's "Unicode" saves it: a byte-order mark, then little-endian units.
std::string Utf16Le(const std::string& utf8) {
  // A minimal UTF-8 to UTF-16 converter. It handles sequences of one to three bytes, which covers
  // every character of FilledIn, and writes each unit low byte first after the FF FE mark.
  std::string out = "\xFF\xFE";
  for (std::size_t i = 0; i < utf8.size();) {
    const auto lead = static_cast<unsigned char>(utf8[i]);
    unsigned code = lead;
    int length = 1;
    if (lead >= 0xE0) {
      code = lead & 0x0F;
      length = 3;
    } else if (lead >= 0xC0) {
      code = lead & 0x1F;
      length = 2;
    }
    // Appends six bits per continuation byte. For example, E4 B8 80 gives 0x4 << 12 | 0x38 << 6 |
    // 0x00 = 0x4E00.
    for (int k = 1; k < length; ++k) code = code << 6 | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
    // 0x4E00 is written as 0x00 then 0x4E: little-endian.
    out += static_cast<char>(code & 0xFF);
    out += static_cast<char>(code >> 8);
    i += length;
  }
  return out;
}

// Each encoding must give exactly the same values, so one file's text is checked in four byte
// forms. Where encodings are detected rather than assumed, a mistake shows as a refusal or as a
// garbled value.
TEST(SiteFile, EveryKeyIsReadInEveryEncodingNotepadSaves) {
  const std::string utf8 = FilledIn();
  // The test's own literals are GBK, so the GBK file is the same text in the execution charset.
  const std::string gbk = "[site]\r\nintranet_parking = 192.168.1.10:8080\r\nextranet_parking=park.example.net\r\n"
                          "camera=192.168.1.20\r\nintranet_gate=192.168.1.30\r\nextranet_gate=gate.example.net\r\n"
                          "official_site=https://www.example.net/about\r\nprobe_site=https://www.example.com:8443/\r\n"
                          "probe_marker=立即体验\r\nuser=管理员\r\npassword=\"p=ss word\"\r\ncamera_user=值班员\r\n"
                          "camera_password=cam 7\r\nsouth_exit_name=西门出口\r\neast_exit_name=北区出口\r\n"
                          "login_page_text=停车场管理平台\r\nwelcome_text=您好\r\nrelogin=否\r\n";
  // Labels each byte form, so SCOPED_TRACE can name the encoding in any failure inside the loop.
  const struct {
    const char* encoding;
    std::string bytes;
  } files[] = {
      {"UTF-8 without a byte-order mark", utf8},
      {"UTF-8 with a byte-order mark", "\xEF\xBB\xBF" + utf8},
      {"UTF-16 little-endian with a byte-order mark", Utf16Le(utf8)},
      {"GBK (code page 936)", gbk},
  };
  for (const auto& file : files) {
    SCOPED_TRACE(file.encoding);
    // The GBK text has no leading comment line, so its line numbers differ from the UTF-8 one. No
    // refusal is expected either way.
    ExpectFilledInValues(ParseSiteText(file.bytes, BuiltInSite(), "site.ini"));
  }
}

// The lines exercise what must be ignored or treated as silence. A '#' comment and a ';' comment
// are ignored. [SITE] and Camera show that section and key names are matched regardless of case.
// An empty intranet_parking= leaves the build's value in place. Bare LF line ends are accepted.
TEST(SiteFile, WhereTheFileIsSilentTheBuildsValuesStand) {
  // Keys left out, keys of the template left empty, LF line ends, comments of both kinds,
  // upper-case key names.
  const SiteReading reading = ParseSiteText(
      "# only the camera\n[SITE]\nCamera=10.0.0.5:81\nintranet_parking=\n; extranet_parking=1.2.3.4\n",
      BuiltInSite(), "site.ini");
  ASSERT_EQ(reading.refusal, "");
  // Only camera is taken from the file; expected otherwise holds the build's values.
  Site expected = BuiltInSite();
  expected.camera = "10.0.0.5:81";
  EXPECT_EQ(reading.site.camera, expected.camera);
  EXPECT_EQ(reading.site.intranetParking, std::string(config::kIntranetParking));
  // The commented-out extranet_parking line must not override the build's value.
  EXPECT_EQ(reading.site.extranetParking, std::string(config::kExtranetParking));
  // The whole marker the build gives (the tests' build gives the demo site's), not a pointer's
  // worth of its bytes.
  EXPECT_EQ(reading.site.probeMarkerUtf8, Utf8(u8"立即体验"));
  // These literals are the tests' build values from BuiltInSite, so this test depends on that
  // build configuration.
  EXPECT_EQ(reading.site.user, "admin");
  EXPECT_EQ(reading.site.password, "305127");
  EXPECT_EQ(reading.site.cameraUser, "admin");
  EXPECT_EQ(reading.site.cameraPassword, "k9063842");
  EXPECT_EQ(reading.site.southExitName, "南门出口");
  EXPECT_EQ(reading.site.eastExitName, "东区出口");
  EXPECT_EQ(reading.site.loginPageText, "北京蓝卡科技股份有限公司");
  EXPECT_EQ(reading.site.welcomeText, "欢迎您");
  EXPECT_TRUE(reading.site.relogin);
}

TEST(SiteFile, AFileThatCannotBeTrustedIsRefusedWithItsLineKeyAndReason) {
  const struct {
    const char* text;
    const char* refusal;
  } cases[] = {
      {"[site]\r\ncamra=10.0.0.5\r\n", "site.ini 第 2 行（camra）：未知的键，是否拼错了。"},
      {"[site]\r\ncamera=10.0.0.5\r\n\r\nCAMERA=10.0.0.6\r\n", "site.ini 第 4 行（camera）：这个键写了两次。"},
      {"[site]\ncamera=10.0.0 .5\n", "site.ini 第 2 行（camera）：主机名中有空格：10.0.0 .5。"},
      {"[site]\ncamera=10.0.0.5:0\n", "site.ini 第 2 行（camera）：端口 0 不在 1 到 65535 之间：10.0.0.5:0。"},
      {"[site]\nintranet_parking=10.0.0.5:65536\n",
       "site.ini 第 2 行（intranet_parking）：端口 65536 不在 1 到 65535 之间：10.0.0.5:65536。"},
      {"[site]\ncamera=10.0.0.5:80a\n", "site.ini 第 2 行（camera）：端口 80a 不是数字：10.0.0.5:80a。"},
      {"[site]\ncamera=10.0.0.5:\n", "site.ini 第 2 行（camera）：冒号后缺少端口：10.0.0.5:。"},
      {"[site]\nintranet_gate=10.0.0.5:80\n", "site.ini 第 2 行（intranet_gate）：主机名中有不允许的字符“:”：10.0.0.5:80。"},
      {"[site]\ncamera=http://10.0.0.5\n", "site.ini 第 2 行（camera）：只写主机[:端口]，不带 http://：http://10.0.0.5。"},
      {"[site]\nprobe_site=http://www.example.com\n",
       "site.ini 第 2 行（probe_site）：应为 https://主机[:端口]：http://www.example.com。"},
      {"[site]\nprobe_site=https://www.example.com/index.html\n",
       "site.ini 第 2 行（probe_site）：应为 https://主机[:端口]，不带路径：https://www.example.com/index.html。"},
      {"[site]\nofficial_site=www.example.com\n",
       "site.ini 第 2 行（official_site）：应以 http:// 或 https:// 开头：www.example.com。"},
      {"[site]\nrelogin=maybe\n", "site.ini 第 2 行（relogin）：应为 on 或 off：maybe。"},
      {"camera=10.0.0.5\n", "site.ini 第 1 行（camera）：键应写在 [site] 之下。"},
      {"[site]\ncamera 10.0.0.5\n", "site.ini 第 2 行：应为“键=值”，这里是 camera 10.0.0.5。"},
      {"[sites]\n", "site.ini 第 1 行：只能有 [site] 一节，这里是 [sites]。"},
      {"[site]\nuser=a\tb\n", "site.ini 第 2 行（user）：值中有控制字符：a\tb。"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ParseSiteText(c.text, BuiltInSite(), "site.ini").refusal, c.refusal);
  }
  // 256 bytes is one more than the longest value accepted.
  const std::string longMarker = "[site]\nprobe_marker=" + std::string(256, 'x') + "\n";
  EXPECT_EQ(ParseSiteText(longMarker, BuiltInSite(), "site.ini").refusal,
            "site.ini 第 2 行（probe_marker）：值太长（256 字节，最多 255）。");
}

// Test cases cover the ways a password key can be written wrongly, so that no refusal ever quotes
// the value.
TEST(SiteFile, APasswordWrittenWronglyIsNeverQuoted) {
  // Each password key written wrongly in several ways: the refusal names the line and the key
  // and never holds the value. Other lines without "=" are quoted only when they begin with a
  // key whose value may be shown.
  const struct {
    const char* text;
    const char* refusal;
  } cases[] = {
      {"[site]\npassword 305127\n", "site.ini 第 2 行（password）：应为“键=值” (值未显示)。"},
      {"[site]\nPassword：305127\n", "site.ini 第 2 行（password）：应为“键=值” (值未显示)。"},
      {"[site]\npassword=305\t127\n", "site.ini 第 2 行（password）：值中有控制字符 (值未显示)。"},
      {"[site]\ncamera_password k9063842\n", "site.ini 第 2 行（camera_password）：应为“键=值” (值未显示)。"},
      {"[site]\ncamera_password＝k9063842\n", "site.ini 第 2 行（camera_password）：应为“键=值” (值未显示)。"},
      {"[site]\ncamera_password=k906\x01" "3842\n", "site.ini 第 2 行（camera_password）：值中有控制字符 (值未显示)。"},
      // A password on a line of its own, or after a misspelt key, is not recognisable as one.
      {"[site]\npassword=\n305127\n", "site.ini 第 3 行：应为“键=值” (值未显示)。"},
      {"[site]\npasswrd 305127\n", "site.ini 第 2 行：应为“键=值” (值未显示)。"},
      {"[site]\npasswrd=305127\n", "site.ini 第 2 行（passwrd）：未知的键，是否拼错了。"},
      {"password=305127\n", "site.ini 第 1 行（password）：键应写在 [site] 之下。"},
      {"[site]\npassword 305127=\n", "site.ini 第 2 行（password）：应为“键=值” (值未显示)。"},
      {"camera_password:k9063842 = x\n", "site.ini 第 1 行（camera_password）：应为“键=值” (值未显示)。"},
      {"[site]\npassword=1\npassword=305127\n", "site.ini 第 3 行（password）：这个键写了两次。"},
      // Texts whose value may be shown are quoted as before.
      {"[site]\ncamera_user=a\tb\n", "site.ini 第 2 行（camera_user）：值中有控制字符：a\tb。"},
      {"[site]\nwelcome_text 您好\n", "site.ini 第 2 行：应为“键=值”，这里是 welcome_text 您好。"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const std::string refusal = ParseSiteText(c.text, BuiltInSite(), "site.ini").refusal;
    EXPECT_EQ(refusal, c.refusal);
    // Fragments of each password are searched for as well as the whole value, so a refusal that
    // leaks part of a secret also fails. A fragment is skipped only when the expected text itself
    // holds it.
    for (const char* secret : {"305127", "k9063842", "305", "k906"}) {
      if (std::string(c.refusal).find(secret) == std::string::npos) {
        EXPECT_EQ(refusal.find(secret), std::string::npos) << secret;
      }
    }
  }
  // The byte count is still reported, but the value itself is replaced by the placeholder.
  const std::string longPassword = "[site]\ncamera_password=" + std::string(300, 'k') + "\n";
  EXPECT_EQ(ParseSiteText(longPassword, BuiltInSite(), "site.ini").refusal,
            "site.ini 第 2 行（camera_password）：值太长（300 字节，最多 255） (值未显示)。");
  EXPECT_FALSE(IsValueShown("password"));
  // IsValueShown ignores case: CAMERA_PASSWORD is hidden like camera_password.
  EXPECT_FALSE(IsValueShown("CAMERA_PASSWORD"));
  EXPECT_TRUE(IsValueShown("camera_user"));
}

TEST(SiteFile, TheEvaderListsKeysAreReadAndTheConnectionStringIsNeverShown) {
  // The braces around the Pwd value let it hold ';'. The whole connection string must come back as
  // written.
  const std::string good = Utf8(u8"[site]\ncar_park=甲停车场\n") +
                           "evader_list=Driver={PostgreSQL Unicode};Server=10.0.0.5;Port=5432;Database=parking;"
                           "Uid=booth;Pwd={se;cret}\n";
  const SiteReading reading = ParseSiteText(good, BuiltInSite(), "site.ini");
  ASSERT_EQ(reading.refusal, "");
  // This comparison with a plain literal works because the test's literals are GBK, the same
  // encoding the core texts are converted to.
  EXPECT_EQ(reading.site.carPark, "甲停车场");  // GBK, as the core's text
  EXPECT_EQ(reading.site.evaderList,
            "Driver={PostgreSQL Unicode};Server=10.0.0.5;Port=5432;Database=parking;Uid=booth;Pwd={se;cret}");
  // A file without evader_list leaves the list off, given that the tests' build has no connection
  // string.
  EXPECT_EQ(ParseSiteText("[site]\n", BuiltInSite(), "site.ini").site.evaderList, "");  // off by default

  // The first four cases reject malformed connection strings without quoting them. The fifth is a
  // check over the whole file after parsing, so it names no line. The last shows that a password
  // is hidden in this file as well.
  const struct {
    const char* text;
    const char* refusal;
  } cases[] = {
      {"[site]\ncar_park=A\nevader_list=Server=10.0.0.5;Pwd=hunter2\n",
       "site.ini 第 3 行（evader_list）：连接串中应有 Driver= 或 DSN= (值未显示)。"},
      {"[site]\ncar_park=A\nevader_list=Driver={PostgreSQL Unicode;Pwd=hunter2\n",
       "site.ini 第 3 行（evader_list）：连接串中的“{”没有对应的“}” (值未显示)。"},
      {"[site]\ncar_park=A\nevader_list=hunter2\n", "site.ini 第 3 行（evader_list）：连接串应为“键=值;键=值” (值未显示)。"},
      {"[site]\ncar_park=A\nevader_list=Driver=x;=hunter2\n",
       "site.ini 第 3 行（evader_list）：连接串中有缺少键名的“=值” (值未显示)。"},
      {"[site]\nevader_list=Driver=x;Pwd=hunter2\n",
       "site.ini：已填写 evader_list，还须填写 car_park（总部所知的本停车场名称）。"},
      {"[site]\npassword=hunter\t2\n", "site.ini 第 2 行（password）：值中有控制字符 (值未显示)。"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const std::string refusal = ParseSiteText(c.text, BuiltInSite(), "site.ini").refusal;
    EXPECT_EQ(refusal, c.refusal);
    // No refusal may hold any part of the secret, whatever its case.
    EXPECT_EQ(refusal.find("hunter"), std::string::npos);
  }
  // The value's length is 13 bytes for "Driver=x;Pwd=" plus 250 for the h's, giving 263, which is
  // over 255.
  const std::string longSecret = "[site]\ncar_park=A\nevader_list=Driver=x;Pwd=" + std::string(250, 'h') + "\n";
  EXPECT_EQ(ParseSiteText(longSecret, BuiltInSite(), "site.ini").refusal,
            "site.ini 第 3 行（evader_list）：值太长（263 字节，最多 255） (值未显示)。");
}

// The texts follow the template's order. A non-empty password becomes the placeholder, while an
// empty one is quoted as "". The tests' build leaves car_park empty.
TEST(SiteFile, TheBoothCheckShowsEveryTextButThePasswords) {
  Site site = BuiltInSite();
  site.user = "管理员";
  site.cameraPassword = "";
  EXPECT_EQ(SiteTextsAsShown(site),
            "probe_marker=\"立即体验\", user=\"管理员\", password=(值未显示), camera_user=\"admin\", "
            "camera_password=\"\", south_exit_name=\"南门出口\", east_exit_name=\"东区出口\", "
            "login_page_text=\"北京蓝卡科技股份有限公司\", welcome_text=\"欢迎您\", car_park=\"\"");
}

TEST(SiteFile, ABuildWithoutValuesNamesEveryKeyStillToFillIn) {
  // The package's build carries no addresses (its texts and login are the program's own): the
  // template, unfilled, must say what to fill in.
  Site empty = BuiltInSite();
  // A pointer to member lets one loop clear all eight addresses and the marker, imitating a
  // package built without them.
  for (std::string Site::*address : {&Site::intranetParking, &Site::extranetParking, &Site::camera,
                                     &Site::intranetGate, &Site::extranetGate, &Site::officialSite,
                                     &Site::probeSite, &Site::probeMarkerUtf8}) {
    empty.*address = "";
  }
  // An empty camera= does not count as filled in. intranet_parking is given, so it is missing from
  // the list; the remaining keys are listed in template order, joined by 、.
  const SiteReading unfilled = ParseSiteText("[site]\ncamera=\nintranet_parking=10.0.0.5\n", empty, "site.ini");
  EXPECT_EQ(unfilled.refusal,
            "site.ini 尚未填写：extranet_parking、camera、intranet_gate、extranet_gate、official_site、probe_site、"
            "probe_marker。请按文件中的说明填写。");
}

// The fixture sets each test up on a fresh simulated disk. It puts the build's values in force
// before and after each test, so one test's LoadSiteFile cannot leak into the next.
class SiteFileOnDisk : public ::testing::Test {
 protected:
  void SetUp() override {
    sim::ResetAll();
    UseSite(BuiltInSite());
  }
  void TearDown() override { UseSite(BuiltInSite()); }
  // This is the full path LoadSiteFile reads and names in its refusals.
  const std::string path_ = platform::JoinPath(platform::RunDirectory(), kSiteFileName);
};

TEST_F(SiteFileOnDisk, NoFileMeansTheBuildsValues) {
  const SiteReading reading = LoadSiteFile();
  // fileFound false with an empty refusal is how a missing file is told apart from one that was
  // read.
  EXPECT_FALSE(reading.fileFound);
  EXPECT_EQ(reading.refusal, "");
  EXPECT_EQ(CurrentSite().camera, std::string(config::kCamera));
}

TEST_F(SiteFileOnDisk, AReadableFileIsPutInForceAndARefusedOneIsNot) {
  sim::PutFile(path_, "[site]\ncamera=10.0.0.5\n");
  EXPECT_EQ(LoadSiteFile().refusal, "");
  EXPECT_EQ(CurrentSite().camera, "10.0.0.5");

  UseSite(BuiltInSite());
  sim::PutFile(path_, "[site]\ncamera=10.0.0.5\ncamera=10.0.0.6\n");
  const SiteReading refused = LoadSiteFile();
  // LoadSiteFile names the full path, whereas ParseSiteText names whatever it was given.
  EXPECT_EQ(refused.refusal, path_ + " 第 3 行（camera）：这个键写了两次。");
  EXPECT_EQ(CurrentSite().camera, std::string(config::kCamera));
}

// The test finds the size limit's exact boundary and checks that only a regular file is read.
TEST_F(SiteFileOnDisk, OnlyARegularFileOfAtMost64KiBIsRead) {
  const struct {
    const char* what;
    void (*put)(const std::string& path);
    const char* refusal;  // after the path; "" when the file is read
  } cases[] = {
      {"a FIFO or device", [](const std::string& path) { sim::MakeSpecialFile(path); },
       " 不是普通文件（是文件夹、管道或设备），没有读取。"},
      {"a folder", [](const std::string& path) { sim::MakeDirectory(path); },
       " 不是普通文件（是文件夹、管道或设备），没有读取。"},
      {"one byte over 64 KiB",
       [](const std::string& path) { sim::PutFile(path, "[site]\n" + std::string(64 * 1024 - 7, ';') + "\n"); },
       " 太大（65537 字节，最多 65536 字节）。"},
      {"64 KiB of comments", [](const std::string& path) {
         // Worked size: 7 bytes for "[site]\n" plus 65528 semicolons plus 1 newline is 65536,
         // exactly the limit, so the file is read. The case above comes to 65537, one byte over.
         sim::PutFile(path, "[site]\n" + std::string(64 * 1024 - 8, ';') + "\n");
       }, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts from an empty simulated disk, so a folder or device left by the case before
    // cannot remain at the path.
    sim::ResetAll();
    c.put(path_);
    const SiteReading reading = LoadSiteFile();
    // An empty expected refusal means the file must be read. Otherwise the refusal is the path
    // followed by the case's text.
    EXPECT_EQ(reading.refusal, *c.refusal ? path_ + c.refusal : "");
    // Something exists at the path in every case, so the file counts as found even when it is
    // refused.
    EXPECT_TRUE(reading.fileFound);
  }
}

// Characters code page 936 can hold are left as they are. Each character it cannot hold becomes
// one U+ code, including one beyond the first plane (five hex digits). A byte that is not UTF-8
// becomes \xNN.
TEST(SiteFile, AFolderNameCodePage936CannotHoldIsShownWithTheCodesOfWhatItCannot) {
  const struct {
    const char* what;
    std::string utf8Folder;
    std::string shown;  // GBK; empty when the folder can be used
  } cases[] = {
      {"Chinese and blanks are held", Utf8(u8"C:\\停车 程序\\出口"), ""},
      {"ASCII only", "C:\\park", ""},
      {"Korean", Utf8(u8"D:\\停车\\주차장"), "D:\\停车\\U+C8FCU+CC28U+C7A5"},
      {"a character beyond the first plane", Utf8(u8"E:\\park 🚗\\exit"), "E:\\park U+1F697\\exit"},
      {"a byte that is no UTF-8 (a Linux name)", "/srv/park\xFF/exit", "/srv/park\\xFF/exit"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FolderNotInGbk(c.utf8Folder), c.shown) << c.what;
  }
}

TEST_F(SiteFileOnDisk, AProgramFolderCodePage936CannotHoldRefusesTheStartNamingIt) {
  sim::PutFile(path_, "[site]\ncamera=10.0.0.5\n");
  // The run directory is changed after site.ini is put there. The folder check must refuse before
  // the file's values are used, naming the folder with its Korean characters as codes.
  sim::SetRunDirectoryUtf8(Utf8(u8"/sim/주차"));
  const SiteReading reading = LoadSiteFile();
  EXPECT_EQ(reading.refusal,
            "停车管理系统所在文件夹的名称含有中文系统（代码页936）无法表示的字符，site.ini、rez.ini 和记录文件在这里都无法使用："
            "/sim/U+C8FCU+CC28\r\n请把停车管理系统放到名称只含中文、英文或数字的文件夹中。");
  // Even though the file itself is well formed, none of its values may be put in force.
  EXPECT_EQ(CurrentSite().camera, std::string(config::kCamera)) << "nothing of the file in force";
}

TEST_F(SiteFileOnDisk, AFileHeldByAnotherProgramIsRefusedNotSkipped) {
  sim::PutFile(path_, "[site]\ncamera=10.0.0.5\n");
  // A file that exists but cannot be opened must be refused, not treated as missing. Treating it
  // as missing would quietly put the build's values in force.
  sim::HoldExclusively(path_);
  EXPECT_EQ(LoadSiteFile().refusal, path_ + " 无法读取（可能被其他程序占用或没有读取权限）。");
}

}  // namespace
}  // namespace support
