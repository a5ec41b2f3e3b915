// Driving the command child (lock_test_child.cpp) from a test: a second process on the same
// database file, one command a line, one answer line each.
#pragma once

#include <string>

#include "tests/engine/storage/disk/disk_test_util.h"

namespace sdb::testing {

class CommandChild {
 public:
  // Starts the child with its waits scaled by `sleep_scale`.
  explicit CommandChild(double sleep_scale)
      : process_(SDB_LOCK_TEST_CHILD, {std::to_string(sleep_scale)}) {}

  // Sends one command and answers the child's answer line.
  std::string Ask(const std::string& command) {
    process_.Send(command + "\n");
    return process_.ReadLine();
  }
  // Sends one command without waiting for its answer, and reads an answer line: for several
  // children working at once, or a command that answers more than one line.
  void Send(const std::string& command) { process_.Send(command + "\n"); }
  std::string ReadLine() { return process_.ReadLine(); }
  // The process ends as in a crash; its locks and slots are free when this returns.
  void Kill() { process_.Kill(); }

 private:
  ChildProcess process_;
};

}  // namespace sdb::testing
