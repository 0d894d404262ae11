#include "app/ui/office/main/force_update/force_update_app.h"

#include <QLabel>
#include <QVBoxLayout>

#include "app/ui/shared/theme/theme_helpers.h"

ForceUpdateApp::ForceUpdateApp(const std::optional<QString>& message, const QString& downloadPage, QWidget* parent)
    : QWidget(parent), downloadPage_(downloadPage)
{
    setObjectName(QStringLiteral("ForceUpdateApp"));
    const QString trimmed = message ? message->trimmed() : QString();
    bodyText_ = trimmed.isEmpty() ? kDefaultMessage : trimmed;

    QPalette background = palette();
    background.setColor(QPalette::Window, ThemeHelpers::primaryColor());
    setPalette(background);
    setAutoFillBackground(true);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(16);
    layout->addStretch();
    auto* title = new QLabel(kTitle, this);
    ThemeHelpers::titleLarge().withColor(ThemeHelpers::onPrimary()).applyTo(*title);
    title->setAlignment(Qt::AlignCenter);
    layout->addWidget(title);
    auto* body = new QLabel(bodyText_, this);
    body->setObjectName(QStringLiteral("ForceUpdateMessage"));
    ThemeHelpers::bodyLargeOnPrimary().applyTo(*body);
    body->setAlignment(Qt::AlignCenter);
    body->setWordWrap(true);
    layout->addWidget(body);
    auto* link = new QLabel(QStringLiteral("<a href=\"%1\">%1</a>").arg(downloadPage_.toHtmlEscaped()), this);
    ThemeHelpers::bodyLargeOnPrimary().applyTo(*link);
    link->setAlignment(Qt::AlignCenter);
    link->setOpenExternalLinks(true);
    layout->addWidget(link);
    layout->addStretch();
}
