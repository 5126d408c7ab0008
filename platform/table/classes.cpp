#include <map>

#include "platform/runtime/error.h"
#include "platform/runtime/numtext.h"
#include "platform/table/table.h"

namespace px::table {

namespace {

struct Registry {
  std::map<std::string, TableFactory> classes;  // by name in capitals
  DefaultDriver driver;
};
Registry& registry() {
  static Registry r;
  return r;
}

class BlankTable final : public Table {
 public:
  explicit BlankTable(std::string name) : name_(std::move(name)) {}
  std::string text() override { return name_; }
  bool setOrder(std::string_view) override { return false; }
  bool seek(std::string_view) override { return false; }
  bool locate(const std::function<bool()>&) override { return false; }
  void orderScope(int, std::string_view) override {}
  void goTop() override {}
  void skip(int32_t) override {}
  bool eof() override { return true; }
  uint32_t recNo() override { return 0; }
  void goTo(uint32_t) override {}
  rt::Value fieldGet(std::string_view) override { return {}; }
  void fieldPut(std::string_view, const rt::Value&) override {}
  bool append() override { return false; }
  bool deleteRecord() override { return false; }
  void commit() override {}
  void close() override {}

 private:
  std::string name_;
};

}  // namespace

void registerClass(const std::string& name, TableFactory factory) {
  registry().classes[rt::upper(name)] = std::move(factory);
}
void unregisterClass(const std::string& name) {
  registry().classes.erase(rt::upper(name));
}
void clearClasses() {
  registry().classes.clear();
}
void setDefaultDriver(DefaultDriver driver) {
  registry().driver = std::move(driver);
}

TablePtr blankTable(std::string name) {
  return std::make_unique<BlankTable>(std::move(name));
}

TablePtr openTable(std::string_view className, const std::vector<rt::Value>& args) {
  std::string name = rt::upper(className);
  TablePtr t;
  auto it = registry().classes.find(name);
  if (it != registry().classes.end())
    t = it->second(args);
  else if (registry().driver)
    t = registry().driver(name, args);
  if (!t) {
    rt::reportError({rt::kErrOpen, 1001, 0, "DBF", "open " + name,
                     "table class " + name + " cannot be opened"});
    return blankTable(name);
  }
  return t;
}

}  // namespace px::table
