/*
 * Parses text with jsoncpp. An empty text gives a null value, and a parse error is reported as a
 * non-fatal test failure that shows the text and the reader's errors.
 */
#include "TestJson.h"

#include <gtest/gtest.h>
#include <json/reader.h>

#include <memory>

namespace testsupport {

Json::Value ParseJson(const std::string& text)
{
    Json::Value value;
    if (text.empty()) return value;
    std::unique_ptr<Json::CharReader> reader(Json::CharReaderBuilder().newCharReader());
    std::string errors;
    // EXPECT rather than ASSERT, so the caller still receives whatever value the reader produced.
    EXPECT_TRUE(reader->parse(text.data(), text.data() + text.size(), &value, &errors)) << text << ": " << errors;
    return value;
}

} // namespace testsupport
