#pragma once

#include <optional>

#include <QString>
#include <QWidget>

// Started instead of the application when the installed version is below the backend's minimum: a page
// that cannot be left, with the title, the backend's message (or a standard text) and the download page.
// A first form; the update button and its download state come with the forced-update screen.
class ForceUpdateApp final : public QWidget {
    Q_OBJECT
public:
    static inline const QString kTitle = QStringLiteral("Neue Version erforderlich");
    static inline const QString kDefaultMessage = QStringLiteral(
        "Diese Version von lumrik wird nicht mehr unterstützt. Bitte aktualisiere die App, um weiterzuarbeiten.");

    ForceUpdateApp(const std::optional<QString>& message, const QString& downloadPage, QWidget* parent = nullptr);

    // The text shown under the title.
    QString bodyText() const { return bodyText_; }
    QString downloadPage() const { return downloadPage_; }

private:
    QString bodyText_;
    QString downloadPage_;
};
