/*
 * Converts the settings files' text values to and from int, clamping out-of-range numbers instead
 * of failing.
 */
#include "SettingValue.h"

#include <climits>
#include <cstdint>

int IntOrDefault(const std::string& text, int defaultValue)
{
    if (text.empty()) return defaultValue;
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    int64_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + (text[i] - '0');
        // Clamping at INT_MAX + 1 keeps long digit runs from overflowing int64_t and still lets
        // -2147483648 give INT_MIN exactly. For example, 99999999999 becomes 2147483648 and then
        // returns INT_MAX.
        if (value > static_cast<int64_t>(INT_MAX) + 1) value = static_cast<int64_t>(INT_MAX) + 1;
    }
    if (negative) value = -value;
    if (value > INT_MAX) return INT_MAX;
    if (value < INT_MIN) return INT_MIN;
    return static_cast<int>(value);
}

std::string StringOrDefault(const std::string& text, const std::string& defaultValue)
{
    return text.empty() ? defaultValue : text;
}

std::string IntToText(int value)
{
    return std::to_string(value);
}
