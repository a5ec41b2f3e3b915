// A second workstation in a window or core test: a child program started with its standard
// input and output on pipes, told what to do by lines and answering by lines.  The destructor
// closes the pipes and waits for the child.
#pragma once

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

namespace sdb::app::testing {

class TChildWorkstation {
 public:
  // Runs `program` with `args`; a child that cannot start exits 4 (its output is then empty).
  TChildWorkstation(const std::string& program, std::vector<std::string> args) {
    int in[2];
    int out[2];
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) return;
    args.insert(args.begin(), program);
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    fflush(nullptr);
    pid_ = fork();
    if (pid_ == 0) {
      dup2(in[0], 0);
      dup2(out[1], 1);
      execv(argv[0], argv.data());
      _exit(4);
    }
    close(in[0]);
    close(out[1]);
    to_ = in[1];
    from_ = out[0];
  }
  ~TChildWorkstation() {
    if (to_ >= 0) close(to_);
    if (from_ >= 0) close(from_);
    if (pid_ > 0) waitpid(pid_, nullptr, 0);
  }
  TChildWorkstation(const TChildWorkstation&) = delete;
  TChildWorkstation& operator=(const TChildWorkstation&) = delete;

  void Send(const std::string& line) { (void)!write(to_, (line + "\n").data(), line.size() + 1); }
  // The next line; "" at the end of the output.
  std::string ReadLine() {
    std::string line;
    char c;
    while (read(from_, &c, 1) == 1 && c != '\n') line += c;
    return line;
  }
  // Every line until the child ends its output.
  std::vector<std::string> ReadAll() {
    std::vector<std::string> lines(1);
    char c;
    while (read(from_, &c, 1) == 1) {
      if (c == '\n')
        lines.emplace_back();
      else
        lines.back() += c;
    }
    lines.pop_back();
    return lines;
  }

 private:
  pid_t pid_ = -1;
  int to_ = -1;
  int from_ = -1;
};

}  // namespace sdb::app::testing
