// The six standard message boxes: warnings, yes/no questions, errors and information.
#pragma once

#include "platform/runtime/value.h"

namespace px::messages {

rt::Value warning(const rt::Value& owner, const rt::Value& text);   // code of the button
rt::Value warning2(const rt::Value& owner, const rt::Value& text);  // true for Yes
rt::Value conferma(const rt::Value& owner, const rt::Value& text);  // true for Yes
rt::Value error(const rt::Value& owner, const rt::Value& text);     // code of the button
rt::Value stdMsg(const rt::Value& owner, const rt::Value& text);    // code of the button
rt::Value noAcro(const rt::Value& owner);                           // code of the button

}  // namespace px::messages
