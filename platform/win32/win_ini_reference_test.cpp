// The portable INI reader and writer against the Windows private-profile functions, on a corpus
// of awkward files: GetPrivateProfileStringA and WritePrivateProfileStringA are the reference.
#include <windows.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "settings/ini_text.h"
#include "platform/files.h"
#include "platform/win32/win_test_support.h"

namespace {

using win32::test::ScratchFolder;

// The default handed to GetPrivateProfileStringA and the fallback of PortableRead, so a key that
// is absent reads as the same text on both sides and still differs from an empty value.
constexpr const char* kMissing = "<missing>";

// Reads from a file on disk through the Windows profile API; the answer lands in a zeroed
// 4096-byte buffer and is returned up to its first NUL, so a longer value comes back cut short.
std::string ReferenceRead(const std::string& path, const std::string& section, const std::string& key) {
  char value[4096] = {};
  GetPrivateProfileStringA(section.c_str(), key.c_str(), kMissing, value, sizeof value, path.c_str());
  return value;
}

// Reads the text in memory rather than the file, so both readers see the same bytes only because
// the test writes file.text unchanged before it probes.
std::string PortableRead(const std::string& text, const std::string& section, const std::string& key) {
  return settings::ReadIniValue(text, section, key).value_or(kMissing);
}

// One question asked of a file: the section and the key whose value both readers must give.
struct Probe {
  std::string section;
  std::string key;
};

// A corpus entry; name labels failure messages and is the key FindDifference matches against.
struct IniFile {
  const char* name;
  std::string text;
  std::vector<Probe> probes;
};

// Every file of the corpus with the keys asked of it.
std::vector<IniFile> Corpus() {
  return {
      {"blanks", "[配置]\r\n  窗口热键  =  是  \r\n网络类型=\t内网\t\r\nempty=\r\nblank =   \r\n",
       {{"配置", "窗口热键"}, {"配置", "网络类型"}, {"配置", "empty"}, {"配置", "blank"}, {"配置", "absent"},
        {"absent", "窗口热键"}}},
      {"quotes",
       "[s]\r\nq1=\"quoted\"\r\nq2='single'\r\nq3=\"unbalanced\r\nq4=unbalanced\"\r\nq5=\"mixed'\r\n"
       "q6=\" spaced \"\r\nq7=\"\"\r\nq8=\"a\"b\"\r\nq9=  \"  padded  \"  \r\nq10=\"\r\nq11=''\r\n",
       {{"s", "q1"}, {"s", "q2"}, {"s", "q3"}, {"s", "q4"}, {"s", "q5"}, {"s", "q6"}, {"s", "q7"}, {"s", "q8"},
        {"s", "q9"}, {"s", "q10"}, {"s", "q11"}}},
      {"gbk",
       "[配置]\r\n窗口热键=是\r\n网络类型=外网1\r\n\x81\x5C键=值\x81\x5C\r\nName=MixedCase\r\n"
       "[表\x81\x5D]\r\n键=在名字以 5D 结尾的节里\r\n",
       {{"配置", "窗口热键"}, {"配置", "网络类型"}, {"配置", "\x81\x5C键"}, {"配置", "NAME"}, {"配置", "name"},
        {"表\x81\x5D", "键"}}},
      {"duplicates", "[配置]\r\na=first\r\na=second\r\n[other]\r\nb=1\r\n[配置]\r\na=third\r\nc=second section\r\n",
       {{"配置", "a"}, {"配置", "c"}, {"other", "b"}}},
      {"no final line end", "[配置]\r\nfirst=1\r\nlast=value", {{"配置", "first"}, {"配置", "last"}}},
      {"key without equals", "[配置]\r\nlonely\r\nwithvalue=1\r\n spaced lonely \r\n",
       {{"配置", "lonely"}, {"配置", "withvalue"}, {"配置", "spaced lonely"}}},
      {"comments", "; top\r\n[配置]\r\n; a=commented\r\na=real\r\n  ; b=indented\r\nb=2\r\n#hash=3\r\n",
       {{"配置", "a"}, {"配置", "b"}, {"配置", "#hash"}}},
      {"LF line ends", "[配置]\nx=1\ny = 2 \n", {{"配置", "x"}, {"配置", "y"}}},
      {"mixed line ends", "[配置]\r\nx=1\ny=2\r\nz=3\n", {{"配置", "x"}, {"配置", "y"}, {"配置", "z"}}},
      {"section names", "[ 配置 ]\r\na=1\r\n[Other]\r\nb=2\r\n", {{"配置", "a"}, {"OTHER", "b"}}},
  };
}

// Where the portable reader answers otherwise than GetPrivateProfileStringA, and why.
//
// A line without '=' in a section: the portable reader takes it for a key with an empty value,
// GetPrivateProfileStringA finds no value and answers the default. Nobody can tell them apart
// through ReadSetting, whose default is the empty text, and both writers set such a key by
// rewriting its line as "key=value" (see the write corpus).
struct KnownDifference {
  // Must equal an IniFile name exactly, since FindDifference compares it as text.
  const char* file;
  const char* key;
  // The answers the portable reader and GetPrivateProfileStringA are each expected to give for
  // this file and key.
  const char* portable;
  const char* reference;
};
const KnownDifference kReadDifferences[] = {
    {"key without equals", "lonely", "", kMissing},
    {"key without equals", "spaced lonely", "", kMissing},
};

// A linear scan that matches on file name and key only, not section, so an entry covers that key
// in any section of that file; it answers nullptr when nothing matches.
const KnownDifference* FindDifference(const char* file, const std::string& key) {
  for (const KnownDifference& d : kReadDifferences) {
    if (std::string(d.file) == file && d.key == key) return &d;
  }
  return nullptr;
}

TEST(Win32IniReference, PortableReaderReadsAsGetPrivateProfileString) {
  ScratchFolder scratch;
  int index = 0;
  for (const IniFile& file : Corpus()) {
    // Numbered from 1 so that each corpus file gets its own path in the scratch folder.
    const std::string path = scratch.Path("read" + std::to_string(++index) + ".ini");
    ASSERT_TRUE(platform::WriteWholeFile(path, file.text));
    for (const Probe& probe : file.probes) {
      const std::string reference = ReferenceRead(path, probe.section, probe.key);
      const std::string portable = PortableRead(file.text, probe.section, probe.key);
      // A listed difference pins each reader to its own expected answer; without one, the two
      // answers must simply be equal.
      if (const KnownDifference* d = FindDifference(file.name, probe.key)) {
        EXPECT_EQ(portable, d->portable) << file.name << " [" << probe.section << "] " << probe.key;
        EXPECT_EQ(reference, d->reference) << file.name << " [" << probe.section << "] " << probe.key;
      } else {
        EXPECT_EQ(portable, reference) << file.name << " [" << probe.section << "] " << probe.key;
      }
    }
  }
}

struct Write {
  std::string section;
  std::string key;
  std::string value;
};

// One write scenario; why labels every failure message of the case.
struct WriteCase {
  const char* why;
  std::string start;  // "<none>": no file at first
  std::vector<Write> writes;
  std::vector<Probe> probes;
};

std::vector<WriteCase> WriteCorpus() {
  return {
      {"new file, two keys", "<none>", {{"配置", "窗口热键", "否"}, {"配置", "网络类型", "内网"}},
       {{"配置", "窗口热键"}, {"配置", "网络类型"}}},
      {"existing key replaced", "[配置]\r\n窗口热键=否\r\n网络类型=外网\r\n", {{"配置", "窗口热键", "是"}},
       {{"配置", "窗口热键"}, {"配置", "网络类型"}}},
      {"key with blanks replaced", "[配置]\r\n  窗口热键  =  否  \r\n", {{"配置", "窗口热键", "是"}},
       {{"配置", "窗口热键"}}},
      {"new key before the next section", "[配置]\r\na=1\r\n\r\n[other]\r\nb=2\r\n", {{"配置", "c", "3"}},
       {{"配置", "a"}, {"配置", "c"}, {"other", "b"}, {"other", "c"}}},
      {"missing section after a last line without line end", "[other]\r\nb=2", {{"配置", "a", "1"}},
       {{"other", "b"}, {"配置", "a"}}},
      {"empty value keeps the key", "[配置]\r\n窗口置顶=是\r\n", {{"配置", "窗口置顶", ""}}, {{"配置", "窗口置顶"}}},
      {"second of two sections", "[配置]\r\na=1\r\n[other]\r\n[配置]\r\nc=old\r\n", {{"配置", "c", "new"}},
       {{"配置", "a"}, {"配置", "c"}}},
      {"quoted value", "[配置]\r\n", {{"配置", "q", "\"quoted\""}}, {{"配置", "q"}}},
      {"LF file", "[配置]\na=1\nb=2\n", {{"配置", "a", "9"}, {"配置", "d", "4"}},
       {{"配置", "a"}, {"配置", "b"}, {"配置", "d"}}},
      {"GBK names, ASCII case", "[配置]\r\nName=old\r\n", {{"配置", "NAME", "新值"}}, {{"配置", "name"}}},
      {"key without equals gets its value", "[配置]\r\nlonely\r\nb=2\r\n", {{"配置", "lonely", "1"}},
       {{"配置", "lonely"}, {"配置", "b"}}},
  };
}

// Each case applies the same writes through WritePrivateProfileStringA to one file and through
// WithIniValue to text in memory, writes that text to a second file, then reads both with
// GetPrivateProfileStringA, so what is compared is what the reference reader sees, not the bytes.
TEST(Win32IniReference, PortableWriterWritesAsWritePrivateProfileString) {
  ScratchFolder scratch;
  int index = 0;
  for (const WriteCase& c : WriteCorpus()) {
    ++index;
    const std::string referencePath = scratch.Path("reference" + std::to_string(index) + ".ini");
    const std::string portablePath = scratch.Path("portable" + std::to_string(index) + ".ini");
    std::string text = c.start == "<none>" ? "" : c.start;
    if (c.start != "<none>") {
      ASSERT_TRUE(platform::WriteWholeFile(referencePath, c.start));
    }
    for (const Write& w : c.writes) {
      ASSERT_TRUE(WritePrivateProfileStringA(w.section.c_str(), w.key.c_str(), w.value.c_str(), referencePath.c_str()))
          << c.why;
      // An empty optional means the portable writer refused the write; the case stops there.
      const std::optional<std::string> changed = settings::WithIniValue(text, w.section, w.key, w.value);
      ASSERT_TRUE(changed.has_value()) << c.why;
      text = *changed;
    }
    // Only referencePath went through the profile API, and this must come before either file is
    // read back; portablePath is written directly afterwards.
    WritePrivateProfileStringA(nullptr, nullptr, nullptr, referencePath.c_str());  // out of Wine's cache
    ASSERT_TRUE(platform::WriteWholeFile(portablePath, text));
    for (const Probe& probe : c.probes) {
      // On a mismatch the message shows the portable text and the reference file's bytes, or
      // nothing if that file cannot be read.
      EXPECT_EQ(ReferenceRead(portablePath, probe.section, probe.key),
                ReferenceRead(referencePath, probe.section, probe.key))
          << c.why << ": [" << probe.section << "] " << probe.key << "\nportable file:\n"
          << text << "\nreference file:\n"
          << platform::ReadWholeFile(referencePath).value_or("");
    }
  }
}

}  // namespace
