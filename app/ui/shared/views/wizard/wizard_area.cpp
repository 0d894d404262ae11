/*
 * Swaps a single content widget in a column whenever display() gets a new signature.
 */
#include "app/ui/shared/views/wizard/wizard_area.h"

#include <QVBoxLayout>

WizardArea::WizardArea(QWidget* parent) : QWidget(parent), column_(new QVBoxLayout(this))
{
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(0);
}

void WizardArea::display(const QString& signature, const Builder& build)
{
    // built_ lets the first call through even if its signature equals the initial signature_.
    // Later calls with an equal signature never run build.
    if (built_ && signature == signature_)
        return;
    built_ = true;
    signature_ = signature;
    if (content_) {
        // A chip may be rebuilding the area from inside its own click.
        content_->hide();
        column_->removeWidget(content_);
        content_->deleteLater();
    }
    content_ = build();
    if (content_)
        column_->addWidget(content_);
}
