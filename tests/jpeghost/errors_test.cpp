/*
 * Tests the error services that jselerror installs on an external_methods_struct. format_message
 * fills a message text from the record's message_parm values and adds a newline. raise_trace shows
 * a box through the current host only when its level is within the trace level, while raise_error
 * and error_exit throw FatalError carrying the formatted text.
 */
#include "jpeghost/errors.h"

#include <gtest/gtest.h>

#include "jpeghost/run.h"
#include "support/support.h"

namespace pv {
namespace {

TEST(ErrorsTest, MessagesFormatWithAllEightParametersAndANewline) {
  external_methods_struct e{};
  jselerror(&e);
  // Parameters 1 to 8 make each conversion show which slot it read, so "%c" of the fourth slot
  // gives byte 4.
  for (int i = 0; i < kMessageParms; ++i)
    e.message_parm[i] = static_cast<int16_t>(i + 1);
  const struct {
    const char* text;
    const char* shown;
  } cases[] = {
      {"Failed to create temporary file", "Failed to create temporary file\n"},
      {"Bogus codesize %d", "Bogus codesize 1\n"},
      {"%d %d %d %d %d %d %d %d", "1 2 3 4 5 6 7 8\n"},
      {"%02x|%3d|%u|%c", "01|  2|3|\x04\n"},
      {"100%%", "100%\n"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(format_message(e, c.text), c.shown) << c.text;
  // Parameters are signed 16-bit values, so -1 formats as "-1", not as an unsigned number.
  e.message_parm[0] = -1;
  EXPECT_EQ(format_message(e, "%d"), "-1\n");
}

// A record that had a higher trace level shows only level-0 traces after the
// selector, and its installed services format the parameters it already held.
TEST(ErrorsTest, SelectorInstallsServicesAtTraceLevelZeroAndKeepsParameters) {
  test::RecordingHost recorder;
  ScopedHost scoped(recorder);
  external_methods_struct e{};
  // These values are set before the selector to show that it lowers the trace level to 0 but keeps
  // message_parm.
  e.trace_level = 5;
  e.message_parm[3] = 42;
  jselerror(&e);
  // Level 1 is above the reset level 0, so no box appears.
  raise_trace(&e, 1, "Trace %d");
  EXPECT_TRUE(recorder.boxes.empty());
  e.trace_message(&e, "Parameters %d %d %d %d");
  ASSERT_EQ(recorder.boxes.size(), 1u);
  EXPECT_EQ(recorder.boxes[0].text, "Parameters 0 0 0 42\n");
  EXPECT_EQ(recorder.boxes[0].caption, "Picvane Fatal Error");
  try {
    e.error_exit(&e, "Fourth of %d %d %d %d");
    FAIL() << "error_exit returned";
  } catch (const FatalError& error) {
    EXPECT_STREQ(error.what(), "Fourth of 0 0 0 42\n");
  }
}

TEST(ErrorsTest, FatalErrorCarriesTheFormattedMessage) {
  DecompressRun run;
  try {
    // raise_error stores its arguments in message_parm before throwing, which the check after the
    // catch relies on.
    raise_error(&run.e_methods, "Bogus codesize %d", {13});
    FAIL() << "raise_error returned";
  } catch (const FatalError& e) {
    EXPECT_STREQ(e.what(), "Bogus codesize 13\n");
  }
  EXPECT_EQ(run.e_methods.message_parm[0], 13);
}

TEST(ErrorsTest, TracesAreShownOnlyUpToTheTraceLevel) {
  test::RecordingHost recorder;
  ScopedHost scoped(recorder);
  external_methods_struct e{};
  jselerror(&e);
  raise_trace(&e, 1, "Opened DOS file %d  %s");
  EXPECT_TRUE(recorder.boxes.empty());
  raise_trace(&e, 0, "Premature end of JPEG file");
  ASSERT_EQ(recorder.boxes.size(), 1u);
  EXPECT_EQ(recorder.boxes[0].text, "Premature end of JPEG file\n");
  EXPECT_EQ(recorder.boxes[0].caption, "Picvane Fatal Error");
  EXPECT_EQ(recorder.boxes[0].icon, BoxIcon::Hand);
}

TEST(ErrorsTest, PercentSignsOfOutsideTextsSurviveFormatting) {
  external_methods_struct e{};
  jselerror(&e);
  // escape_percent makes every percent sign literal, so the outside text returns unchanged apart
  // from the added newline.
  EXPECT_EQ(format_message(e, escape_percent("50% %d done").c_str()), "50% %d done\n");
}

}  // namespace
}  // namespace pv
