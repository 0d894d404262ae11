/*
 * Parses a timestamp through a stack buffer when it is at most 64 ASCII bytes, else through a
 * QString.
 */
#include "app/data/entities/timestamp_text.h"

#include <QString>

std::optional<DateTime> parseTimestampText(std::string_view utf8)
{
    constexpr std::size_t kShort = 64;
    if (utf8.size() <= kShort) {
        char16_t wide[kShort];
        std::size_t i = 0;
        for (; i < utf8.size(); ++i) {
            const auto byte = static_cast<unsigned char>(utf8[i]);
            // Only bytes below 0x80 are whole characters in UTF-8. Stopping here leaves i short of
            // the size, which selects the QString way.
            if (byte >= 0x80)
                break;
            wide[i] = char16_t(byte);
        }
        if (i == utf8.size())
            return DateTime::tryParse(QStringView(wide, qsizetype(i)));
    }
    return DateTime::tryParse(QString::fromUtf8(utf8.data(), qsizetype(utf8.size())));
}
