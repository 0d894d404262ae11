#pragma once

#include <QUrl>

// Opens an address (a web page, "mailto:", "tel:") in whatever the system hands it to. Callers build the
// address from QUrl parts, never by pasting text together. The answer tells whether the system took the
// address (false: no application handles it); callers that have nothing to say about it ignore it.
class UrlLauncher {
public:
    enum class Mode {
        platformDefault,
        // Outside the program even where the platform could show it inside.
        externalApplication,
    };

    virtual ~UrlLauncher() = default;
    virtual bool open(const QUrl& url, Mode mode = Mode::platformDefault) = 0;

    // QDesktopServices.
    static UrlLauncher& system();
};
