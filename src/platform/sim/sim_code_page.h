#pragma once

#include <string>

// Code pages of the simulated machine. Windows console tools write in the
// OEM code page (850 on a French machine) and the older sqlcmd reads a script
// without a byte-order mark in the ANSI one (1252); 65001 is UTF-8.
namespace sim {

// Text in UTF-8 to the code page; a character the page lacks becomes '?', as
// Windows does for console output.
std::string utf8ToCodePage(const std::string& utf8, int codePage);
// Bytes in the code page to UTF-8; bytes that are not valid there become U+FFFD.
std::string codePageToUtf8(const std::string& bytes, int codePage);
// UTF-16 without its byte-order mark to UTF-8.
std::string utf16ToUtf8(const std::string& bytes, bool bigEndian);

} // namespace sim
