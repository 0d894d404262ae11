#pragma once

#include <QString>

// One check of an e-mail address for every form: a local part, "@", a domain of dot-separated labels
// ending in at least two letters. The text is taken as it stands (callers trim).
bool isValidEmailAddress(const QString& text);
