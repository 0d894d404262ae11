#pragma once

#include <memory>

#include <QPointer>
#include <QString>
#include <QWidget>

#include "app/ui/office/main/force_update/force_update_screen.h"

class ForceUpdateService;

// The layer that turns the running application into the forced-update screen as soon as the version
// policy requires an update, and gives it back when the policy is lowered again. Without a service (before
// the services are registered) it shows its child unchanged. Without a child (null) it is a layer of its own
// that hides itself while no update is required.
class ForceUpdateOverlay final : public QWidget {
    Q_OBJECT
public:
    ForceUpdateOverlay(QWidget* child, std::shared_ptr<ForceUpdateService> service, QString downloadPage,
                       ForceUpdateScreen::Dependencies dependencies = {}, QWidget* parent = nullptr);

    QWidget* child() const { return child_; }
    // The screen over the child; null while no update is required.
    ForceUpdateScreen* screen() const { return screen_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void render();

    QWidget* child_;
    std::shared_ptr<ForceUpdateService> service_;
    QString downloadPage_;
    ForceUpdateScreen::Dependencies dependencies_;
    QPointer<ForceUpdateScreen> screen_;
};
