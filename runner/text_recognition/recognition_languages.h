#pragma once

#include <QString>
#include <QStringList>

#include "platform/channels/encodable_value.h"

// Which languages a recognition runs in.
//
// Decided: the engine's installed language data ("deu", "eng", ...) stands for the languages the system
// supports; it is named by full tags ("de-DE", "en-US") so that a caller's tags are resolved against it
// exactly as written. The resolved tags then go to the engine by their primary subtag ("de" -> "deu").
namespace recognition_languages {

// The requested languages of a call's arguments: the list of strings under "languages"; anything else
// (missing, null, not a list, a list with a non-string) means ["de-DE"]. An empty list stays empty.
QStringList requested(const EncodableValue& arguments);

// The tags of installed engine languages ("deu" -> "de-DE"); languages without a tag are left out.
QStringList supportedTags(const QStringList& installed);

// Keeps the requested tags that the supported ones contain, compared in lower case, by the whole tag or by
// its primary subtag (the first non-empty part between hyphens). A kept tag stays as the caller wrote it.
// Nothing kept, or nothing supported: the request unchanged.
QStringList resolve(const QStringList& requested, const QStringList& supported);

// The engine's language string for resolved tags ("deu+eng"): each tag by its primary subtag, installed
// ones only, each once; "deu" when none maps.
QString engineLanguages(const QStringList& resolved, const QStringList& installed);

} // namespace recognition_languages
