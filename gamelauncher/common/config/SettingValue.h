#pragma once
#include <string>

// Reading and writing the values of the settings files, whose values are all text.

// An empty text gives defaultValue; otherwise the leading decimal number after any
// white space (an optional sign, then digits; 0 when there are none), held to the
// range of a signed 32-bit integer.
int IntOrDefault(const std::string& text, int defaultValue);

// An empty text gives defaultValue, any other text is the value.
std::string StringOrDefault(const std::string& text, const std::string& defaultValue);

// Decimal text of value: a minus sign when negative, no leading zeros or blanks.
std::string IntToText(int value);
