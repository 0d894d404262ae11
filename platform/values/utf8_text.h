#pragma once

#include <string_view>

#include <QString>

// UTF-8 text as it is written: a leading U+FEFF stays a character (QString::fromUtf8 takes it for a byte
// order mark and drops it, which is right only at the start of a file); malformed sequences become U+FFFD.
QString utf8Text(std::string_view utf8);
