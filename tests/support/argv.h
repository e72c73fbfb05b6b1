// An argument vector built from words, for calling a program's entry point
// in process: the words stay owned here, and both the C form and the form
// the DOS-era entry takes point into them.
#pragma once

#include <string>
#include <vector>

namespace vpltest {

class Argv {
 public:
  // For a program's arguments, words[0] is its name. Both vectors end with
  // a null pointer.
  explicit Argv(std::vector<std::string> words) : words_(std::move(words)) {
    for (std::string& word : words_) {
      c_.push_back(word.data());
      dos_.push_back(reinterpret_cast<unsigned char*>(word.data()));
    }
    c_.push_back(nullptr);
    dos_.push_back(nullptr);
  }
  // The pointers point into words_, which must neither move nor be copied.
  Argv(const Argv&) = delete;
  Argv& operator=(const Argv&) = delete;

  int argc() const { return static_cast<int>(words_.size()); }
  char** argv() { return c_.data(); }
  unsigned char** dos_argv() { return dos_.data(); }

 private:
  std::vector<std::string> words_;
  std::vector<char*> c_;
  std::vector<unsigned char*> dos_;
};

}  // namespace vpltest
