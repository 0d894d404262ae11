/*
 * Forwards each alert to DialogAlert::show and hands back its task unawaited.
 */
#include "app/ui/office/main/update_notice/alert_presenter.h"

AlertPresenter kitAlertPresenter()
{
    return [](QWidget* context, DialogAlert::Options options) { return DialogAlert::show(context, std::move(options)); };
}
