#pragma once

#include <QUrl>

// Opens an address (a web page, "mailto:", "tel:") in whatever the system hands it to. Callers build the
// address from QUrl parts, never by pasting text together. Whether an application took it is not
// reported: nothing happens when none handles it.
class UrlLauncher {
public:
    enum class Mode {
        platformDefault,
        // Outside the program even where the platform could show it inside.
        externalApplication,
    };

    virtual ~UrlLauncher() = default;
    virtual void open(const QUrl& url, Mode mode = Mode::platformDefault) = 0;

    // QDesktopServices.
    static UrlLauncher& system();
};
