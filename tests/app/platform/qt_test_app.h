// The QApplication of a Qt test program, on the offscreen platform (no display needed) unless
// QT_QPA_PLATFORM names another (xcb under a virtual X server).  It is
// made before the first test and goes after the last, the wait window first.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <memory>

#include "app/platform/wait_form.h"

namespace sdb::app::testing {

class QtApplicationEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    // A platform named by the caller (xcb under a virtual X server) is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "dialogs_test";
    static char* argv[] = {name, nullptr};
    app_ = std::make_unique<QApplication>(argc, argv);
    QApplication::setApplicationName("Club");
  }
  void TearDown() override {
    TfrmWait::FreeInstance();
    app_.reset();
  }

 private:
  std::unique_ptr<QApplication> app_;
};

// Registers the environment once per test program.
inline const bool kQtEnvironmentRegistered =
    (::testing::AddGlobalTestEnvironment(new QtApplicationEnvironment), true);

}  // namespace sdb::app::testing
