#pragma once

#include <string>

// The small link text that the announcement panel and the toolbar attach to their
// controls: {"id":...,"index":...,"title_index":...,"url":...} and a line feed.

// Replaces out with the link text of the four values.
void BuildItemLinkJson(std::string& out, int index, int titleIndex, std::string url, std::string id);

// Reads a link text back; false when it is not JSON or a member has the wrong kind.
// url and id are emptied first; index and titleIndex change only on success.
bool ParseItemLinkJson(std::string& url, std::string& id, int& index, int& titleIndex, std::string text);
