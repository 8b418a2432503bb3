/*
 * Table test for MaskUrlHost, which hides part of one label of a URL's host with asterisks, while
 * the scheme, port, path and query stay as given.
 */
#include "UrlMask.h"

#include <gtest/gtest.h>

TEST(UrlMask, MaskUrlHostTable)
{
    struct Case {
        const char* url;
        const char* masked;
    } cases[] = {
        {"https://aa.bbbbbbb.cc/p", "https://aa.bb***bb.cc/p"},
        {"https://bbbbbbb.ccc", "https://bbbbbbb.c*c"},
        {"http://localhost", "http://lo****ost"},
        {"http://192.168.1.1/x", "http://192.1*8.1.1/x"},
        {"http://x", "http://*"},
        {"wss://aa.bbbb.cc:8080/p", "wss://aa.b**b.cc:8080/p"},
        {"bbbb.cc/p", "bbbb.*c/p"},
        {"http://a..b/p", "http://*..b/p"},
        {"http://abc./p", "http://*bc./p"},
        {"http:///p", "http:///p"},
        {"http://", "http://"},
        {"", ""},
        {"a://b://cc.dddd.e", "a://*://cc.dddd.e"},
        {"https://sdk.example.com:443/api?x=a.b", "https://sdk.ex***le.com:443/api?x=a.b"},
    };
    // The nine letters of localhost keep two at the front and three at the back; a one-letter host
    // becomes a single asterisk, and an empty host or an empty text is left unchanged.
    for (const Case& c : cases) EXPECT_EQ(MaskUrlHost(c.url), c.masked) << c.url;
}
