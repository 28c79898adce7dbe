// One QApplication for the whole test program, on the offscreen platform
// unless the environment names another.

#include <gtest/gtest.h>

#include <QApplication>

#include "test_backend.h"

namespace {

// The offscreen platform says so for every raise() and size hint.
void drop_unsupported_notes(QtMsgType type, const QMessageLogContext& context,
                            const QString& message) {
  if (!message.startsWith("This plugin does not support")) {
    qt_message_output(type, context, message);
  }
}

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
  }
  qInstallMessageHandler(drop_unsupported_notes);
  QApplication application(pv::win::testing::test_argc(), pv::win::testing::test_argv());
  return RUN_ALL_TESTS();
}
