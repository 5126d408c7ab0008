// Clocks for tests, set in place of the system's through the runtime's clock seam.
#pragma once

#include <string>

#include "platform/runtime/datetime.h"

namespace px::testing {

// A fixed day whose time of day goes one second on at each reading, from a start time: a
// wait of n seconds is n readings, whatever the machine's speed.
class SteppingClock : public rt::Clock {
 public:
  explicit SteppingClock(rt::LocalTime start = {2014, 7, 28, 10, 0, 0}) : start_(start) {}
  rt::LocalTime now() override {
    int s = start_.hour * 3600 + start_.minute * 60 + start_.second + readings_++;
    rt::LocalTime t = start_;
    t.hour = s / 3600 % 24;
    t.minute = s / 60 % 60;
    t.second = s % 60;
    return t;
  }
  rt::Date date() const { return rt::dateOf(start_); }
  int readings() const { return readings_; }

 private:
  rt::LocalTime start_;
  int readings_ = 0;
};

// "hh:mm:ss" of a fixed day, for tables of clock readings.
inline rt::LocalTime timeAt(const std::string& hhmmss, rt::LocalTime day = {2014, 7, 28, 0, 0, 0}) {
  day.hour = std::stoi(hhmmss.substr(0, 2));
  day.minute = std::stoi(hhmmss.substr(3, 2));
  day.second = std::stoi(hhmmss.substr(6, 2));
  return day;
}

}  // namespace px::testing
