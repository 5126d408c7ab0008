// The six standard message boxes: warnings, yes/no questions, errors and information.
// owner is the host's window value, handed to the box as it is.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/runtime/value.h"

namespace px::messages {

int32_t warning(const rt::Value& owner, std::string_view text);  // code of the button
bool warning2(const rt::Value& owner, std::string_view text);    // true for Yes
bool conferma(const rt::Value& owner, std::string_view text);    // true for Yes
int32_t error(const rt::Value& owner, std::string_view text);    // code of the button
int32_t stdMsg(const rt::Value& owner, std::string_view text);   // code of the button
int32_t noAcro(const rt::Value& owner);                          // code of the button

}  // namespace px::messages
