// A business table of n records in natural order, as the host passes it to the lock
// register: navigation only, every field blank.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>

#include "platform/table/table.h"

namespace px::bench {

class Records final : public table::Table {
 public:
  Records(std::string name, uint32_t n) : name_(std::move(name)), n_(n) {}
  std::string text() override { return name_; }
  bool setOrder(std::string_view) override { return true; }
  bool seek(std::string_view) override { return false; }
  bool locate(const std::function<bool()>&) override { return false; }
  void orderScope(int, std::string_view) override {}
  void goTop() override { at_ = 1; }
  void skip(int32_t k) override { at_ = std::min<int64_t>(int64_t(at_) + k, n_ + 1); }
  bool eof() override { return at_ > n_; }
  uint32_t recNo() override { return at_; }
  void goTo(uint32_t r) override { at_ = r; }
  rt::Value fieldGet(std::string_view) override { return {}; }
  void fieldPut(std::string_view, const rt::Value&) override {}
  bool append() override { return false; }
  bool deleteRecord() override { return false; }
  void commit() override {}
  void close() override {}

 private:
  std::string name_;
  uint32_t n_;
  uint32_t at_ = 1;
};

}  // namespace px::bench
