#pragma once

#include <optional>

#include <QString>
#include <QWidget>

#include "app/ui/office/main/force_update/force_update_screen.h"

// Started instead of the application when the installed version is below the backend's minimum: the
// forced-update screen in the light theme and nothing else.
class ForceUpdateApp final : public QWidget {
    Q_OBJECT
public:
    static inline const QString kTitle = ForceUpdateScreen::kTitle;
    static inline const QString kDefaultMessage = ForceUpdateScreen::kDefaultMessage;

    ForceUpdateApp(const std::optional<QString>& message, const QString& downloadPage,
                   ForceUpdateScreen::Dependencies dependencies = {}, QWidget* parent = nullptr);

    // The text shown under the title.
    QString bodyText() const { return screen_->bodyText(); }
    QString downloadPage() const { return screen_->downloadPage(); }
    ForceUpdateScreen* screen() const { return screen_; }

private:
    ForceUpdateScreen* screen_;
};
