/*
 * Supplies the run's error and trace callbacks and the helpers that fill message_parm and format
 * texts. error_exit formats the text, frees the run's memory through free_all and throws
 * FatalError. trace_message shows the text in a box. raise_error and raise_trace store parameters,
 * then call through the record.
 */
#include "jpeghost/errors.h"

#include <cstdio>
#include <cstdlib>

#include "core/host.h"

namespace pv {
namespace {

constexpr size_t kMessageBufferSize = 1024;

void error_exit(external_methods_ptr emethods, const char* msgtext) {
  std::string message = format_message(*emethods, msgtext);
  if (emethods->free_all != nullptr) emethods->free_all(emethods);
  throw FatalError(message);
}

void trace_message(external_methods_ptr emethods, const char* msgtext) {
  host().message_box(format_message(*emethods, msgtext), kFatalErrorCaption, BoxIcon::Hand);
}

void store_parms(external_methods_ptr emethods, std::initializer_list<int> parms) {
  int i = 0;
  for (int p : parms) {
    // Parameters beyond kMessageParms are dropped.
    if (i == kMessageParms) break;
    emethods->message_parm[i++] = static_cast<int16_t>(p);
  }
}

}  // namespace

void jselerror(external_methods_ptr emethods) {
  emethods->error_exit = error_exit;
  emethods->trace_message = trace_message;
  // With level 0, raise_trace shows traces of level 0 and below only.
  emethods->trace_level = 0;
}

std::string format_message(const external_methods_struct& emethods, const char* msgtext) {
  char buffer[kMessageBufferSize];
  const int16_t* p = emethods.message_parm;
  // Every text is one of the program's own, using integer conversions only.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
  std::snprintf(buffer, sizeof buffer - 1, msgtext, p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7]);
#pragma GCC diagnostic pop
  // snprintf truncates to the buffer and terminates it, so a long text is cut short.
  std::string message(buffer);
  message += '\n';
  return message;
}

std::string escape_percent(const std::string& text) {
  std::string escaped;
  escaped.reserve(text.size());
  for (char c : text) {
    escaped += c;
    // For example "50%" becomes "50%%", which snprintf prints back as "50%".
    if (c == '%') escaped += '%';
  }
  return escaped;
}

void raise_error(external_methods_ptr emethods, const char* msgtext,
                 std::initializer_list<int> parms) {
  store_parms(emethods, parms);
  emethods->error_exit(emethods, msgtext);
  // Reached only if the installed error_exit returns.
  std::abort();  // error_exit returned: a broken record, not bad input
}

void raise_trace(external_methods_ptr emethods, int level, const char* msgtext,
                 std::initializer_list<int> parms) {
  // With trace_level 0, a level-1 trace returns here while a level-0 one is shown.
  if (emethods->trace_level < level) return;
  store_parms(emethods, parms);
  emethods->trace_message(emethods, msgtext);
}

}  // namespace pv
