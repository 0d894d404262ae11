#include "app/data/billing/iban_utils.h"

#include <algorithm>
#include <iterator>

#include <QByteArray>

namespace {

struct IbanCountry {
    char code[3];
    int length;
};

// The countries of the SEPA schemes and the length of their IBANs. Territories that bank under another
// country's code (French overseas departments, Åland, the Channel Islands, ...) use that code.
constexpr IbanCountry kSepaCountries[] = {
    {"AD", 24}, {"AL", 28}, {"AT", 20}, {"BE", 16}, {"BG", 22}, {"CH", 21}, {"CY", 28}, {"CZ", 24},
    {"DE", 22}, {"DK", 18}, {"EE", 20}, {"ES", 24}, {"FI", 18}, {"FR", 27}, {"GB", 22}, {"GI", 23},
    {"GR", 27}, {"HR", 21}, {"HU", 28}, {"IE", 22}, {"IS", 26}, {"IT", 27}, {"LI", 21}, {"LT", 20},
    {"LU", 20}, {"LV", 21}, {"MC", 27}, {"MD", 24}, {"ME", 22}, {"MK", 19}, {"MT", 31}, {"NL", 18},
    {"NO", 15}, {"PL", 28}, {"PT", 25}, {"RO", 24}, {"SE", 24}, {"SI", 19}, {"SK", 24}, {"SM", 27},
    {"VA", 22},
};

int sepaLength(char first, char second)
{
    const auto found = std::find_if(std::begin(kSepaCountries), std::end(kSepaCountries), [&](const IbanCountry& country) {
        return country.code[0] == first && country.code[1] == second;
    });
    return found == std::end(kSepaCountries) ? 0 : found->length;
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool isLetter(char c)
{
    return c >= 'A' && c <= 'Z';
}

} // namespace

bool isValidIban(const QString& iban)
{
    // Upper-case ASCII without blanks; anything else makes the text no IBAN.
    QByteArray text;
    text.reserve(iban.size());
    for (const QChar c : iban) {
        if (c == u' ')
            continue;
        if (c.unicode() > 0x7F)
            return false;
        const char ascii = char(c.unicode());
        text.append(ascii >= 'a' && ascii <= 'z' ? char(ascii - 'a' + 'A') : ascii);
    }
    if (text.size() < 4 || !isLetter(text[0]) || !isLetter(text[1]))
        return false;
    if (text.size() != sepaLength(text[0], text[1]))
        return false;
    if (!std::all_of(text.begin(), text.end(), [](char c) { return isDigit(c) || isLetter(c); }))
        return false;
    if (!isDigit(text[2]) || !isDigit(text[3]))
        return false;
    // Check digits 00, 01 and 99 never come out of the computation, though 00 and 01 pass the remainder.
    const int checkDigits = (text[2] - '0') * 10 + (text[3] - '0');
    if (checkDigits < 2 || checkDigits > 98)
        return false;
    // A German account part is bank code and account number, digits only.
    if (text.startsWith("DE") && !std::all_of(text.begin() + 4, text.end(), isDigit))
        return false;

    // Country and check digits moved behind the account part, letters as 10 to 35, read as one number
    // modulo 97 digit by digit.
    int remainder = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char c = text[(i + 4) % text.size()];
        if (isDigit(c))
            remainder = (remainder * 10 + (c - '0')) % 97;
        else
            remainder = (remainder * 100 + (c - 'A' + 10)) % 97;
    }
    return remainder == 1;
}
