/*
 * Checks that each batch report line is one JSON object whose names are written as JSON strings.
 */
#include "cli/batch_report.h"

#include <gtest/gtest.h>

#include <string>

namespace pv::cli {
namespace {

TEST(BatchReportTest, NamesBecomeJsonStringsAndBytesOutsideUtf8AreEscapedOneByOne) {
  struct Case {
    const char* name;
    std::string text;
    std::string json;
  };
  const Case cases[] = {
      {"plain", "photos/cat.gif", R"("photos/cat.gif")"},
      {"quote and backslash", "a\"b\\c", R"("a\"b\\c")"},
      {"newline, tab, return", "a\nb\tc\rd", R"("a\nb\tc\rd")"},
      {"other control bytes", std::string("\x01\x1f\x7f", 3), "\"\\u0001\\u001f\x7f\""},
      {"two, three and four bytes", "\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80",
       "\"\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80\""},
      {"Latin-1 byte", "caf\xe9.gif", R"("caf\udce9.gif")"},
      {"lone continuation and 0xff", "\x80\xff", R"("\udc80\udcff")"},
      {"overlong slash", "\xc0\xaf", R"("\udcc0\udcaf")"},
      {"overlong three bytes", "\xe0\x80\xaf", R"("\udce0\udc80\udcaf")"},
      {"surrogate", "\xed\xa0\x80", R"("\udced\udca0\udc80")"},
      {"above U+10FFFF", "\xf4\x90\x80\x80", R"("\udcf4\udc90\udc80\udc80")"},
      {"cut short at the end", "a\xe2\x82", R"("a\udce2\udc82")"},
      {"cut short before ASCII",
       "\xe2\x82"
       "b",
       R"("\udce2\udc82b")"},
      {"empty", "", R"("")"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(json_string(c.text), c.json) << c.name;
  }
}

TEST(BatchReportTest, LineHasEveryFieldInOrder) {
  // Fields come in the fixed order source, target, status, message, bytes, milliseconds, and each
  // line ends in a newline. A missing target is written as null.
  EXPECT_EQ(report_line({"a.gif", "a.jpg", FileStatus::Converted, "", 1234, 56}),
            "{\"source\":\"a.gif\",\"target\":\"a.jpg\",\"status\":\"converted\","
            "\"message\":\"\",\"bytes\":1234,\"milliseconds\":56}\n");
  EXPECT_EQ(report_line({"notes.txt", std::nullopt, FileStatus::Failed,
                         "not a GIF or Targa file name", 0, 0}),
            "{\"source\":\"notes.txt\",\"target\":null,\"status\":\"failed\","
            "\"message\":\"not a GIF or Targa file name\",\"bytes\":0,\"milliseconds\":0}\n");
  EXPECT_EQ(report_line({"b.tga", "b.jpg", FileStatus::Skipped, "", 0, 0}),
            "{\"source\":\"b.tga\",\"target\":\"b.jpg\",\"status\":\"skipped\","
            "\"message\":\"\",\"bytes\":0,\"milliseconds\":0}\n");
}

}  // namespace
}  // namespace pv::cli
