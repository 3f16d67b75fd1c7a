// Naming the Windows version: the whole version table, the product-kind check, and when the
// product kind and name are read.
#include "support/os_name.h"

#include <gtest/gtest.h>

#include "platform/sim/sim_process.h"

namespace support {
namespace {

// These mirror the values the code compares. Domain controller and server both differ from
// kWorkstation, so both take the server names.
constexpr unsigned kWorkstation = 1;
constexpr unsigned kDomainController = 2;
constexpr unsigned kServer = 3;
constexpr unsigned kAmd64 = 9;
constexpr unsigned kIntel = 0;

// Each row gives the inputs, the kind and product name the fake sources return, the expected text,
// and whether the product name must be read. Rows in pairs such as "8" and "8 Pro" differ only in
// kind, so each shows the kind check replacing or keeping the table's name.
TEST(OsName, NamesEveryRowOfTheVersionTable) {
  struct Case {
    const char* name;
    platform::OsVersionInputs inputs;
    unsigned productKind;
    std::optional<std::string> productName;
    std::string expected;
    bool readsProductName;
  } cases[] = {
      // {known, major, minor, productType, suiteMask, processorArchitecture, serverR2}
      {"unknown version", {false, 6, 1, kWorkstation, 0, kAmd64, false}, 48, std::nullopt, "", false},
      {"10 Pro", {true, 10, 0, kWorkstation, 0, kAmd64, false}, 48, std::nullopt, "Windows 10", false},
      {"10 Home: kind 101 is not known", {true, 10, 0, kWorkstation, 0, kAmd64, false}, 101, std::nullopt,
       "获取失败，请检查版本:10.0", false},
      {"Server 2016", {true, 10, 0, kServer, 0, kAmd64, false}, 7, "Windows Server 2016 Standard",
       "Windows Server 2016 Standard", true},
      {"Server 2016 without ProductName", {true, 10, 0, kDomainController, 0, kAmd64, false}, 8, std::nullopt,
       "", true},
      {"10.1", {true, 10, 1, kWorkstation, 0, kAmd64, false}, 48, std::nullopt, "", false},
      {"10.1 with an unknown kind", {true, 10, 1, kWorkstation, 0, kAmd64, false}, 0, std::nullopt,
       "获取失败，请检查版本:10.1", false},
      {"Vista", {true, 6, 0, kWorkstation, 0, kIntel, false}, 6, std::nullopt, "Windows Vista", false},
      {"Server 2008", {true, 6, 0, kServer, 0, kAmd64, false}, 7, std::nullopt, "Windows Server 2008", false},
      {"7 Home Premium", {true, 6, 1, kWorkstation, 0, kAmd64, false}, 3, std::nullopt, "Windows 7", false},
      {"Server 2008 R2", {true, 6, 1, kServer, 0, kAmd64, false}, 7, std::nullopt, "Windows Server 2008 R2", false},
      {"8", {true, 6, 2, kWorkstation, 0, kAmd64, false}, 101, std::nullopt, "获取失败，请检查版本:6.2", false},
      {"8 Pro", {true, 6, 2, kWorkstation, 0, kAmd64, false}, 48, std::nullopt, "Windows 8", false},
      {"Server 2012", {true, 6, 2, kServer, 0, kAmd64, false}, 7, std::nullopt, "Windows Server 2012", false},
      {"8.1", {true, 6, 3, kWorkstation, 0, kAmd64, false}, 121, std::nullopt, "Windows 8.1", false},
      {"Server 2012 R2", {true, 6, 3, kServer, 0, kAmd64, false}, 7, std::nullopt, "Windows Server 2012 R2", false},
      {"6.4", {true, 6, 4, kWorkstation, 0, kAmd64, false}, 48, std::nullopt, "", false},
      {"6.4 with an unknown kind", {true, 6, 4, kWorkstation, 0, kAmd64, false}, 5, std::nullopt,
       "获取失败，请检查版本:6.4", false},
      {"2000", {true, 5, 0, kWorkstation, 0, kIntel, false}, 0, std::nullopt, "Windows 2000", false},
      {"XP", {true, 5, 1, kWorkstation, 0, kIntel, false}, 0, std::nullopt, "Windows XP", false},
      {"Server 2003 R2", {true, 5, 2, kServer, 0x2000, kAmd64, true}, 0, std::nullopt, "Windows Server 2003 R2, ",
       false},
      {"Storage Server 2003", {true, 5, 2, kServer, 0x2000 | 0x8000, kIntel, false}, 0, std::nullopt,
       "Windows Storage Server 2003", false},
      {"Home Server", {true, 5, 2, kServer, 0x8000, kIntel, false}, 0, std::nullopt, "Windows Home Server", false},
      {"XP x64", {true, 5, 2, kWorkstation, 0, kAmd64, false}, 0, std::nullopt,
       "Windows XP Professional x64 Edition", false},
      {"Server 2003", {true, 5, 2, kServer, 0, kAmd64, false}, 0, std::nullopt, "Windows Server 2003, ", false},
      {"Server 2003 on a 32-bit workstation type", {true, 5, 2, kWorkstation, 0, kIntel, false}, 0, std::nullopt,
       "Windows Server 2003, ", false},
      {"98", {true, 4, 10, kWorkstation, 0, kIntel, false}, 0, std::nullopt, "Windows 98", false},
      {"95", {true, 4, 0, kWorkstation, 0, kIntel, false}, 0, std::nullopt, "", false},
      {"5.3", {true, 5, 3, kWorkstation, 0, kIntel, false}, 0, std::nullopt, "", false},
      {"11.0", {true, 11, 0, kWorkstation, 0, kAmd64, false}, 48, std::nullopt, "", false},
  };
  // The counters are reset for each row, so each count covers exactly one NameOsVersion call.
  for (const Case& c : cases) {
    int kindReads = 0;
    int nameReads = 0;
    // The fake kind source also checks that it is asked with the row's own major and minor, not
    // fixed values.
    const OsNameSources sources{
        [&](unsigned major, unsigned minor) {
          ++kindReads;
          EXPECT_EQ(major, c.inputs.major) << c.name;
          EXPECT_EQ(minor, c.inputs.minor) << c.name;
          return c.productKind;
        },
        [&] {
          ++nameReads;
          return c.productName;
        },
    };
    EXPECT_EQ(NameOsVersion(c.inputs, sources), c.expected) << c.name;
    // Only the two 10.0 server rows expect a name read. "10 Pro" and "10 Home" are workstations
    // and never read it, even when the kind is unknown.
    EXPECT_EQ(nameReads, c.readsProductName ? 1 : 0) << c.name;
    // The expected kind reads follow from the code's gate. "unknown version" is 6.1 but not known,
    // so it gets 0 reads; XP at 5.1 also gets 0; "10.1" gets 1 even though its name is "".
    EXPECT_EQ(kindReads, c.inputs.known && c.inputs.major >= 6 ? 1 : 0) << c.name;
  }
}

// Sweeps every kind from 0 to 130 against a 6.1 workstation, so a kind added to or dropped from
// kKnownProductKinds fails here. For example, 5 and 24 give the failure text ending "6.1", while
// 25 and 121 give "Windows 7".
TEST(OsName, AcceptsExactlyTheKnownProductKinds) {
  const std::vector<unsigned> known = {1,  2,  3,  4,  6,  7,  8,  9,  10, 11, 12, 13, 14,
                                       15, 16, 17, 18, 19, 20, 21, 22, 23, 25, 48, 121};
  const platform::OsVersionInputs seven{true, 6, 1, kWorkstation, 0, kAmd64, false};
  for (unsigned kind = 0; kind <= 130; ++kind) {
    const bool isKnown = std::find(known.begin(), known.end(), kind) != known.end();
    // The product name source returns nothing. A 6.1 workstation never reads it, so the result
    // depends on the kind alone.
    const OsNameSources sources{[kind](unsigned, unsigned) { return kind; }, [] { return std::nullopt; }};
    EXPECT_EQ(NameOsVersion(seven, sources), isKnown ? "Windows 7" : "获取失败，请检查版本:6.1") << kind;
  }
}

// Uses the shared sim process state, so it resets that state at the start and again at the end,
// keeping other tests clean.
TEST(OsName, ReadsThePlatformAtEveryCall) {
  sim::ResetProcess();
  // An unknown version returns before any source is asked, which is why no kind read is counted.
  EXPECT_EQ(GetOsName(), "");  // the sim, like Linux, has no Windows version by default
  EXPECT_EQ(sim::ProductKindReads(), 0);

  // A 10.0 server with known kind 7 takes its name straight from the sim's product name text.
  sim::SetOsVersion({{true, 10, 0, kServer, 0, kAmd64, false}, 7, "Windows Server 2019 Datacenter"});
  EXPECT_EQ(GetOsName(), "Windows Server 2019 Datacenter");
  sim::SetOsVersion({{true, 6, 1, kWorkstation, 0, kAmd64, false}, 48, std::nullopt});
  EXPECT_EQ(GetOsName(), "Windows 7");
  // There are two kind reads, one for each call with a known version of 6 or higher. There is one
  // name read, because only the 10.0 server asks for it. Together they show that GetOsName reads
  // afresh each time.
  EXPECT_EQ(sim::ProductKindReads(), 2);
  EXPECT_EQ(sim::ProductNameReads(), 1);
  sim::ResetProcess();
}

}  // namespace
}  // namespace support
